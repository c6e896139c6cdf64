// The template game: the arrow keys move the green square, a coin scores a point and a beep, the
// red enemy takes the score away; Escape ends. Copy this folder to start a game of your own.
// With VEMTRAX_TEMPLATE_FRAMES=N in the environment the game ends by itself after N frames.
#include <algorithm>
#include <cstdlib>

#include "engine/core/core.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"

namespace vemtrax {

namespace {

constexpr int kWidth = 640, kHeight = 480, kSize = 24;

// A 0.1 s beep written as an 8-bit mono WAV through the engine's little-endian file writers.
int MakeBeep() {
    const int file = OpenFileWrite("beep.wav");
    WriteBlock("RIFF", file, 0, 4);
    WriteInt(file, 36 + 800);
    WriteBlock("WAVEfmt ", file, 0, 8);
    WriteInt(file, 16);
    for (int v : {1, 1}) WriteShort(file, v);      // PCM, one channel
    for (int v : {8000, 8000}) WriteInt(file, v);  // samples and bytes per second
    for (int v : {1, 8}) WriteShort(file, v);      // bytes per sample, bits per sample
    WriteBlock("data", file, 0, 4);
    WriteInt(file, 800);
    for (int i = 0; i < 800; ++i) WriteByte(file, i / 8 % 2 != 0 ? 160 : 96);
    CloseFile(file);
    return LoadSound("beep.wav");
}

}  // namespace

void GameMain() {
    SetGraphicMode(kWidth, kHeight, 32, 2, 0);  // windowed
    SetWindowTitle("Vemtrax template");
    const int beep = MakeBeep();
    const char* frames = std::getenv("VEMTRAX_TEMPLATE_FRAMES");
    const int lastFrame = frames != nullptr ? std::atoi(frames) : 0;

    float x = 300, y = 300, enemyX = 40, enemyY = 40, enemyDx = 150, enemyDy = 110;
    int coinX = RandomRange(0, kWidth - kSize), coinY = RandomRange(30, kHeight - kSize);
    int score = 0;
    SetClearColor(20, 24, 40);
    for (int frame = 1; UpdateFrame() != 0 && KeyDown(VK_ESCAPE) == 0; ++frame) {
        const float dt = std::min(ElapsedTime(), 0.1f), step = 250 * dt;
        x = std::clamp(x + step * (KeyDown(VK_RIGHT) - KeyDown(VK_LEFT)), 0.0f,
                       kWidth - kSize * 1.0f);
        y = std::clamp(y + step * (KeyDown(VK_DOWN) - KeyDown(VK_UP)), 0.0f,
                       kHeight - kSize * 1.0f);
        enemyX += enemyDx * dt;
        enemyY += enemyDy * dt;
        // At an edge the enemy turns back towards the middle.
        if (enemyX < 0 || enemyX > kWidth - kSize) enemyDx = enemyX < 0 ? 150.0f : -150.0f;
        if (enemyY < 0 || enemyY > kHeight - kSize) enemyDy = enemyY < 0 ? 110.0f : -110.0f;

        const int px = static_cast<int>(x), py = static_cast<int>(y);
        if (RectsOverlap(px, py, kSize, kSize, coinX, coinY, kSize, kSize)) {
            ++score;
            StartSound(beep);
            coinX = RandomRange(0, kWidth - kSize);
            coinY = RandomRange(30, kHeight - kSize);
        }
        if (RectsOverlap(px, py, kSize, kSize, static_cast<int>(enemyX), static_cast<int>(enemyY),
                         kSize, kSize))
            score = 0;

        ClearScreen();
        SetDrawColor(250, 210, 40, 255);
        DrawEllipse(coinX, coinY, kSize, kSize, true);
        SetDrawColor(220, 40, 40, 255);
        DrawRect(static_cast<int>(enemyX), static_cast<int>(enemyY), kSize, kSize, true);
        SetDrawColor(60, 220, 90, 255);
        DrawRect(px, py, kSize, kSize, true);
        SetDrawColor(255, 255, 255, 255);
        DrawString(10, 6, Concat("Score: ", IntToString(score)), false, false);
        EndFrame();
        if (frame == lastFrame) break;
        Wait(10);
    }
    FreeSound(beep);
}

}  // namespace vemtrax
