/*
 * Turns an SDL key event into a Windows virtual-key byte. VirtualKeyFromSdl looks at the key's
 * symbol only for the lowercase letters a to z. Every other key goes to FromPosition, which works
 * from the physical scancode through runs of consecutive keys and then a switch of single keys. It
 * answers 0 for keys it does not know.
 */
#include "platform/window/virtual_keys.h"

#include <SDL.h>

namespace vemtrax {

namespace {

// The range tests rely on SDL numbering each run consecutively (A..Z, 1..9, F1..F12, F13..F24,
// keypad 1..9). Adding the offset from the run's first scancode to the first code of the target
// run gives the key: SDL_SCANCODE_C is two past A and yields 'C'.
BYTE FromPosition(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<BYTE>('A' + (scancode - SDL_SCANCODE_A));
    }
    // SDL orders the digit row 1..9 and then 0, while the codes run '0'..'9', so 0 gets its own
    // case in the switch below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<BYTE>('1' + (scancode - SDL_SCANCODE_1));
    }
    // F1..F12 and F13..F24 are separate runs in SDL's scancode order, hence two tests; F3 gives
    // VK_F1 + 2.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<BYTE>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return static_cast<BYTE>(VK_F13 + (scancode - SDL_SCANCODE_F13));
    }
    // Keypad 1..9 start one above VK_NUMPAD0, so KP_5 gives VK_NUMPAD0 + 5. Keypad 0 comes after 9
    // in SDL's order and is handled in the switch.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return static_cast<BYTE>(VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1));
    }
    // Several scancodes share one code: both Return keys and keypad Enter give VK_RETURN, so a
    // caller cannot tell them apart.
    switch (scancode) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_RETURN:
            return VK_RETURN;
        case SDL_SCANCODE_RETURN2:
            return VK_RETURN;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        // Punctuation by position, Italian layout.
        case SDL_SCANCODE_MINUS:
            return VK_OEM_4;  // ' ?
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_6;  // ì ^
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_1;  // è é [ {
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_PLUS;  // + * ] }
        case SDL_SCANCODE_BACKSLASH:
            return VK_OEM_2;  // ù §
        case SDL_SCANCODE_NONUSHASH:
            return VK_OEM_2;  // same physical key as backslash
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_3;  // ò ç @
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;  // à ° #
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_5;  // \ |
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;  // , ;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;  // . :
        case SDL_SCANCODE_SLASH:
            return VK_OEM_MINUS;  // - _
        case SDL_SCANCODE_NONUSBACKSLASH:
            return VK_OEM_102;  // < >
        case SDL_SCANCODE_CAPSLOCK:
            return VK_CAPITAL;
        case SDL_SCANCODE_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDL_SCANCODE_SCROLLLOCK:
            return VK_SCROLL;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_INSERT:
            return VK_INSERT;
        case SDL_SCANCODE_HOME:
            return VK_HOME;
        case SDL_SCANCODE_PAGEUP:
            return VK_PRIOR;
        case SDL_SCANCODE_DELETE:
            return VK_DELETE;
        case SDL_SCANCODE_END:
            return VK_END;
        case SDL_SCANCODE_PAGEDOWN:
            return VK_NEXT;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDL_SCANCODE_KP_DIVIDE:
            return VK_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_ENTER:
            return VK_RETURN;
        case SDL_SCANCODE_KP_0:
            return VK_NUMPAD0;
        case SDL_SCANCODE_KP_PERIOD:
            return VK_DECIMAL;
        case SDL_SCANCODE_KP_COMMA:
            return VK_SEPARATOR;
        case SDL_SCANCODE_APPLICATION:
            return VK_APPS;
        case SDL_SCANCODE_HELP:
            return VK_HELP;
        case SDL_SCANCODE_SLEEP:
            return VK_SLEEP;
        case SDL_SCANCODE_MUTE:
            return VK_VOLUME_MUTE;
        case SDL_SCANCODE_VOLUMEDOWN:
            return VK_VOLUME_DOWN;
        case SDL_SCANCODE_VOLUMEUP:
            return VK_VOLUME_UP;
        case SDL_SCANCODE_AUDIONEXT:
            return VK_MEDIA_NEXT_TRACK;
        case SDL_SCANCODE_AUDIOPREV:
            return VK_MEDIA_PREV_TRACK;
        case SDL_SCANCODE_AUDIOSTOP:
            return VK_MEDIA_STOP;
        case SDL_SCANCODE_AUDIOPLAY:
            return VK_MEDIA_PLAY_PAUSE;
        // Key messages name the generic modifier, not its left or right key.
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return VK_SHIFT;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return VK_CONTROL;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return VK_MENU;
        // Unlike Shift, Ctrl and Alt, the two GUI keys keep separate left and right codes.
        case SDL_SCANCODE_LGUI:
            return VK_LWIN;
        case SDL_SCANCODE_RGUI:
            return VK_RWIN;
        // A result of 0 means no virtual key; Translate drops such keys rather than posting them.
        default:
            return 0;
    }
}

}  // namespace

// A key whose keycode is 'q' gives 'Q' whatever scancode carried it. Any keycode outside 'a'..'z'
// is ignored, and the scancode decides.
BYTE VirtualKeyFromSdl(int scancode, int keycode) {
    if (keycode >= 'a' && keycode <= 'z') return static_cast<BYTE>(keycode - 'a' + 'A');
    return FromPosition(scancode);
}

}  // namespace vemtrax
