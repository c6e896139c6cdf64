// Vantorix: the one- and two-player play loops, paced at no more than 30 ticks per second.
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "game/game_state.h"

namespace vantorix {

namespace {

constexpr float kTickPeriod = 1.0f / 30.0f;

struct DirectionKeys {
    std::uint8_t up, down, left, right;
};
constexpr DirectionKeys kArrowKeys{vemtrax::VK_UP, vemtrax::VK_DOWN, vemtrax::VK_LEFT,
                                   vemtrax::VK_RIGHT};
constexpr DirectionKeys kLetterKeys{'W', 'S', 'A', 'D'};

// Tested in the order up, down, left, right: the last key hit since the previous tick wins.
void ReadDirection(const DirectionKeys& keys, Figure& figure) {
    using vemtrax::KeyHit;
    if (KeyHit(keys.up)) figure = Figure{figure.x, figure.y, 0, -1};
    if (KeyHit(keys.down)) figure = Figure{figure.x, figure.y, 0, 1};
    if (KeyHit(keys.left)) figure = Figure{figure.x, figure.y, -1, 0};
    if (KeyHit(keys.right)) figure = Figure{figure.x, figure.y, 1, 0};
}

// Busy-waits until the tick has lasted a whole period; time beyond it is dropped.
void Pace(float& accumulated) {
    while (accumulated < kTickPeriod) accumulated += vemtrax::ElapsedTime();
    accumulated = 0.0f;
}

bool SomeoneOutOfLives(int players) {
    const GameState& game = Game();
    for (int i = 0; i < players; ++i) {
        if (game.lives[i] <= 0) return true;
    }
    return false;
}

// One game of one or two players; returns when it is over or abandoned.
void Play(int players) {
    using namespace vemtrax;
    GameState& game = Game();
    float accumulated = 0.0f;
    SetClearColor(0, 117, 0);
    game.level = 1;
    for (int i = 0; i < players; ++i) {
        game.lives[i] = kStartLives;
        game.score[i] = 0;
    }
    game.mode = players;
    while (!SomeoneOutOfLives(players)) {
        StartBoard(players);
        for (;;) {
            UpdateFrame();  // a close request does not end play: Escape does
            if (KeyHit(VK_ESCAPE)) {
                SetClearColor(0, 0, 0);
                return;
            }
            if (players == 2) {
                ReadDirection(kArrowKeys, game.figures[1]);
                ReadDirection(kLetterKeys, game.figures[0]);
            } else {
                ReadDirection(kArrowKeys, game.figures[0]);
            }
            for (int i = 0; i < players; ++i) StepFigure(i);
            if (game.hits == game.targets) {
                game.level += 1;
                // Two players: one figure may clear the board in the tick the other loses its
                // last life. The level counts as cleared, and the game is over all the same, so
                // the scores still reach the table.
                if (SomeoneOutOfLives(players)) EnterHighscores(players);
                break;
            }
            if (SomeoneOutOfLives(players)) {
                EnterHighscores(players);
                break;
            }
            ClearScreen();
            DrawBoard();
            for (int i = 0; i < players; ++i) DrawFigure(i);
            DrawHud(players);
            EndFrame();
            Pace(accumulated);
        }
    }
    SetClearColor(0, 0, 0);
}

}  // namespace

void PlaySinglePlayer() {
    Play(1);
}

void PlayTwoPlayers() {
    Play(2);
}

}  // namespace vantorix
