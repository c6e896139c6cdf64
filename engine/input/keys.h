/// \file
/// Key names for KeyDown, KeyHit, KeyReleased and the codes WaitKey and TypedChar give back: the
/// Windows virtual-key codes, 0 to 255, that the window's key messages carry.
///
/// Letters and digits have no names: their code is the capital letter's or the digit's character,
/// 'A' (65) to 'Z' (90) and '0' (48) to '9' (57), so KeyHit('W') asks for the W key and
/// KeyDown('1') for the 1 above the letters, whatever Shift does to them. The keypad's digits are
/// VK_NUMPAD0 to VK_NUMPAD9.
#pragma once

#include <cstdint>

namespace vemtrax {

/// \addtogroup input
/// @{

constexpr std::uint8_t VK_BACK = 8;        ///< Backspace
constexpr std::uint8_t VK_TAB = 9;         ///< Tab
constexpr std::uint8_t VK_RETURN = 13;     ///< Enter, on the main block and the keypad
constexpr std::uint8_t VK_SHIFT = 16;      ///< either Shift
constexpr std::uint8_t VK_CONTROL = 17;    ///< either Ctrl
constexpr std::uint8_t VK_MENU = 18;       ///< Alt
constexpr std::uint8_t VK_PAUSE = 19;      ///< Pause
constexpr std::uint8_t VK_ESCAPE = 27;     ///< Esc
constexpr std::uint8_t VK_SPACE = 32;      ///< space bar
constexpr std::uint8_t VK_PRIOR = 33;      ///< Page Up
constexpr std::uint8_t VK_NEXT = 34;       ///< Page Down
constexpr std::uint8_t VK_END = 35;        ///< End
constexpr std::uint8_t VK_HOME = 36;       ///< Home
constexpr std::uint8_t VK_LEFT = 37;       ///< left arrow
constexpr std::uint8_t VK_UP = 38;         ///< up arrow
constexpr std::uint8_t VK_RIGHT = 39;      ///< right arrow
constexpr std::uint8_t VK_DOWN = 40;       ///< down arrow
constexpr std::uint8_t VK_INSERT = 45;     ///< Insert
constexpr std::uint8_t VK_DELETE = 46;     ///< Delete
constexpr std::uint8_t VK_NUMPAD0 = 96;    ///< keypad 0
constexpr std::uint8_t VK_NUMPAD1 = 97;    ///< keypad 1
constexpr std::uint8_t VK_NUMPAD2 = 98;    ///< keypad 2
constexpr std::uint8_t VK_NUMPAD3 = 99;    ///< keypad 3
constexpr std::uint8_t VK_NUMPAD4 = 100;   ///< keypad 4
constexpr std::uint8_t VK_NUMPAD5 = 101;   ///< keypad 5
constexpr std::uint8_t VK_NUMPAD6 = 102;   ///< keypad 6
constexpr std::uint8_t VK_NUMPAD7 = 103;   ///< keypad 7
constexpr std::uint8_t VK_NUMPAD8 = 104;   ///< keypad 8
constexpr std::uint8_t VK_NUMPAD9 = 105;   ///< keypad 9
constexpr std::uint8_t VK_MULTIPLY = 106;  ///< keypad *
constexpr std::uint8_t VK_ADD = 107;       ///< keypad +
constexpr std::uint8_t VK_SUBTRACT = 109;  ///< keypad -
constexpr std::uint8_t VK_DIVIDE = 111;    ///< keypad /
constexpr std::uint8_t VK_F1 = 112;        ///< F1
constexpr std::uint8_t VK_F2 = 113;        ///< F2
constexpr std::uint8_t VK_F3 = 114;        ///< F3
constexpr std::uint8_t VK_F4 = 115;        ///< F4
constexpr std::uint8_t VK_F5 = 116;        ///< F5
constexpr std::uint8_t VK_F6 = 117;        ///< F6
constexpr std::uint8_t VK_F7 = 118;        ///< F7
constexpr std::uint8_t VK_F8 = 119;        ///< F8
constexpr std::uint8_t VK_F9 = 120;        ///< F9
constexpr std::uint8_t VK_F10 = 121;       ///< F10
constexpr std::uint8_t VK_F11 = 122;       ///< F11
constexpr std::uint8_t VK_F12 = 123;       ///< F12

/// @}

}  // namespace vemtrax
