#include "engine/Gui/Module.h"

#include "engine/Gui/Widget.h"

#include <algorithm>
#include <cctype>

namespace vl::gui
{
	namespace
	{
		// Letters are filed upper-case; F1 to F12 (112 to 123) are left alone,
		// as are codes above 255.
		char16_t normaliseKey(char16_t key) noexcept
		{
			if ((key >= 112 && key <= 123) || key > 255)
				return key;
			return static_cast<char16_t>(std::toupper(static_cast<int>(key)));
		}

		std::uint32_t shortcutKey(char16_t key, std::uint8_t modifiers) noexcept
		{
			return (static_cast<std::uint32_t>(key) << 3) | modifiers;
		}
	}

	Module::Module() noexcept = default;

	Module::~Module()
	{
		// The main widgets go first, while the table they leave still exists.
		m_vMainWidgets.Clear();
	}

	Widget& Module::AddMainWindget(const math::Rect<int>& area)
	{
		const Metrics metrics{{float(area.x), true}, {float(area.y), true}, {float(area.width), true}, {float(area.height), true}};
		sys::Pointer<Widget> widget = sys::makePointer<Widget>(metrics);
		widget->m_disableAppliesToChildren = false;
		widget->Disable();
		widget->SetModule(this);
		m_vMainWidgets.EmplaceBack(std::move(widget));
		return *m_vMainWidgets.Back();
	}

	void Module::SetComboKeyState(ComboKeyIds key, bool down) noexcept
	{
		const std::uint32_t bit = 1u << static_cast<std::uint8_t>(key);
		m_comboKeys = down ? (m_comboKeys | bit) : (m_comboKeys & ~bit);
	}

	bool Module::ComboKeysActive(ComboKeys keys, bool exact) const noexcept
	{
		const auto wanted = static_cast<std::uint32_t>(keys);
		return exact ? (m_comboKeys & 0xFF) == wanted : (m_comboKeys & wanted) == wanted;
	}

	void Module::RegisterShortcut(const Shortcut& shortcut, Widget& widget)
	{
		std::vector<Widget*>& widgets = m_mShortcuts[shortcutKey(normaliseKey(shortcut.key), shortcut.modifiers)];
		if (std::find(widgets.begin(), widgets.end(), &widget) == widgets.end())
			widgets.push_back(&widget);
	}

	void Module::UnregisterShortcut(const Shortcut& shortcut, Widget& widget) noexcept
	{
		const auto found = m_mShortcuts.find(shortcutKey(normaliseKey(shortcut.key), shortcut.modifiers));
		if (found == m_mShortcuts.end())
			return;
		std::erase(found->second, &widget);
		if (found->second.empty())
			m_mShortcuts.erase(found);
	}

	bool Module::OnShortcut(char16_t key)
	{
		const auto found = m_mShortcuts.find(shortcutKey(key, static_cast<std::uint8_t>(m_comboKeys & 0xFF)));
		if (found == m_mShortcuts.end())
			return false;
		for (Widget* widget : found->second)
			if (widget->CanDoShortcut())
			{
				// The widget's handlers may change the table.
				widget->NotifyShortcut();
				return true;
			}
		return false;
	}
}
