#include "engine/Gui/Widget.h"

#include "engine/Gui/Module.h"

namespace vl::gui
{
	Widget::~Widget()
	{
		if (m_pParent)
			m_pParent->RemoveChild(*this);
		for (Widget* child : m_vChildren)
		{
			child->m_pParent = nullptr;
			child->SetModule(nullptr);
		}
		SetModule(nullptr);
	}

	void Widget::AddChild(Widget& child)
	{
		if (child.m_pParent == this)
			return;
		if (child.m_pParent)
			child.m_pParent->RemoveChild(child);
		m_vChildren.EmplaceBack(&child);
		child.m_pParent = this;
		child.SetModule(m_pModule);
	}

	void Widget::RemoveChild(Widget& child) noexcept
	{
		for (std::uint16_t i = 0; i < m_vChildren.Size(); ++i)
			if (m_vChildren[i] == &child)
			{
				m_vChildren.Erase(i);
				child.m_pParent = nullptr;
				return;
			}
	}

	void Widget::SetModule(Module* module) noexcept
	{
		if (module == m_pModule)
			return;
		if (m_pModule && m_shortcut.key != 0)
			m_pModule->UnregisterShortcut(m_shortcut, *this);
		m_pModule = module;
		if (m_pModule && m_shortcut.key != 0)
			m_pModule->RegisterShortcut(m_shortcut, *this);
		for (Widget* child : m_vChildren)
			child->SetModule(module);
	}

	void Widget::SetSize(math::Vector2<float> size) noexcept
	{
		m_metrics.width = {size.x, true};
		m_metrics.height = {size.y, true};
	}

	void Widget::SetShortcut(const Shortcut& shortcut, core::Action<> action)
	{
		if (m_pModule && m_shortcut.key != 0)
			m_pModule->UnregisterShortcut(m_shortcut, *this);
		m_shortcut = shortcut;
		if (m_pModule && m_shortcut.key != 0)
			m_pModule->RegisterShortcut(m_shortcut, *this);
		if (action)
			onShortcut += action;
	}

	bool Widget::CanDoShortcut() const noexcept
	{
		if (m_shortcut.key == 0 || !m_enabled)
			return false;
		for (const Widget* ancestor = m_pParent; ancestor; ancestor = ancestor->m_pParent)
			if (!ancestor->m_enabled && ancestor->m_disableAppliesToChildren)
				return false;
		switch (m_shortcut.state)
		{
		case ShortcutState::Global:
			return true;
		case ShortcutState::Visible:
			for (const Widget* widget = this; widget; widget = widget->m_pParent)
				if (!widget->m_visible)
					return false;
			return true;
		default:
			return false;
		}
	}

	void Widget::NotifyShortcut()
	{
		OnShortcut();
		onShortcut();
	}
}
