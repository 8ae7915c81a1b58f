#pragma once
// Virtual key codes carried in the low 16 bits of wParam of key messages.
// Letters and digits are their upper-case ASCII codes ('A', '0').

#include <cstdint>

namespace vl::platform::vk
{
	constexpr std::uint16_t Back = 0x08;
	constexpr std::uint16_t Tab = 0x09;
	constexpr std::uint16_t Clear = 0x0C;
	constexpr std::uint16_t Return = 0x0D;
	constexpr std::uint16_t Shift = 0x10;
	constexpr std::uint16_t Control = 0x11;
	// The Alt keys.
	constexpr std::uint16_t Menu = 0x12;
	constexpr std::uint16_t Pause = 0x13;
	constexpr std::uint16_t Capital = 0x14;
	constexpr std::uint16_t Escape = 0x1B;
	constexpr std::uint16_t Space = 0x20;
	constexpr std::uint16_t Prior = 0x21;
	constexpr std::uint16_t Next = 0x22;
	constexpr std::uint16_t End = 0x23;
	constexpr std::uint16_t Home = 0x24;
	constexpr std::uint16_t Left = 0x25;
	constexpr std::uint16_t Up = 0x26;
	constexpr std::uint16_t Right = 0x27;
	constexpr std::uint16_t Down = 0x28;
	constexpr std::uint16_t Select = 0x29;
	constexpr std::uint16_t Execute = 0x2B;
	constexpr std::uint16_t Snapshot = 0x2C;
	constexpr std::uint16_t Insert = 0x2D;
	constexpr std::uint16_t Delete = 0x2E;
	constexpr std::uint16_t Help = 0x2F;
	constexpr std::uint16_t LeftWindows = 0x5B;
	constexpr std::uint16_t RightWindows = 0x5C;
	constexpr std::uint16_t Apps = 0x5D;
	constexpr std::uint16_t Sleep = 0x5F;
	constexpr std::uint16_t Numpad0 = 0x60;
	constexpr std::uint16_t Multiply = 0x6A;
	constexpr std::uint16_t Add = 0x6B;
	constexpr std::uint16_t Separator = 0x6C;
	constexpr std::uint16_t Subtract = 0x6D;
	constexpr std::uint16_t Decimal = 0x6E;
	constexpr std::uint16_t Divide = 0x6F;
	// F1 to F24 are consecutive.
	constexpr std::uint16_t F1 = 0x70;
	constexpr std::uint16_t F4 = 0x73;
	constexpr std::uint16_t F10 = 0x79;
	constexpr std::uint16_t F24 = 0x87;
	constexpr std::uint16_t NumLock = 0x90;
	constexpr std::uint16_t Scroll = 0x91;
	constexpr std::uint16_t BrowserBack = 0xA6;
	constexpr std::uint16_t BrowserForward = 0xA7;
	constexpr std::uint16_t BrowserRefresh = 0xA8;
	constexpr std::uint16_t BrowserStop = 0xA9;
	constexpr std::uint16_t BrowserSearch = 0xAA;
	constexpr std::uint16_t BrowserFavorites = 0xAB;
	constexpr std::uint16_t BrowserHome = 0xAC;
	constexpr std::uint16_t VolumeMute = 0xAD;
	constexpr std::uint16_t VolumeDown = 0xAE;
	constexpr std::uint16_t VolumeUp = 0xAF;
	constexpr std::uint16_t MediaNextTrack = 0xB0;
	constexpr std::uint16_t MediaPreviousTrack = 0xB1;
	constexpr std::uint16_t MediaStop = 0xB2;
	constexpr std::uint16_t MediaPlayPause = 0xB3;
	constexpr std::uint16_t LaunchMail = 0xB4;
	constexpr std::uint16_t LaunchMediaSelect = 0xB5;
	constexpr std::uint16_t LaunchApp1 = 0xB6;
	constexpr std::uint16_t LaunchApp2 = 0xB7;
	// The punctuation keys, named by their place on a US keyboard.
	constexpr std::uint16_t Oem1 = 0xBA;      // ;:
	constexpr std::uint16_t OemPlus = 0xBB;   // =+
	constexpr std::uint16_t OemComma = 0xBC;  // ,<
	constexpr std::uint16_t OemMinus = 0xBD;  // -_
	constexpr std::uint16_t OemPeriod = 0xBE; // .>
	constexpr std::uint16_t Oem2 = 0xBF;      // /?
	constexpr std::uint16_t Oem3 = 0xC0;      // `~
	constexpr std::uint16_t Oem4 = 0xDB;      // [{
	constexpr std::uint16_t Oem5 = 0xDC;      // \|
	constexpr std::uint16_t Oem6 = 0xDD;      // ]}
	constexpr std::uint16_t Oem7 = 0xDE;      // '"
	// The extra key beside the left Shift of ISO keyboards.
	constexpr std::uint16_t Oem102 = 0xE2;
}
