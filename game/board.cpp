// Vantorix: building a board, moving a figure by one cell, and drawing the board and top bar.
#include <algorithm>

#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "game/game_state.h"

namespace vantorix {

namespace {

// The digit drawn is the rounded time left plus one, so with 3 seconds the first frame shows 4 and
// the last ones show 1.
constexpr float kCountdownSeconds = 3.0f;

// Reads the figures' current positions, so StartBoard must place the figures before it places
// targets; the row and column each figure starts in stay free of targets.
bool AcceptsTarget(int x, int y, int mode) {
    const GameState& game = Game();
    // Refusing cells that already hold a target keeps the number placed equal to game.targets, so
    // hits can reach it.
    if (game.board[x][y] < kFirstBackgroundCell) return false;
    if (x == game.figures[0].x || y == game.figures[0].y) return false;
    if (mode == 2 && (x == game.figures[1].x || y == game.figures[1].y)) return false;
    return true;
}

void RunCountdown(int mode) {
    using namespace vemtrax;
    const int w = static_cast<int>(GetScreenWidth());
    const int h = static_cast<int>(GetScreenHeight());
    float t = kCountdownSeconds;
    while (UpdateFrame() != 0 && !KeyHit(VK_ESCAPE)) {
        ClearScreen();
        DrawBoard();
        DrawHud(mode);
        DrawString(w / 2, h / 2, IntToString(RoundToInt(t) + 1), true, true);
        EndFrame();
        t -= ElapsedTime();
        if (t <= 0.0f) break;
    }
}

}  // namespace

int TargetsForLevel(int level, int mode) {
    // The count grows by five per level without end, but a board has only so many eligible cells:
    // columns 0..38 less the start columns, times rows 0..27 less row 14 (1026 with one player,
    // 999 with two). From level 205 (one player) or 199 (two players) every eligible cell holds a
    // target, so placement always finishes and the board can still be cleared.
    const int columns = kBoardColumns - 1 - (mode == 2 ? 2 : 1);
    const int rows = kBoardRows - 2;
    // Long long keeps a huge level from overflowing; level 1 asks for 10 targets, and level 300
    // with one player asks for 1505, cut to 1026.
    const long long wanted = static_cast<long long>(level) * 5 + 5;
    return static_cast<int>(std::min<long long>(wanted, static_cast<long long>(columns) * rows));
}

void StartBoard(int mode) {
    using vemtrax::RandomRange;
    GameState& game = Game();
    game.hits = 0;
    if (mode == 2) {
        game.figures[0].x = 10;
        game.figures[0].y = 14;
        game.figures[1].x = 30;
        game.figures[1].y = 14;
    } else {
        game.figures[0].x = 20;
        game.figures[0].y = 14;
    }
    for (Figure& figure : game.figures) {
        figure.dx = 0;
        figure.dy = 0;
    }
    game.targets = TargetsForLevel(game.level, mode);
    for (int y = 0; y < kBoardRows; ++y) {
        for (int x = 0; x < kBoardColumns; ++x) {
            game.board[x][y] = RandomRange(kFirstBackgroundCell, kFirstBackgroundCell + 4);
        }
    }
    // Retries random cells until one is accepted; this ends only while an eligible cell remains,
    // which the cap in TargetsForLevel provides.
    for (int placed = 0; placed < game.targets; ++placed) {
        for (;;) {
            const int x = RandomRange(0, kBoardColumns - 1);
            const int y = RandomRange(0, kBoardRows - 1);
            if (AcceptsTarget(x, y, mode)) {
                game.board[x][y] = kTargetCell;
                break;
            }
        }
    }
    RunCountdown(mode);
}

void StepFigure(int i) {
    GameState& game = Game();
    Figure& figure = game.figures[i];
    const int nx = figure.x + figure.dx;
    const int ny = figure.y + figure.dy;
    int cell = kFirstBackgroundCell;  // off the board counts as background
    if (nx >= 0 && nx < kBoardColumns && ny >= 0 && ny < kBoardRows) cell = game.board[nx][ny];

    // The figure turns before it moves, so it steps away: at (5, 5) heading right into a target at
    // (6, 5) it ends at (4, 5).
    if (cell == kTargetCell) {
        figure.dx = -figure.dx;
        figure.dy = -figure.dy;
        game.board[nx][ny] = kHazardCell;
        game.score[i] += kPointsPerTarget;
        game.hits += 1;
    } else if (cell == kHazardCell) {
        figure.dx = -figure.dx;
        figure.dy = -figure.dy;
        game.lives[i] -= 1;
        // With lives left the board is rebuilt at the same level, with new targets and hits back
        // to 0; at zero lives Play ends the game.
        if (game.lives[i] > 0) StartBoard(game.mode);
        return;
    }

    // Play steps figure 0 before figure 1, so this compares figure 1's next cell with figure 0's
    // position after its move this tick.
    if (i == 1) {
        Figure& other = game.figures[0];
        if (other.x == nx && other.y == ny) {
            other.dx = -other.dx;
            other.dy = -other.dy;
            figure.dx = -figure.dx;
            figure.dy = -figure.dy;
        }
    }

    // At x 39 heading right the figure moves to 40, is clamped back to 39 and heads left, so it
    // spends this tick in place.
    figure.x += figure.dx;
    if (figure.x < 0) {
        figure.x = 0;
        figure.dx = -figure.dx;
    }
    if (figure.x > kBoardColumns - 1) {
        figure.x = kBoardColumns - 1;
        figure.dx = -figure.dx;
    }
    figure.y += figure.dy;
    if (figure.y < 0) {
        figure.y = 0;
        figure.dy = -figure.dy;
    }
    if (figure.y > kBoardRows - 1) {
        figure.y = kBoardRows - 1;
        figure.dy = -figure.dy;
    }
}

void DrawBoard() {
    const GameState& game = Game();
    for (int y = 0; y < kBoardRows; ++y) {
        for (int x = 0; x < kBoardColumns; ++x) {
            const int cell = game.board[x][y];
            int frame = cell;
            if (cell == kTargetCell) frame = kFrameTarget;
            if (cell == kHazardCell) frame = kFrameHazard;
            // Cells are 16 pixels and drawn one cell down, below the top bar; 40 by 29 cells plus
            // the bar fill 640 by 480.
            vemtrax::DrawImage(game.sheet, 16 * x, 16 * y + 16, frame);
        }
    }
}

void DrawFigure(int i) {
    const GameState& game = Game();
    const Figure& figure = game.figures[i];
    vemtrax::DrawImage(game.sheet, 16 * figure.x, 16 * figure.y + 16, 2 * i);
}

void DrawHud(int mode) {
    using namespace vemtrax;
    const GameState& game = Game();
    const int w = static_cast<int>(GetScreenWidth());
    SetDrawColor(250, 128, 12, 255);
    DrawRect(0, 0, w, 16, true);
    for (int k = 0; k < game.lives[0]; ++k) DrawImage(game.sheet, 16 * k, 0, kFrameLife1);
    if (mode == 2) {
        for (int k = 0; k < game.lives[1]; ++k) {
            DrawImage(game.sheet, w - 17 - 16 * k, 0, kFrameLife2);
        }
    }
    SetDrawColor(255, 255, 255, 255);
    DrawString(64, 0, IntToString(game.score[0]), true, false);
    if (mode == 2) DrawString(w - 65, 0, IntToString(game.score[1]), true, false);
}

}  // namespace vantorix
