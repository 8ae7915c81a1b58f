#pragma once
// A keyboard shortcut of a widget, packed into four bytes: the modifier bits
// (ComboKeys), when the widget may take it (ShortcutState) and the key as a
// 16-bit code (the upper-case character for letters, 112 to 123 for F1 to
// F12, as the window's virtual-key codes are). Key 0 means no shortcut.

#include <cstdint>

namespace vl::gui
{
	// Held modifiers as bits.
	enum class ComboKeys : std::uint8_t
	{
		None = 0,
		Shift = 1,
		Ctrl = 2,
		Alt = 4,
	};

	// The bit index of each modifier in the module's state.
	enum class ComboKeyIds : std::uint8_t
	{
		Shift = 0,
		Ctrl = 1,
		Alt = 2,
	};

	enum class ShortcutState : std::uint8_t
	{
		// Whenever no modal widget runs elsewhere.
		Global = 0,
		// While the widget is shown.
		Visible = 1,
		// While the widget has the focus.
		Focused = 2,
		Never = 3,
	};

	struct Shortcut
	{
		std::uint8_t modifiers = 0;
		ShortcutState state = ShortcutState::Global;
		char16_t key = 0;
	};
	static_assert(sizeof(Shortcut) == 4);
}
