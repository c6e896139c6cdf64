// Vantorix: the state the game screens share and the functions each screen offers.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/core.h"

namespace vantorix {

constexpr int kBoardColumns = 40;
constexpr int kBoardRows = 29;
constexpr int kHighscoreCount = 12;
constexpr int kStartLives = 3;
constexpr int kPointsPerTarget = 10;

// Cell values of the board.
constexpr int kTargetCell = 1;
constexpr int kHazardCell = 2;
constexpr int kFirstBackgroundCell = 11;  // 11..14, drawn with the frame of the same number

// Frames of the sprite sheet.
constexpr int kSheetFrameCount = 21;
constexpr int kFrameFigure1 = 0;
constexpr int kFrameFigure2 = 2;
constexpr int kFrameLife1 = 4;
constexpr int kFrameLife2 = 5;
constexpr int kFrameTarget = 6;
constexpr int kFrameHazard = 9;

struct Figure {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
};

struct HighscoreEntry {
    vemtrax::DXString name;
    std::int32_t score = 0;
};

using HighscoreTable = std::array<HighscoreEntry, kHighscoreCount>;

// Indexed [x][y]: column first, as cells are named (x, y).
using Board = std::array<std::array<int, kBoardRows>, kBoardColumns>;

struct GameState {
    int sheet = 0;
    HighscoreTable table{};
    Board board{};
    std::array<Figure, 2> figures{};
    std::array<int, 2> score{0, 0};
    std::array<int, 2> lives{kStartLives, kStartLives};
    int level = 1;
    int targets = 10;
    int hits = 0;
    int mode = 1;  // 1: one player, 2: two players
    int editCursor = 0;
    int editBlink = 0;
};

// The one game state, alive for the whole run.
GameState& Game();

// Entry, assets and menu.
void LoadGameAssets();
void LoadHighscores();
void MainMenu();

// Board rules and drawing.
int TargetsForLevel(int level, int mode);
void StartBoard(int mode);
void StepFigure(int i);
void DrawBoard();
void DrawFigure(int i);
void DrawHud(int mode);

// Play loops.
void PlaySinglePlayer();
void PlayTwoPlayers();

// Highscores.
int EditLine(int x, int y, vemtrax::DXString& text, int maxLength, bool reset);
void EnterHighscores(int mode);
void SaveHighscores();
void ShowHighscores();

}  // namespace vantorix
