#pragma once
// The vocabulary of the window layer: handles, message records and the
// numeric codes of the window-message model the engine is written against.
// Message ids, style bits, key codes and the bit layouts of wParam/lParam
// keep the values of that model, so code reading "bit 30 of lParam" or "the
// high word of wParam" works on them unchanged.

#include <cstdint>

namespace vl::platform
{
	using WParam = std::uint64_t;
	using LParam = std::int64_t;
	using LResult = std::int64_t;

	// A window of this layer; None is no window. A handle stays invalid once its
	// window is destroyed (ids are not reused), and every operation on an
	// invalid handle does nothing and reports failure.
	enum class WindowHandle : std::uint32_t
	{
		None = 0,
	};

	class Instance;
	// The program whose resources (icons) a window class uses.
	using InstanceHandle = const Instance*;

	// Called for every message a window receives, on the thread that pumps.
	using WindowProcedure = LResult (*)(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

	// Desktop coordinates; x and y are the top-left corner.
	struct Rect
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
		std::int32_t width = 0;
		std::int32_t height = 0;
	};

	struct Point
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
	};

	struct Message
	{
		WindowHandle window = WindowHandle::None;
		std::uint32_t message = 0;
		WParam wParam = 0;
		LParam lParam = 0;
	};

	namespace msg
	{
		constexpr std::uint32_t Destroy = 0x0002;
		// wParam low word: 0 inactive, 1 active.
		constexpr std::uint32_t Activate = 0x0006;
		constexpr std::uint32_t SetFocus = 0x0007;
		constexpr std::uint32_t KillFocus = 0x0008;
		constexpr std::uint32_t Close = 0x0010;
		// No window; wParam is the exit code.
		constexpr std::uint32_t Quit = 0x0012;
		// wParam: the window; lParam: hit-test code (1, client) in the low word
		// and the mouse message that caused it in the high word.
		constexpr std::uint32_t SetCursor = 0x0020;
		// Key messages: wParam low 16 bits the virtual key; lParam bits 0-15
		// repeat count (1), 29 Alt held, 30 key was down before, 31 released.
		constexpr std::uint32_t KeyDown = 0x0100;
		constexpr std::uint32_t KeyUp = 0x0101;
		// wParam: one UTF-16 code unit.
		constexpr std::uint32_t Char = 0x0102;
		constexpr std::uint32_t SysKeyDown = 0x0104;
		constexpr std::uint32_t SysKeyUp = 0x0105;
		constexpr std::uint32_t SysCommand = 0x0112;
		constexpr std::uint32_t MenuChar = 0x0120;
		// Mouse messages: lParam low word x, high word y (signed 16 bit, client
		// coordinates); wParam the button and modifier flags (mk).
		constexpr std::uint32_t MouseMove = 0x0200;
		constexpr std::uint32_t LButtonDown = 0x0201;
		constexpr std::uint32_t LButtonUp = 0x0202;
		constexpr std::uint32_t LButtonDoubleClick = 0x0203;
		constexpr std::uint32_t RButtonDown = 0x0204;
		constexpr std::uint32_t RButtonUp = 0x0205;
		constexpr std::uint32_t RButtonDoubleClick = 0x0206;
		constexpr std::uint32_t MButtonDown = 0x0207;
		constexpr std::uint32_t MButtonUp = 0x0208;
		constexpr std::uint32_t MButtonDoubleClick = 0x0209;
		// wParam high word: signed wheel delta, 120 per notch, positive away
		// from the user; lParam: the cursor in desktop coordinates.
		constexpr std::uint32_t MouseWheel = 0x020A;
		// wParam: DeviceArrival or DeviceRemoveComplete.
		constexpr std::uint32_t DeviceChange = 0x0219;
	}

	// wParam of msg::DeviceChange.
	constexpr WParam DeviceArrival = 0x8000;
	constexpr WParam DeviceRemoveComplete = 0x8004;
	// wParam of msg::SysCommand for the keyboard's window-menu request.
	constexpr WParam SysCommandKeyMenu = 0xF100;
	// Hit-test code of the client area (msg::SetCursor).
	constexpr std::uint32_t HitClient = 1;

	// Key bits of lParam.
	constexpr LParam KeyAltBit = LParam(1) << 29;
	constexpr LParam KeyPreviousStateBit = LParam(1) << 30;
	constexpr LParam KeyTransitionBit = LParam(1) << 31;

	// Flags in wParam of mouse messages.
	namespace mk
	{
		constexpr WParam LButton = 0x0001;
		constexpr WParam RButton = 0x0002;
		constexpr WParam Shift = 0x0004;
		constexpr WParam Control = 0x0008;
		constexpr WParam MButton = 0x0010;
	}

	namespace style
	{
		constexpr std::uint32_t Popup = 0x80000000u;
		constexpr std::uint32_t Visible = 0x10000000u;
		constexpr std::uint32_t ClipSiblings = 0x04000000u;
		constexpr std::uint32_t ClipChildren = 0x02000000u;
		constexpr std::uint32_t Border = 0x00800000u;
		constexpr std::uint32_t DialogFrame = 0x00400000u;
		// A window has a frame (title bar and borders) only with both bits.
		constexpr std::uint32_t Caption = Border | DialogFrame;
		constexpr std::uint32_t SystemMenu = 0x00080000u;
	}

	namespace classStyle
	{
		constexpr std::uint32_t VerticalRedraw = 0x0001;
		constexpr std::uint32_t HorizontalRedraw = 0x0002;
		// Without it a second click arrives as another button press.
		constexpr std::uint32_t DoubleClicks = 0x0008;
	}

	// Flags of setWindowPos.
	namespace swp
	{
		constexpr std::uint32_t NoSize = 0x0001;
		constexpr std::uint32_t NoMove = 0x0002;
		constexpr std::uint32_t NoZOrder = 0x0004;
		constexpr std::uint32_t NoActivate = 0x0010;
	}

	inline constexpr std::uint16_t lowWord(std::uint64_t value) noexcept { return static_cast<std::uint16_t>(value & 0xFFFF); }
	inline constexpr std::uint16_t highWord(std::uint64_t value) noexcept { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }
	// Two 16-bit words in one lParam, as mouse coordinates are packed.
	inline constexpr LParam makeLParam(std::int32_t low, std::int32_t high) noexcept
	{
		return static_cast<LParam>((static_cast<std::uint32_t>(low) & 0xFFFFu) | ((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16));
	}
}
