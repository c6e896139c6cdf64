// The board rules: building boards for a level, one step of a figure, and the pictures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "replay.h"

namespace vantorix::test {
namespace {

// A board of background only, figures placed by hand.
void QuietBoard() {
    // Sets every cell to the first background kind, so no targets or hazards remain for a step to
    // meet.
    for (auto& column : Game().board) column.fill(kFirstBackgroundCell);
}

// Figures are given as x, y, dx, dy. targets are the cells set to kTargetCell before stepping, and
// steps lists figure indexes in the order they are stepped.
struct StepCase {
    const char* name;
    std::vector<std::pair<int, int>> targets;
    Figure figure0;
    Figure figure1;
    std::vector<int> steps;  // figures stepped, in order
    Figure expected0;
    Figure expected1;
    int score0;
    int hits;
};

// The cases put the walls at x 0 and 39 and y 0 and 28. In "contact, both moving", figure 0 steps
// to (10, 15). Figure 1 then heads into that cell from (10, 16), so both reverse and figure 1 is
// put back at (10, 17).
TEST(StepFigureTest, MovesReflectsScoresAndMeetsTheOtherFigure) {
    const StepCase cases[] = {
        {"plain move", {}, {5, 5, 1, 0}, {30, 14, 0, 0}, {0}, {6, 5, 1, 0}, {30, 14, 0, 0}, 0, 0},
        // At a wall the figure is put back on the edge and reversed: one extra tick there.
        {"right wall",
         {},
         {39, 5, 1, 0},
         {30, 14, 0, 0},
         {0},
         {39, 5, -1, 0},
         {30, 14, 0, 0},
         0,
         0},
        {"right wall, next tick",
         {},
         {39, 5, 1, 0},
         {30, 14, 0, 0},
         {0, 0},
         {38, 5, -1, 0},
         {30, 14, 0, 0},
         0,
         0},
        {"top wall", {}, {7, 0, 0, -1}, {30, 14, 0, 0}, {0}, {7, 0, 0, 1}, {30, 14, 0, 0}, 0, 0},
        {"bottom wall",
         {},
         {7, 28, 0, 1},
         {30, 14, 0, 0},
         {0},
         {7, 28, 0, -1},
         {30, 14, 0, 0},
         0,
         0},
        {"left wall", {}, {0, 3, -1, 0}, {30, 14, 0, 0}, {0}, {0, 3, 1, 0}, {30, 14, 0, 0}, 0, 0},
        // A target above: it becomes a hazard, 10 points, and the figure ends one cell lower.
        {"target above",
         {{8, 9}},
         {8, 10, 0, -1},
         {30, 14, 0, 0},
         {0},
         {8, 11, 0, 1},
         {30, 14, 0, 0},
         10,
         1},
        {"standing still",
         {},
         {8, 10, 0, 0},
         {30, 14, 0, 0},
         {0},
         {8, 10, 0, 0},
         {30, 14, 0, 0},
         0,
         0},
        // Figure 1 heading into figure 0's cell: both reverse, figure 1 moves back.
        {"contact", {}, {10, 14, 0, 0}, {11, 14, -1, 0}, {1}, {10, 14, 0, 0}, {12, 14, 1, 0}, 0, 0},
        {"contact, both moving",
         {},
         {10, 14, 0, 1},
         {10, 16, 0, -1},
         {0, 1},
         {10, 15, 0, -1},
         {10, 17, 0, 1},
         0,
         0},
        // Adjacent and heading toward each other: they swap cells without contact.
        {"swap",
         {},
         {10, 14, 1, 0},
         {11, 14, -1, 0},
         {0, 1},
         {11, 14, 1, 0},
         {10, 14, -1, 0},
         0,
         0},
        // Figure 0 does not test for contact.
        {"figure 0 into figure 1",
         {},
         {10, 14, 1, 0},
         {11, 14, 0, 0},
         {0},
         {11, 14, 1, 0},
         {11, 14, 0, 0},
         0,
         0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default state and a quiet board, so no score, hits or cells
        // carry over between cases.
        Game() = GameState{};
        QuietBoard();
        for (const auto& [x, y] : c.targets) Game().board[x][y] = kTargetCell;
        Game().figures = {c.figure0, c.figure1};
        for (int i : c.steps) StepFigure(i);
        const Figure& f0 = Game().figures[0];
        const Figure& f1 = Game().figures[1];
        EXPECT_EQ((std::vector<int>{f0.x, f0.y, f0.dx, f0.dy}),
                  (std::vector<int>{c.expected0.x, c.expected0.y, c.expected0.dx, c.expected0.dy}));
        EXPECT_EQ((std::vector<int>{f1.x, f1.y, f1.dx, f1.dy}),
                  (std::vector<int>{c.expected1.x, c.expected1.y, c.expected1.dx, c.expected1.dy}));
        EXPECT_EQ(Game().score[0], c.score0);
        EXPECT_EQ(Game().hits, c.hits);
        // Only cells listed as targets are checked; each one a figure struck must now be a hazard.
        for (const auto& [x, y] : c.targets) EXPECT_EQ(Game().board[x][y], kHazardCell);
    }
}

TEST(TargetsForLevelTest, FiveMorePerLevelUpToTheEligibleCells) {
    const struct {
        int level, mode, targets;
    } cases[] = {
        {1, 1, 10}, {2, 1, 15},    {204, 1, 1025}, {205, 1, 1026},       {100000, 1, 1026},
        {1, 2, 10}, {198, 2, 995}, {199, 2, 999},  {2000000000, 2, 999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TargetsForLevel(c.level, c.mode), c.targets) << c.level << " " << c.mode;
    }
}

class BoardTest : public GameTest {};

TEST_F(BoardTest, BoardsHoldTheirTargetsOffTheStartLinesAndEdges) {
    OpenGameWindow();
    const struct {
        int level, mode, targets;
    } cases[] = {{1, 1, 10},     {2, 1, 15},    {1, 2, 10},   {2, 2, 15},
                 {205, 1, 1026}, {199, 2, 999}, {400, 2, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.mode));
        Game().level = c.level;
        // Non-zero hits and moving, displaced figures show that StartBoard resets them.
        Game().hits = 4;
        Game().figures[0] = Figure{3, 3, 1, 0};
        Game().figures[1] = Figure{5, 6, 0, 1};
        Post(kEscape);  // ends the countdown at its first frame
        StartBoard(c.mode);
        EXPECT_EQ(Game().targets, c.targets);
        EXPECT_EQ(CountCells(kTargetCell), c.targets);
        EXPECT_EQ(Game().hits, 0);
        int backgrounds = 0;
        std::set<int> kinds;
        for (int x = 0; x < kBoardColumns; ++x) {
            for (int y = 0; y < kBoardRows; ++y) {
                const int cell = Game().board[x][y];
                // Cells at or above kFirstBackgroundCell are background. Anything else must be a
                // target that lies off the right and bottom edges, row 14 and the start columns.
                if (cell >= kFirstBackgroundCell) {
                    ++backgrounds;
                    kinds.insert(cell);
                    continue;
                }
                ASSERT_EQ(cell, kTargetCell);
                EXPECT_NE(x, 39);
                EXPECT_NE(y, 28);
                EXPECT_NE(y, 14);
                EXPECT_TRUE(c.mode == 1 ? x != 20 : x != 10 && x != 30) << x;
            }
        }
        // Every cell is either background or target, so a fresh board holds no hazards.
        EXPECT_EQ(backgrounds + c.targets, kBoardColumns * kBoardRows);
        // The background uses exactly kinds 11 to 14.
        EXPECT_EQ(kinds, (std::set<int>{11, 12, 13, 14}));
        const Figure& f0 = Game().figures[0];
        EXPECT_EQ((std::vector<int>{f0.x, f0.y, f0.dx, f0.dy}),
                  (std::vector<int>{c.mode == 1 ? 20 : 10, 14, 0, 0}));
        const Figure& f1 = Game().figures[1];
        // With one player, figure 1 keeps its place and only stops.
        EXPECT_EQ((std::vector<int>{f1.x, f1.y, f1.dx, f1.dy}),
                  (std::vector<int>{c.mode == 1 ? 5 : 30, c.mode == 1 ? 6 : 14, 0, 0}));
    }
}

TEST_F(BoardTest, HazardCostsALifeAndBuildsANewBoardOfTheSameLevel) {
    OpenGameWindow();
    Game().level = 3;
    Game().mode = 1;
    Game().score[0] = 40;
    QuietBoard();
    Game().board[5][4] = kHazardCell;
    Game().board[9][9] = kHazardCell;
    Game().figures[0] = Figure{5, 5, 0, -1};
    // Losing a life starts a new board inside StepFigure, and the queued Escape ends its
    // countdown.
    Post(kEscape);
    StepFigure(0);
    EXPECT_EQ(Game().lives[0], 2);
    EXPECT_EQ(Game().score[0], 40);
    // The new board is still level 3, so it has 5·3 + 5 = 20 targets. Both hazards, including the
    // one at (9, 9), are gone.
    EXPECT_EQ(CountCells(kTargetCell), 20);
    EXPECT_EQ(CountCells(kHazardCell), 0);
    const Figure& f0 = Game().figures[0];
    EXPECT_EQ((std::vector<int>{f0.x, f0.y, f0.dx, f0.dy}), (std::vector<int>{20, 14, 0, 0}));

    // The last life: no new board, and the figure does not move.
    Game().lives[0] = 1;
    QuietBoard();
    Game().board[5][4] = kHazardCell;
    Game().figures[0] = Figure{5, 5, 0, -1};
    StepFigure(0);
    EXPECT_EQ(Game().lives[0], 0);
    EXPECT_EQ(CountCells(kHazardCell), 1);
    EXPECT_EQ((std::vector<int>{Game().figures[0].x, Game().figures[0].y, Game().figures[0].dy}),
              (std::vector<int>{5, 5, 1}));
}

TEST_F(BoardTest, SheetHasItsFramesAndTheCommittedPicturesMatchTheirMaker) {
    OpenGameWindow();
    ASSERT_NE(Game().sheet, 0);
    EXPECT_EQ(GetImageRecord(Game().sheet)->frameCount, 21);
    EXPECT_EQ(ImageWidth(Game().sheet), 16);
    EXPECT_EQ(ImageHeight(Game().sheet), 16);
    // The maker writes the same bytes as were committed.
    const std::string command = std::string(VANTORIX_MAKE_ART) + " .";
    // Removing the old file first keeps the comparison from passing on a bitmap left by an earlier
    // run.
    std::filesystem::remove("razizo.bmp");
    // The maker is run with "." as its output directory and must exit with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"razizo.bmp", "vantorix.ico"}) {
        EXPECT_EQ(ReadBytes(name), ReadBytes(std::string(VANTORIX_DATA_DIR) + "/" + name)) << name;
    }
}

TEST_F(BoardTest, GameIconIsResource101) {
    OpenGameWindow();
    SetWindowIconResource(101);
    SDL_Surface* icon = GetWindowIcon(GetMainWindow());
    ASSERT_NE(icon, nullptr);
    // 32 pixels wide, twice the sheet's 16-pixel frames.
    ASSERT_EQ(icon->w, 32);
    // Player 1's figure, doubled: its blue body at the centre, the corner transparent.
    std::uint32_t pixel = 0;
    // Reads the 4-byte pixel at row 18, column 16, using the surface's pitch for the row offset.
    std::memcpy(&pixel, static_cast<unsigned char*>(icon->pixels) + 18 * icon->pitch + 16 * 4, 4);
    EXPECT_EQ(pixel, 0xFF5A9CFFu);
    // The first pixel is the top-left corner; its top byte, the alpha, must be 0.
    std::memcpy(&pixel, icon->pixels, 4);
    EXPECT_EQ(pixel >> 24, 0u);
}

}  // namespace
}  // namespace vantorix::test
