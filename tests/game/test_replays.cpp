// Whole games, played through posted keys from the menu to the end of the program.
#include <gtest/gtest.h>

#include <string>

#include "replay.h"

namespace vantorix::test {
namespace {

// Palette colours of the sheet, as drawn.
constexpr std::uint32_t kFigure1Blue = 0xFF5A9CFFu;  // figure 1 at (8, 9), life 1 at (8, 8)
constexpr std::uint32_t kFigure2Pink = 0xFFE85CC4u;  // figure 2 at (8, 8)
constexpr std::uint32_t kLife2Pink = 0xFFFF9AD8u;    // life 2 at (8, 8)
constexpr std::uint32_t kTargetGold = 0xFFFFD030u;   // target at (8, 8)
constexpr std::uint32_t kGrassBase = 0xFF1E5A26u;    // every background tile at (0, 0)

int CellX(int x) {
    return 16 * x;
}
int CellY(int y) {
    return 16 * y + 16;
}

class ReplayTest : public GameTest {};

TEST_F(ReplayTest, MenuWrapsKeepsItsSelectionAndEscapeEndsCountdownThenGame) {
    Replay r;
    // The first countdown runs 3 s less the time since the device was made: keep the menu short.
    r.frameAdvanceMs = 100;
    // The device shows one cleared frame when it is made; the menu follows.
    r.When([](Replay& r) { return r.MenuSelection() != -1; },
           [](Replay& r) {
               if (r.MenuSelection() != 0) r.Fail("first item selected at start");
               r.Press(kUp);
           });
    r.Then([](Replay& r) {
        if (r.MenuSelection() != 3) r.Fail("Up on the first item selects Exit");
        r.Press(kDown);
    });
    r.Then([](Replay& r) {
        if (r.MenuSelection() != 0) r.Fail("Down on Exit selects the first item");
        r.Press(kDown);
    });
    r.Then([](Replay& r) {
        if (r.MenuSelection() != 1) r.Fail("Down selects Multi Player");
        r.Press(kEnter);
    });
    int escapeFrame = 0;
    r.When([](Replay& r) { return r.NewBoard(); },
           [&](Replay& r) {
               if (r.CurrentScreen() != Screen::Board || Game().mode != 2) r.Fail("board");
               // The countdown draws no figures.
               if (r.Pixel(CellX(10) + 8, CellY(14) + 9) == kFigure1Blue) r.Fail("figure drawn");
               escapeFrame = r.frame();
               r.Press(kEscape);
           });
    r.Then([](Replay& r) {
        // Play has begun: both figures and both players' lives are drawn.
        if (r.Pixel(CellX(10) + 8, CellY(14) + 9) != kFigure1Blue) r.Fail("figure 1");
        if (r.Pixel(CellX(30) + 8, CellY(14) + 8) != kFigure2Pink) r.Fail("figure 2");
        if (r.Pixel(8, 8) != kFigure1Blue) r.Fail("life of player 1");
        if (r.Pixel(640 - 17 + 8, 8) != kLife2Pink) r.Fail("life of player 2");
        if (r.Pixel(640 - 17 - 32 + 8, 8) != kLife2Pink) r.Fail("third life of player 2");
        // Keys hit before one tick: the last one in the order up, down, left, right wins,
        // whichever came first.
        r.Press('W');
        r.Press('A');
        r.Press(kRight);
        r.Press(kDown);
    });
    r.Then([](Replay& r) {
        const GameState& game = Game();
        if (game.figures[0].dx != -1 || game.figures[0].dy != 0) r.Fail("W then A: left");
        if (game.figures[1].dx != 1 || game.figures[1].dy != 0) r.Fail("Right then Down: right");
    });
    r.When([&](Replay& r) { return r.frame() >= escapeFrame + 10; },
           [](Replay& r) {
               // One Escape ended only the countdown: the game goes on.
               if (r.CurrentScreen() != Screen::Board) r.Fail("game still running");
               r.Press(kEscape);
           });
    r.OnScreen(Screen::Menu, [](Replay& r) {
        if (r.MenuSelection() != 1) r.Fail("Multi Player still selected after the game");
        r.Press(kEscape);
    });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.Done());
    EXPECT_FALSE(Exists("HI.DAT"));  // an abandoned game enters no name
}

// Plays single-player boards: on each board hit this many targets, then run into a hazard.
void PlayForKnownScore(Replay& r) {
    static const int kHitsPerLife[kStartLives] = {2, 1, 3};
    GameState& game = Game();
    if (game.mode != 1 || game.lives[0] <= 0 || r.CurrentScreen() != Screen::Board) return;
    const int quota = kHitsPerLife[kStartLives - game.lives[0]];
    const int goal = game.hits < quota ? kTargetCell : kHazardCell;
    if (!Steer(r, 0, goal, kArrowKeys)) r.Fail("no way to a goal");
}

TEST_F(ReplayTest, SinglePlayerGameEndsInANameThatTheTableKeepsAfterARestart) {
    SetClock(123'456);
    Replay r;
    bool boardChecked = false;
    int countdownsAfterALoss = 0;
    r.everyFrame = [&](Replay& r) {
        const GameState& game = Game();
        if (r.NewBoard() && game.lives[0] < kStartLives && game.lives[0] > 0) {
            // A lost life: a new board at once, its countdown at 4 over a board without figures.
            ++countdownsAfterALoss;
            const Figure& f = game.figures[0];
            if (f.x != 20 || f.y != 14 || f.dx != 0 || f.dy != 0) r.Fail("figure at its start");
            if (r.Pixel(CellX(20) + 8, CellY(14) + 12) == kFigure1Blue) r.Fail("figure drawn");
            if (!r.AnyPixel(310, 228, 330, 252, kWhite)) r.Fail("countdown digit");
            if (game.hits != 0) r.Fail("hits start again");
        }
        if (!boardChecked && game.lives[0] == 2 && game.hits == 1 && !r.NewBoard() &&
            r.CurrentScreen() == Screen::Board) {
            // The frame on the device: board cells, figure, lives and the bar.
            boardChecked = true;
            const Figure& f = game.figures[0];
            if (r.Pixel(CellX(f.x) + 8, CellY(f.y) + 9) != kFigure1Blue) r.Fail("figure pixel");
            for (int k = 0; k < 2; ++k) {
                if (r.Pixel(16 * k + 8, 8) != kFigure1Blue) r.Fail("life icon");
            }
            if (r.Pixel(40, 8) != kOrangeBar) r.Fail("lost life leaves the bar");
            if (r.Pixel(320, 8) != kOrangeBar) r.Fail("bar");
            int targets = 0;
            int hazards = 0;
            for (int x = 0; x < kBoardColumns; ++x) {
                for (int y = 0; y < kBoardRows; ++y) {
                    const int cell = game.board[x][y];
                    if (x == f.x && y == f.y) continue;
                    const std::uint32_t pixel = r.Pixel(CellX(x) + 8, CellY(y) + 8);
                    if (cell == kTargetCell) targets += pixel == kTargetGold ? 1 : 0;
                    if (cell == kHazardCell)
                        hazards += r.Pixel(CellX(x) + 7, CellY(y) + 7) == kWhite;
                    if (cell >= kFirstBackgroundCell && r.Pixel(CellX(x), CellY(y)) != kGrassBase)
                        r.Fail("background pixel");
                }
            }
            if (targets != game.targets - 1 || hazards != 1) r.Fail("target and hazard pixels");
        }
        PlayForKnownScore(r);
    };
    r.Then([](Replay& r) { r.Press(kEnter); });
    // The name: Shift, digits and the editing keys. Each entry is one frame.
    const std::vector<std::function<void(Replay&)>> typing = {
        [](Replay& r) { r.Hold(kShift); },
        [](Replay& r) { r.Press('V'); },                     // V
        [](Replay& r) { r.Release(kShift), r.Press('A'); },  // Va
        [](Replay& r) { r.Press('N'); },                     // Van
        [](Replay& r) { r.Press(36); },                      // Home
        [](Replay& r) { r.Press(46); },                      // Delete: an
        [](Replay& r) { r.Hold(kShift); },
        [](Replay& r) { r.Press('X'); },                    // Xan
        [](Replay& r) { r.Release(kShift), r.Press(35); },  // End
        [](Replay& r) { r.Press('7'); },                    // Xan7
        [](Replay& r) { r.Hold(kShift); },
        [](Replay& r) { r.Press('8'); },                    // '(' is not taken
        [](Replay& r) { r.Release(kShift), r.Press(37); },  // Left
        [](Replay& r) { r.Press(8); },                      // Backspace: Xa7
        [](Replay& r) { r.Hold(kShift); },
        [](Replay& r) { r.Press('5'); },                    // '%' moves left
        [](Replay& r) { r.Release(kShift), r.Press(39); },  // Right
        [](Replay& r) { r.Press(' '); },                    // Xa 7
        [](Replay& r) { r.Press(kEnter); },
    };
    r.OnScreen(Screen::NameEntry, [](Replay& r) {
        if (Game().score[0] != 60 || Game().lives[0] != 0) r.Fail("score 60, no lives");
    });
    for (const auto& key : typing) r.Then(key);
    r.OnScreen(Screen::Menu, [](Replay& r) {
        auto expected = DefaultEntries();
        expected.insert(expected.begin(), {"Xa 7", 60});
        expected.pop_back();
        if (ReadBytes("HI.DAT") != TableBytes(expected)) r.Fail("HI.DAT");
        if (r.MenuSelection() != 0) r.Fail("Single Player still selected");
        r.Press(kEscape);
    });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(countdownsAfterALoss, 2);
    EXPECT_TRUE(boardChecked);

    // A new run reads the table and shows it. Escape and Enter in one frame: the table runs
    // first, the menu finishes that frame, and then it ends.
    Game() = GameState{};
    Replay again;
    bool tableSeen = false;
    int menuFramesAfterTable = 0;
    again.everyFrame = [&](Replay& r) {
        const Screen screen = r.CurrentScreen();
        if (screen == Screen::Table) tableSeen = true;
        if (tableSeen && screen == Screen::Menu) ++menuFramesAfterTable;
    };
    again.When([](Replay& r) { return r.MenuSelection() != -1; },
               [](Replay& r) { r.Press(kDown); });
    again.Then([](Replay& r) { r.Press(kDown); });
    again.Then([](Replay& r) {
        r.Press(kEscape);
        r.Press(kEnter);
    });
    again.OnScreen(Screen::Table, [](Replay& r) {
        if (!Game().table[0].name.Equals("Xa 7") || Game().table[0].score != 60) r.Fail("entry");
        if (!Game().table[1].name.Equals("None")) r.Fail("default entry");
        r.Press('Q');  // any key ends the table
    });
    again.RunProgram();
    EXPECT_EQ(again.failure, "");
    EXPECT_EQ(menuFramesAfterTable, 1);
    EXPECT_TRUE(again.Done());
}

TEST_F(ReplayTest, ClearingLevelOneBuildsLevelTwoWithFifteenTargets) {
    SetClock(98'765);
    Replay r;
    int firstTargets = 0;
    r.everyFrame = [&](Replay& r) {
        if (Game().level == 1 && r.NewBoard()) firstTargets = CountCells(kTargetCell);
        if (Game().level == 1 && r.CurrentScreen() == Screen::Board &&
            !Steer(r, 0, kTargetCell, kArrowKeys)) {
            r.Fail("no way to a target");
        }
    };
    r.Then([](Replay& r) { r.Press(kEnter); });
    r.When([](Replay& r) { return Game().level == 2 && r.NewBoard(); },
           [](Replay& r) {
               const GameState& game = Game();
               if (game.targets != 15 || CountCells(kTargetCell) != 15) r.Fail("15 targets");
               if (game.lives[0] != 3 || game.score[0] != 100 || game.hits != 0)
                   r.Fail("lives and score carry over");
               r.Press(kEscape);  // ends the countdown
           });
    r.Then([](Replay& r) { r.Press(kEscape); });  // ends the game
    r.OnScreen(Screen::Menu, [](Replay& r) { r.Press(kEscape); });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(firstTargets, 10);
    EXPECT_FALSE(Exists("HI.DAT"));
}

TEST_F(ReplayTest, KeysOfTheCountdownCountOnlyWhileHeld) {
    Replay r;
    r.frameAdvanceMs = 100;
    int boardFrame = 0;
    r.When([](Replay& r) { return r.MenuSelection() != -1; }, [](Replay& r) { r.Press(kEnter); });
    r.When([](Replay& r) { return r.NewBoard(); },
           [&](Replay& r) {
               boardFrame = r.frame();
               r.Press(kLeft);  // down and up during the countdown: no effect
           });
    r.Then([](Replay& r) { r.Hold(kUp); });  // still held when play begins
    r.When([](Replay&) { return Game().figures[0].y != 14; },
           [&](Replay& r) {
               const Figure& f = Game().figures[0];
               if (f.x != 20 || f.y != 13 || f.dx != 0 || f.dy != -1) r.Fail("first tick: up");
               if (r.frame() < boardFrame + 5) r.Fail("the countdown ran");
               r.Release(kUp);
               r.Press(kEscape);
           });
    r.OnScreen(Screen::Menu, [](Replay& r) { r.Press(kEscape); });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.Done());
}

TEST_F(ReplayTest, TwoPlayersClearingABoardAsOneLosesTheLastLifeStillEnterNames) {
    Replay r;
    r.frameAdvanceMs = 100;
    r.Then([](Replay& r) { r.Press(kDown); });
    r.Then([](Replay& r) { r.Press(kEnter); });
    r.When([](Replay& r) { return r.NewBoard(); }, [](Replay& r) { r.Press(kEscape); });
    r.Then([](Replay& r) {
        // Figure 0 (10, 14) is under the board's last target, figure 1 (30, 14) under a hazard
        // with its last life; both go up in the same tick.
        GameState& game = Game();
        game.hits = game.targets - 1;
        game.board[10][13] = kTargetCell;
        game.board[30][13] = kHazardCell;
        game.lives[1] = 1;
        r.Press('W');
        r.Press(kUp);
    });
    r.OnScreen(Screen::NameEntry, [](Replay& r) {
        const GameState& game = Game();
        if (game.level != 2 || game.lives[1] != 0 || game.score[0] != 10) r.Fail("state");
        r.Press('Z');
    });
    r.Then([](Replay& r) { r.Press(kEnter); });
    r.OnScreen(Screen::Menu, [](Replay& r) {
        auto expected = DefaultEntries();
        expected.insert(expected.begin(), {"z", 10});
        expected.pop_back();
        if (ReadBytes("HI.DAT") != TableBytes(expected)) r.Fail("HI.DAT");
        r.Press(kEscape);
    });
    r.RunProgram();
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.Done());
}

}  // namespace
}  // namespace vantorix::test
