// The engine's conveniences in one window: drag its border and the picture is scaled between
// black bars (Space switches to a screen that follows the window, then to a fixed window); a
// sprite turns and flips through DrawImageEx; presents wait for the display's refresh and frames
// are capped at 60 a second; a looping tone follows the master volume on Up and Down. Escape ends.
// With VEMTRAX_EXAMPLE_FRAMES=N in the environment the program ends by itself after N frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"

namespace vemtrax {

namespace {

constexpr int kWidth = 640, kHeight = 480, kSprite = 32;
constexpr const char* kPolicyNames[] = {"fixed", "letterbox", "follow"};

// An arrow pointing right with a red mark in its top-left corner, so that a flip shows.
int MakeSprite() {
    const int image = CreateImage(kSprite, kSprite, 1);
    std::vector<std::uint32_t> pixels(kSprite * kSprite, 0);
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            const bool shaft = x >= 4 && x < 20 && y >= 12 && y < 20;
            const bool head = x >= 20 && x < 30 && std::abs(y - 16) < 30 - x;
            std::uint32_t& p = pixels[static_cast<std::size_t>(y * kSprite + x)];
            if (shaft || head) p = 0xFF60C0FFu;
            if (x < 6 && y < 6) p = 0xFFFF3030u;
        }
    }
    WriteImagePixels(image, pixels.data(), 0);
    return image;
}

// One second of a 440 Hz sine, 16-bit mono, written through the engine's file writers.
int MakeTone() {
    constexpr int kRate = 22050;
    const int file = OpenFileWrite("tone.wav");
    WriteBlock("RIFF", file, 0, 4);
    WriteInt(file, 36 + kRate * 2);
    WriteBlock("WAVEfmt ", file, 0, 8);
    WriteInt(file, 16);
    for (int v : {1, 1}) WriteShort(file, v);            // PCM, one channel
    for (int v : {kRate, kRate * 2}) WriteInt(file, v);  // samples and bytes per second
    for (int v : {2, 16}) WriteShort(file, v);           // bytes per sample, bits per sample
    WriteBlock("data", file, 0, 4);
    WriteInt(file, kRate * 2);
    for (int i = 0; i < kRate; ++i)
        WriteShort(file,
                   static_cast<int>(6000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate)));
    CloseFile(file);
    return LoadSound("tone.wav");
}

}  // namespace

void GameMain() {
    // Before the mode, so that the window is made with its sizing border.
    SetWindowResizing(kWindowLetterbox);
    SetGraphicMode(kWidth, kHeight, 32, 2, 1);
    // A std::string goes wherever the engine takes its own string.
    SetWindowTitle(std::string("Vemtrax conveniences"));
    SetVSync(true);
    SetFrameRateCap(60);
    const int sprite = MakeSprite();
    const int tone = MakeTone();
    SetMasterVolume(0.5f);
    LoopSound(tone);
    StartSound(tone);

    const char* frames = std::getenv("VEMTRAX_EXAMPLE_FRAMES");
    const int lastFrame = frames != nullptr ? std::atoi(frames) : 0;
    float degrees = 0.0f, flipClock = 0.0f;
    std::uint8_t flip = 0;
    std::string notice = "Drag the window's border";
    SetClearColor(24, 28, 44);
    for (int frame = 1; UpdateFrame() != 0 && KeyDown(VK_ESCAPE) == 0; ++frame) {
        const float dt = std::min(ElapsedTime(), 0.1f);
        if (KeyHit(VK_UP) != 0) SetMasterVolume(GetMasterVolume() + 0.1f);
        if (KeyHit(VK_DOWN) != 0) SetMasterVolume(GetMasterVolume() - 0.1f);
        if (KeyHit(VK_SPACE) != 0) SetWindowResizing((GetWindowResizing() + 1) % 3);
        if (WindowResized()) {
            notice = "Window resized to " + std::to_string(GetWindowClientWidth()) + " x " +
                     std::to_string(GetWindowClientHeight());
        }
        degrees = std::fmod(degrees + 90.0f * dt, 360.0f);
        // A new mirroring every second: none, left-right, upside down, both.
        flipClock += dt;
        if (flipClock >= 1.0f) {
            flipClock -= 1.0f;
            flip = static_cast<std::uint8_t>((flip + 1) % 4);
        }

        const float w = static_cast<float>(GetScreenWidth());
        const float h = static_cast<float>(GetScreenHeight());
        ClearScreen();
        DrawImageEx(sprite, 0, w / 2, h / 2, 4.0f, 4.0f, degrees, kSprite / 2.0f, kSprite / 2.0f,
                    flip);
        SetDrawColor(255, 255, 255, 255);
        const int volume = static_cast<int>(std::lround(GetMasterVolume() * 100.0f));
        DrawString(10, 8,
                   "Volume " + std::to_string(volume) +
                       "% (Up, Down)   Window: " + kPolicyNames[GetWindowResizing()] + " (Space)",
                   false, false);
        DrawString(10, 26,
                   "Screen " + std::to_string(GetScreenWidth()) + " x " +
                       std::to_string(GetScreenHeight()) + ", " + std::to_string(GetFPS()) +
                       " frames a second",
                   false, false);
        DrawString(10, static_cast<int>(h) - 24, notice, false, false);
        EndFrame();
        if (frame == lastFrame) break;
    }
    FreeSound(tone);
    FreeImage(sprite);
}

}  // namespace vemtrax
