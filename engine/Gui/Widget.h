#pragma once
// The base of every GUI element: an area given by metrics, placed in its
// parent's area, with children, visibility, an enabled state, a keyboard
// shortcut and the click and shortcut signals. Widgets do not own each other:
// whoever makes a widget owns it, and a destroyed widget leaves its parent,
// its children and the module's shortcut table. Layout passes, drawing, focus
// and mouse handling join it with the GUI area.

#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Gui/Shortcut.h"
#include "engine/Math/Vector2.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::gui
{
	class Module;

	enum class HorizontalAlign : std::uint8_t
	{
		Left = 0,
		Center = 1,
		// The widget's right edge on its parent's right edge.
		Right = 2,
	};

	// A position or size: pixels when absolute, else a fraction of the parent's.
	struct Metric
	{
		float value = 0.0f;
		bool absolute = true;
	};

	struct Metrics
	{
		Metric x;
		Metric y;
		Metric width;
		Metric height;
	};

	struct Padding
	{
		std::int32_t left = 0;
		std::int32_t top = 0;
		std::int32_t right = 0;
		std::int32_t bottom = 0;
	};

	class Widget
	{
	public:
		explicit Widget(const Metrics& metrics) noexcept : m_metrics(metrics) {}
		Widget(const Widget&) = delete;
		Widget& operator=(const Widget&) = delete;
		// Leaves the parent and the module's shortcut table; the children lose their parent.
		virtual ~Widget();

		// Takes the child into this widget's area (and module), out of its
		// previous parent's.
		virtual void AddChild(Widget& child);
		void RemoveChild(Widget& child) noexcept;
		Widget* GetParent() const noexcept { return m_pParent; }
		Module* GetModule() const noexcept { return m_pModule; }
		sys::ArrayView<Widget* const, std::uint16_t> GetChildren() const noexcept { return m_vChildren; }

		const Metrics& GetMetrics() const noexcept { return m_metrics; }
		// Sets both the alignment and the horizontal centre.
		void SetCenterAlign(HorizontalAlign align) noexcept { m_horizontalAlign = align; }
		HorizontalAlign GetHorizontalAlign() const noexcept { return m_horizontalAlign; }
		// Moved right by left and down by top; the size shrinks by right and bottom.
		void SetPadding(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) noexcept
		{
			m_padding = {left, top, right, bottom};
		}
		const Padding& GetPadding() const noexcept { return m_padding; }
		// In pixels.
		void SetSize(math::Vector2<float> size) noexcept;
		math::Vector2<float> GetSize() const noexcept { return {m_metrics.width.value, m_metrics.height.value}; }

		// The widget's own flag; a parent's does not count.
		bool IsVisible() const noexcept { return m_visible; }
		void SetVisible(bool visible) noexcept { m_visible = visible; }
		bool IsEnabled() const noexcept { return m_enabled; }
		void Enable() noexcept { m_enabled = true; }
		void Disable() noexcept { m_enabled = false; }

		// Replaces the shortcut in the module's table (once the widget is in a
		// module) and adds the action to onShortcut unless it is there already.
		void SetShortcut(const Shortcut& shortcut, core::Action<> action);
		const Shortcut& GetShortcut() const noexcept { return m_shortcut; }
		// A key is set, the widget and its parents are enabled, and its state
		// allows it now (no focus exists yet: Focused never does).
		bool CanDoShortcut() const noexcept;
		// The shortcut's key went down: OnShortcut, then onShortcut.
		void NotifyShortcut();

		// A completed click.
		core::Signal<> onClick;
		core::Signal<> onShortcut;

	protected:
		virtual void OnShortcut() {}

	private:
		void SetModule(Module* module) noexcept;

		Metrics m_metrics;
		Padding m_padding;
		Shortcut m_shortcut{0, ShortcutState::Never, 0};
		Widget* m_pParent = nullptr;
		Module* m_pModule = nullptr;
		sys::Vector<Widget*, std::uint16_t> m_vChildren;
		HorizontalAlign m_horizontalAlign = HorizontalAlign::Left;
		bool m_visible = true;
		bool m_enabled = true;
		// Main widgets are disabled themselves but leave their children enabled.
		bool m_disableAppliesToChildren = true;

		// The module makes its main widgets and tells them that they are its.
		friend class Module;
	};
}
