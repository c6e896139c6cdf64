// Physical keys to Windows virtual-key codes.
#pragma once

#include "platform/win32_types.h"

namespace vemtrax {

constexpr BYTE VK_BACK = 8;
constexpr BYTE VK_TAB = 9;
constexpr BYTE VK_RETURN = 13;
constexpr BYTE VK_SHIFT = 16;
constexpr BYTE VK_CONTROL = 17;
constexpr BYTE VK_MENU = 18;
constexpr BYTE VK_PAUSE = 19;
constexpr BYTE VK_CAPITAL = 20;
constexpr BYTE VK_ESCAPE = 27;
constexpr BYTE VK_SPACE = 32;
constexpr BYTE VK_PRIOR = 33;
constexpr BYTE VK_NEXT = 34;
constexpr BYTE VK_END = 35;
constexpr BYTE VK_HOME = 36;
constexpr BYTE VK_LEFT = 37;
constexpr BYTE VK_UP = 38;
constexpr BYTE VK_RIGHT = 39;
constexpr BYTE VK_DOWN = 40;
constexpr BYTE VK_SNAPSHOT = 44;
constexpr BYTE VK_INSERT = 45;
constexpr BYTE VK_DELETE = 46;
constexpr BYTE VK_HELP = 47;
constexpr BYTE VK_LWIN = 91;
constexpr BYTE VK_RWIN = 92;
constexpr BYTE VK_APPS = 93;
constexpr BYTE VK_SLEEP = 95;
constexpr BYTE VK_NUMPAD0 = 96;
constexpr BYTE VK_MULTIPLY = 106;
constexpr BYTE VK_ADD = 107;
constexpr BYTE VK_SEPARATOR = 108;
constexpr BYTE VK_SUBTRACT = 109;
constexpr BYTE VK_DECIMAL = 110;
constexpr BYTE VK_DIVIDE = 111;
constexpr BYTE VK_F1 = 112;
constexpr BYTE VK_F13 = 124;
constexpr BYTE VK_F24 = 135;
constexpr BYTE VK_NUMLOCK = 144;
constexpr BYTE VK_SCROLL = 145;
constexpr BYTE VK_LSHIFT = 160;
constexpr BYTE VK_VOLUME_MUTE = 173;
constexpr BYTE VK_VOLUME_DOWN = 174;
constexpr BYTE VK_VOLUME_UP = 175;
constexpr BYTE VK_MEDIA_NEXT_TRACK = 176;
constexpr BYTE VK_MEDIA_PREV_TRACK = 177;
constexpr BYTE VK_MEDIA_STOP = 178;
constexpr BYTE VK_MEDIA_PLAY_PAUSE = 179;
constexpr BYTE VK_OEM_1 = 186;
constexpr BYTE VK_OEM_PLUS = 187;
constexpr BYTE VK_OEM_COMMA = 188;
constexpr BYTE VK_OEM_MINUS = 189;
constexpr BYTE VK_OEM_PERIOD = 190;
constexpr BYTE VK_OEM_2 = 191;
constexpr BYTE VK_OEM_3 = 192;
constexpr BYTE VK_OEM_4 = 219;
constexpr BYTE VK_OEM_5 = 220;
constexpr BYTE VK_OEM_6 = 221;
constexpr BYTE VK_OEM_7 = 222;
constexpr BYTE VK_OEM_102 = 226;

// The virtual-key code of a key, 0 for keys that have none. Letters follow the key's symbol when
// it is a letter (so other letter layouts keep their letters); digits, keypad and punctuation
// follow the key's position. The punctuation positions carry the codes of the Italian layout,
// the layout TypedChar turns codes back into characters with, so each key types what its cap
// shows on that keyboard.
BYTE VirtualKeyFromSdl(int scancode, int keycode);

}  // namespace vemtrax
