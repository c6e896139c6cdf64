// Physical keys to Windows virtual-key codes.
#pragma once

#include "engine/input/keys.h"
#include "platform/win32_types.h"

namespace vemtrax {

// The keys games name are in the engine's public engine/input/keys.h; these are the rest.
constexpr BYTE VK_CAPITAL = 20;
constexpr BYTE VK_SNAPSHOT = 44;
constexpr BYTE VK_HELP = 47;
constexpr BYTE VK_LWIN = 91;
constexpr BYTE VK_RWIN = 92;
constexpr BYTE VK_APPS = 93;
constexpr BYTE VK_SLEEP = 95;
constexpr BYTE VK_SEPARATOR = 108;
constexpr BYTE VK_DECIMAL = 110;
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
