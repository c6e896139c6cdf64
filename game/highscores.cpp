// Vantorix: the highscore table, its file HI.DAT, the name entry after a game and the table
// screen.
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "game/game_state.h"

namespace vantorix {

namespace {

constexpr int kNameBuffer = 16;  // characters the name buffer holds before its terminator
constexpr int kMaxNameLength = 15;

// Moves the characters from `from` on, with the terminating NUL, one place left.
void CloseGap(vemtrax::DXString& text, int from, int length) {
    for (int k = from; k < length; ++k) text.SetCharAt(k, text.CharAt(k + 1));
}

// Moves the characters from `at` on, with the terminating NUL, one place right.
void OpenGap(vemtrax::DXString& text, int at, int length) {
    for (int k = length + 1; k > at; --k) text.SetCharAt(k, text.CharAt(k - 1));
}

// The name entry of one player: their name goes in at the first entry they beat.
void EnterOne(int player) {
    using namespace vemtrax;
    GameState& game = Game();
    const int w = static_cast<int>(GetScreenWidth());
    const int h = static_cast<int>(GetScreenHeight());
    const std::int32_t score = game.score[player];
    int rank = 0;
    while (rank < kHighscoreCount && !(score > game.table[rank].score)) ++rank;
    if (rank == kHighscoreCount) return;

    DXString name(kNameBuffer, '\0');
    const DXString congratulations =
        player == 0 ? "CONGRATULATIONS PLAYER 1!" : "CONGRATULATIONS PLAYER 2!";
    EditLine(w / 2 - TextWidth(name) / 2, h / 2 + 60, name, kMaxNameLength, true);
    while (UpdateFrame() != 0 && !KeyHit(VK_ESCAPE)) {
        ClearScreen();
        DrawString(w / 2, h / 2 - 20, congratulations, true, false);
        DrawString(w / 2, h / 2, "YOU HAVE ENTERED TOP 12!", true, false);
        DrawString(w / 2, h / 2 + 20, "ENTER YOUR NAME:", true, false);
        const int result =
            EditLine(w / 2 - TextWidth(name) / 2, h / 2 + 60, name, kMaxNameLength, false);
        if (result == 0 || result == 1) break;
        EndFrame();
    }
    for (int j = kHighscoreCount - 1; j > rank; --j) {
        game.table[j].name.Assign(game.table[j - 1].name);
        game.table[j].score = game.table[j - 1].score;
    }
    game.table[rank].name = DXString(name.CStr());
    game.table[rank].score = score;
}

}  // namespace

int EditLine(int x, int y, vemtrax::DXString& text, int maxLength, bool reset) {
    using namespace vemtrax;
    GameState& game = Game();
    int& cursor = game.editCursor;
    int& blink = game.editBlink;
    if (reset) {
        blink = 0;
        cursor = 0;
    }
    const int length = text.Length();
    const bool shift = KeyDown(VK_SHIFT) != 0;
    int ch = TypedChar();
    // The caret is measured before this call changes anything.
    const int caretOffset = TextWidth(Left(text, cursor));
    const int caretHeight = FontHeight();

    if (KeyHit(VK_ESCAPE)) {
        blink = 0;
        ClearKeys();
        DrawString(x, y, text, false, false);
        return 0;
    }
    if (KeyHit(VK_RETURN)) {
        blink = 0;
        ClearKeys();
        DrawString(x, y, text, false, false);
        return 1;
    }

    // Editing keys come as their key codes, so the characters with the same codes (% ' $ # .)
    // act as those keys and are never inserted.
    bool edited = true;
    if (ch == VK_LEFT && cursor > 0) {
        cursor -= 1;
    } else if (ch == VK_RIGHT && cursor < length) {
        cursor += 1;
    } else if (ch == VK_HOME) {
        cursor = 0;
    } else if (ch == VK_END) {
        cursor = length;
    } else if (ch == VK_DELETE && cursor < length) {
        CloseGap(text, cursor, length);
    } else if (ch == VK_BACK && cursor > 0) {
        CloseGap(text, cursor - 1, length);
        cursor -= 1;
    } else {
        edited = false;
    }
    if (edited) {
        ClearKeys();
    } else if (length < maxLength) {
        if (!shift && ch >= 65 && ch <= 90) ch += 32;
        const bool printable = ch == 32 || (ch >= 65 && ch <= 126);
        const bool digit = !shift && ch >= 48 && ch <= 57;
        if (printable || digit) {
            OpenGap(text, cursor, length);
            text.SetCharAt(cursor, static_cast<char>(ch));
            cursor += 1;
        }
    }

    DrawString(x, y, text, false, false);
    blink += 1;
    if (blink >= 20) {
        blink = 0;
    } else if (blink >= 10) {
        DrawRect(x + caretOffset, y, 2, caretHeight, true);
    }
    return -1;
}

void EnterHighscores(int mode) {
    using namespace vemtrax;
    SetClearColor(0, 117, 0);
    SetDrawColor(255, 255, 255, 255);
    ClearKeys();
    EnterOne(0);
    if (mode != 1) EnterOne(1);
    SaveHighscores();
}

void SaveHighscores() {
    using namespace vemtrax;
    // A file that cannot be created gives handle 0, and the writes then do nothing.
    const int file = OpenFileWrite("HI.DAT");
    for (const HighscoreEntry& entry : Game().table) {
        WriteString(file, entry.name);
        WriteInt(file, entry.score);
    }
    CloseFile(file);
}

void ShowHighscores() {
    using namespace vemtrax;
    const GameState& game = Game();
    const int w = static_cast<int>(GetScreenWidth());
    float level = 255.0f;
    float step = -3.0f;
    ClearKeys();
    while (UpdateFrame() != 0 && TypedChar() == 0) {
        level += step;
        if (level < 0.0f) {
            level = 0.0f;
            step = -step;
        }
        if (level > 255.0f) {
            level = 255.0f;
            step = -step;
        }
        ClearScreen();
        SetDrawColor(0, 255, 0, 255);
        DrawString(w / 2, 70, "TOP 12", true, false);
        SetDrawColor(255, static_cast<std::uint8_t>(level), 0, 255);
        for (int i = 0; i < kHighscoreCount; ++i) {
            DXString row = Concat(IntToString(i + 1), ". ");
            row = Concat(row, game.table[i].name);
            row = Concat(row, "....................");
            row = Concat(row, IntToString(game.table[i].score));
            DrawString(w / 2, 110 + 20 * i, row, true, false);
        }
        EndFrame();
    }
    ClearKeys();
}

}  // namespace vantorix
