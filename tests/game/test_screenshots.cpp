// Pictures of the real program for the README: a two-player game in play and the highscore
// table. They are written as PNG files only when VANTORIX_SCREENSHOT_DIR names a directory:
//   VANTORIX_SCREENSHOT_DIR=$PWD/docs ctest --test-dir build -R Screenshot
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "replay.h"

namespace vantorix::test {
namespace {

// Each ARGB pixel p becomes four RGBA bytes: red from p >> 16, green from p >> 8 and blue from p
// itself, each cast down to its low 8 bits, with alpha forced to 255. For example, 0x80FF8000
// becomes FF 80 00 FF. The size is fixed at 640 x 480 with a stride of 640 * 4, so the vector must
// hold 640 * 480 pixels; the test asserts that before calling.
void SavePng(const std::vector<std::uint32_t>& argb, const char* name) {
    const char* dir = std::getenv("VANTORIX_SCREENSHOT_DIR");
    // With the variable unset or empty nothing is written, so ordinary test runs leave no files
    // behind.
    if (dir == nullptr || dir[0] == '\0') return;
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t p : argb) {
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                     static_cast<std::uint8_t>(p), 255});
    }
    const std::string path = std::string(dir) + "/" + name;
    // stbi_write_png returns 0 on failure; the path is streamed into the failure message so a bad
    // directory shows up in the output.
    EXPECT_NE(stbi_write_png(path.c_str(), 640, 480, 4, rgba.data(), 640 * 4), 0) << path;
}

class ScreenshotTest : public GameTest {};

TEST_F(ScreenshotTest, GameInPlayAndHighscoreTable) {
    SetClock(4'242);
    // The table is written before RunProgram, so the highscore screen shows these five named rows
    // above seven empty ones.
    WriteBytes("HI.DAT", TableBytes({{"ada", 420},
                                     {"vic", 310},
                                     {"Xa 7", 260},
                                     {"moss", 150},
                                     {"lin", 90},
                                     {"None", 0},
                                     {"None", 0},
                                     {"None", 0},
                                     {"None", 0},
                                     {"None", 0},
                                     {"None", 0},
                                     {"None", 0}}));
    Replay r;
    std::vector<std::uint32_t> play;
    std::vector<std::uint32_t> table;
    // Steering runs only in mode 2, only while player 2 has lives left, only on the board screen,
    // and only until the play picture is taken. Player 0 uses the letter keys and player 1 the
    // arrow keys, both heading for kTargetCell.
    r.everyFrame = [&](Replay& r) {
        if (Game().mode == 2 && Game().lives[1] > 0 && play.empty() &&
            r.CurrentScreen() == Screen::Board) {
            Steer(r, 0, kTargetCell, kLetterKeys);
            Steer(r, 1, kTargetCell, kArrowKeys);
        }
    };
    r.Then([](Replay& r) { r.Press(kDown); });
    r.Then([](Replay& r) { r.Press(kEnter); });
    // The picture waits for at least five hits and a positive score for both players, so both
    // scores are visible. Escape then leaves the game.
    r.When([](Replay&) { return Game().hits >= 5 && Game().score[0] > 0 && Game().score[1] > 0; },
           [&](Replay& r) {
               play = r.Pixels();
               r.Press(kEscape);
           });
    r.OnScreen(Screen::Menu, [](Replay& r) { r.Press(kDown); });
    r.Then([](Replay& r) { r.Press(kEnter); });
    // Once on the table screen, the capture happens on the first frame whose number is a multiple
    // of 40, so at most 39 frames after the screen appears.
    r.When([](Replay& r) { return r.CurrentScreen() == Screen::Table && r.frame() % 40 == 0; },
           [&](Replay& r) {
               table = r.Pixels();
               r.Press(kEscape);
           });
    r.OnScreen(Screen::Menu, [](Replay& r) { r.Press(kEscape); });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    // These are ASSERT rather than EXPECT, so the pixel index below and SavePng never read from a
    // short or empty vector.
    ASSERT_EQ(play.size(), 640u * 480u);
    ASSERT_EQ(table.size(), 640u * 480u);
    // Index 2 * 640 + 320 = 1600 is row 2, column 320: the top centre of the captured play picture
    // must hold kOrangeBar.
    EXPECT_EQ(play[2 * 640 + 320], kOrangeBar);
    SavePng(play, "game.png");
    SavePng(table, "highscores.png");
}

}  // namespace
}  // namespace vantorix::test
