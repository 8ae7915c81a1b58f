#pragma once
// The GUI module: what is global to one GUI. It owns the main widgets (one
// per monitor, the roots of all widget trees), keeps the style layout, the
// held modifiers and the shortcut table. While a modal widget runs its own
// loop, the module emits onMessageLoop once with 0 and then once per pass
// with the seconds since the previous pass, and onMessageLoopEnd after each
// pass, so that the engine keeps pumping, rendering and presenting. Focus,
// layout passes, modal loops and tooltips join it with the GUI area.

#include "engine/Core/Signal.h"
#include "engine/Gui/Shortcut.h"
#include "engine/Math/Rect.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <vector>

namespace vl::core
{
	class Window;
}

namespace vl::gui
{
	class Layout;
	class Widget;

	class Module
	{
	public:
		Module() noexcept;
		Module(const Module&) = delete;
		Module& operator=(const Module&) = delete;
		~Module();

		void SetMainWindow(core::Window& window) noexcept { m_pMainWindow = &window; }
		core::Window* GetMainWindow() const noexcept { return m_pMainWindow; }

		// One more main widget over the area (window coordinates). It takes no
		// input itself and leaves its children enabled. At most 255.
		Widget& AddMainWindget(const math::Rect<int>& area);
		sys::ArrayView<const sys::Pointer<Widget>, std::uint8_t> GetMainWidgets() const noexcept { return m_vMainWidgets; }

		// The style layout every widget draws with; not owned, may be null.
		void SetLayout(const Layout* layout) noexcept { m_pLayout = layout; }
		const Layout* GetLayout() const noexcept { return m_pLayout; }

		void SetComboKeyState(ComboKeyIds key, bool down) noexcept;
		// exact: the held modifiers are exactly these; otherwise all of them
		// are held, maybe with others.
		bool ComboKeysActive(ComboKeys keys, bool exact) const noexcept;
		void ClearComboKeys() noexcept { m_comboKeys = 0; }

		// Widgets file their shortcut under its key and modifiers; letters are
		// filed upper-case.
		void RegisterShortcut(const Shortcut& shortcut, Widget& widget);
		void UnregisterShortcut(const Shortcut& shortcut, Widget& widget) noexcept;
		// A key went down (its virtual-key code): the first widget filed under
		// it with the held modifiers that may take it now gets NotifyShortcut.
		// True when one did.
		bool OnShortcut(char16_t key);

		core::Signal<float> onMessageLoop;
		core::Signal<> onMessageLoopEnd;

	private:
		core::Window* m_pMainWindow = nullptr;
		sys::Vector<sys::Pointer<Widget>, std::uint8_t> m_vMainWidgets;
		const Layout* m_pLayout = nullptr;
		// Bit i: ComboKeyIds i is held; the low byte is a ComboKeys value.
		std::uint32_t m_comboKeys = 0;
		// (key << 3) | modifiers to the widgets filed under it, in filing order.
		sys::HashMap<std::uint32_t, std::vector<Widget*>> m_mShortcuts;
	};
}
