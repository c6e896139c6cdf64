/*
 * Answers the keyboard queries from the tables that the window procedure writes and that
 * ReadInputDevices turns over each frame. It also turns queued key codes into characters through a
 * fixed layout with plain, Shift and Alt columns. KeyHit and KeyReleased clear the flag they read,
 * so each event is answered once; TypedChar and WaitKey take entries from a 256-entry ring.
 */
#include <cstring>

#include "engine/input/input_devices.h"
#include "engine/shell/frame_update.h"

namespace vemtrax {

namespace {

constexpr BYTE kShift = 16;
constexpr BYTE kAlt = 18;

// The engine's keyboard layout: character per key code, 0 where a column has no entry.
struct Layout {
    BYTE plain[256] = {};
    BYTE shift[256] = {};
    BYTE alt[256] = {};

    // Letters give lower case plainly and capitals with Shift: code 65 gives 97, or 65 with Shift.
    Layout() {
        static const BYTE kShiftDigits[10] = {61, 33, 34, 163, 36, 37, 38, 47, 40, 41};
        for (int d = 0; d < 10; ++d) {
            plain[48 + d] = static_cast<BYTE>(48 + d);
            shift[48 + d] = kShiftDigits[d];
            plain[96 + d] = static_cast<BYTE>(48 + d);  // keypad digits
        }
        for (int letter = 65; letter <= 90; ++letter) {
            plain[letter] = static_cast<BYTE>(letter + 32);
            shift[letter] = static_cast<BYTE>(letter);
        }
        plain[106] = 42;  // keypad *
        plain[107] = 43;  // keypad +
        plain[109] = 45;  // keypad -
        plain[110] = 46;  // keypad .
        plain[111] = 47;  // keypad /
        struct Row {
            BYTE code, plain, shift, alt;
        };
        static const Row kRows[] = {
            {186, 232, 232, 91}, {187, 43, 42, 93},  {188, 44, 59, 0},    {189, 45, 95, 0},
            {190, 46, 58, 0},    {191, 249, 167, 0}, {192, 242, 231, 64}, {219, 39, 63, 0},
            {220, 92, 124, 0},   {221, 236, 94, 0},  {222, 224, 176, 35}, {226, 60, 62, 0},
        };
        for (const Row& row : kRows) {
            plain[row.code] = row.plain;
            shift[row.code] = row.shift;
            alt[row.code] = row.alt;
        }
    }
};

const Layout& KeyLayout() {
    // Built once on first use and shared after that.
    static const Layout layout;
    return layout;
}

}  // namespace

std::uint8_t KeyDown(std::uint8_t key) {
    return KeyDownTable[key];
}

std::uint8_t KeyHit(std::uint8_t key) {
    const BYTE value = KeyDownTable[key];
    // Clearing the flag makes a press count once; KeyDown reads 0 too until the window procedure
    // sets the flag again.
    KeyDownTable[key] = 0;
    return value;
}

std::uint8_t KeyReleased(std::uint8_t key) {
    const BYTE value = KeyReleasedTable[key];
    KeyReleasedTable[key] = 0;
    return value;
}

void ClearKeys() {
    std::memset(KeyDownTable, 0, sizeof KeyDownTable);
    std::memset(KeyUpPending, 0, sizeof KeyUpPending);
    std::memset(KeyReleasedTable, 0, sizeof KeyReleasedTable);
    std::memset(KeyQueue, 0, sizeof KeyQueue);
    KeyQueueRead = 0;
    KeyQueueWrite = 0;
}

std::uint8_t TypedChar() {
    // The queue is empty when read equals write, and both indexes wrap at 256 through the 0xFF
    // mask.
    if (KeyQueueRead == KeyQueueWrite) return 0;
    const BYTE code = static_cast<BYTE>(KeyQueue[KeyQueueRead & 0xFF]);
    KeyQueueRead = (KeyQueueRead + 1) & 0xFF;
    // A space is returned before Shift or Alt are looked at.
    if (code == 32) return 32;
    const bool shift = KeyDown(kShift) == 1;
    const bool alt = KeyDown(kAlt) == 1;
    // With both Shift and Alt held, two codes get fixed characters before the columns are
    // consulted.
    if (shift && alt) {
        if (code == 186) return 123;
        if (code == 187) return 125;
    }
    const Layout& layout = KeyLayout();
    // The Shift column wins over the Alt column, then the plain column is tried; a key with no
    // entry in any column returns its own code, as 13 does.
    if (shift && layout.shift[code] != 0) return layout.shift[code];
    if (alt && layout.alt[code] != 0) return layout.alt[code];
    if (layout.plain[code] != 0) return layout.plain[code];
    return code;
}

std::uint8_t WaitKey() {
    ClearKeys();
    for (;;) {
        const int result = UpdateFrame();
        // WaitKey returns the raw key code, without the layout that TypedChar applies.
        if (KeyQueueRead != KeyQueueWrite) {
            const DWORD entry = KeyQueue[KeyQueueRead & 0xFF];
            KeyQueueRead = (KeyQueueRead + 1) & 0xFF;
            return static_cast<std::uint8_t>(entry & 0xFF);
        }
        // A closed window ends the wait, so that the program can end.
        if (result == 0 && LastFrameSawQuit()) return 0;
    }
}

}  // namespace vemtrax
