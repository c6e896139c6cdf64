// Plays the GIF or AVI file named on the command line (a generated GIF when none is given) into an
// image drawn in the middle of the window, with the frame number above it. Escape ends it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "engine/video/video.h"

namespace vemtrax {

namespace {

void Put16(std::vector<std::uint8_t>& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Nine-bit codes, least significant bit first, in data sub-blocks.
struct CodeWriter {
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    void Put(int code) {
        buffer |= static_cast<std::uint32_t>(code) << bits;
        for (bits += 9; bits >= 8; bits -= 8, buffer >>= 8)
            bytes.push_back(static_cast<std::uint8_t>(buffer));
    }
    void Flush(std::vector<std::uint8_t>& out) {
        if (bits > 0) bytes.push_back(static_cast<std::uint8_t>(buffer));
        for (std::size_t i = 0; i < bytes.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                       bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        out.push_back(0);
    }
};

// A 160 x 120 animated GIF of 24 frames, 80 ms each: a square circling over colour bars. Every
// pixel is a literal code, with a clear code before the codes would widen past 9 bits.
bool WriteSample(const char* path) {
    const int w = 160;
    const int h = 120;
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, w);
    Put16(gif, h);
    gif.insert(gif.end(), {0xF7, 0, 0});  // a global table of 256 entries
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t bars[8][3] = {{230, 60, 60}, {240, 170, 40}, {230, 230, 70},
                                         {80, 200, 90}, {60, 170, 230}, {120, 90, 220},
                                         {30, 30, 40},  {250, 250, 250}};
        gif.insert(gif.end(), bars[i % 8], bars[i % 8] + 3);
    }
    for (int f = 0; f < 24; ++f) {
        gif.insert(gif.end(), {0x21, 0xF9, 4, 0x04, 8, 0, 0, 0});  // 80 ms, keep
        gif.push_back(',');
        Put16(gif, 0);
        Put16(gif, 0);
        Put16(gif, w);
        Put16(gif, h);
        gif.push_back(0);
        gif.push_back(8);
        const double angle = f * 2.0 * 3.14159265358979 / 24.0;
        const int cx = 80 + static_cast<int>(50.0 * std::cos(angle));
        const int cy = 60 + static_cast<int>(35.0 * std::sin(angle));
        CodeWriter codes;
        int run = 0;
        codes.Put(256);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool square = x >= cx - 12 && x < cx + 12 && y >= cy - 12 && y < cy + 12;
                codes.Put(square ? 7 : x * 6 / w);
                if (++run == 254) {
                    codes.Put(256);
                    run = 0;
                }
            }
        }
        codes.Put(257);
        codes.Flush(gif);
    }
    gif.push_back(';');
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(gif.data(), 1, gif.size(), file) == gif.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

void GameMain() {
    DXString path = GetAppCommandLine();
    if (path.Length() == 0) {
        path = "player_sample.gif";
        WriteSample(path.CStr());
    }
    SetGraphicMode(640, 480, 32, 2, 0);
    const int animation = OpenAnimation(path, false);
    SetClearColor(20, 24, 32);
    while (UpdateFrame() != 0 && KeyHit(VK_ESCAPE) == 0) {
        ClearScreen();
        SetDrawColor(255, 255, 255, 255);
        if (animation == 0) {
            DrawString(320, 240, "Cannot play this file (Escape ends)", true, true);
        } else {
            UpdateAnimation(animation);
            const int x = (static_cast<int>(GetScreenWidth()) - ImageWidth(animation)) / 2;
            const int y = (static_cast<int>(GetScreenHeight()) - ImageHeight(animation)) / 2;
            DrawImageFlipped(animation, x, y);
            const std::string label = "Frame " + std::to_string(AnimationFrame(animation));
            DrawString(x, y - 20, label.c_str(), false, false);
        }
        EndFrame();
        Wait(10);
    }
    if (animation != 0) CloseAnimation(animation);
}

}  // namespace vemtrax
