// Soak run: a scene that loads and frees images and fonts and draws every frame, for many frames
// on a controlled clock (33 ms a frame, however fast the machine), reporting resident memory and
// the handle tables' sizes at the start, after 1 000 frames and at the end. Goal: no growth after
// the first thousand frames. It asserts nothing; `make soak` runs it.
//
//   soak [frames]      default 100000
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/shell.h"
#include "platform/clock/clock.h"
#include "tests/support/image_files.h"

namespace {

using namespace vemtrax;

long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report(const char* when, long frame) {
    std::printf("%-14s frame %6ld  resident %7ld KiB  image slots %d  font slots %d\n", when, frame,
                ResidentKiB(), GetImageTable()->slots.Count(), GetFontTable()->slots.Count());
    std::fflush(stdout);
}

std::vector<std::uint32_t> Picture(int side, std::uint32_t seed) {
    std::vector<std::uint32_t> argb;
    for (int i = 0; i < side * side; ++i) argb.push_back(0xFF000000u | (seed * 2654435761u + i));
    return argb;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 100000;
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource useClock(&clock);
    if (SetGraphicMode(640, 480, 32, 2, 0) != 1) {
        std::fprintf(stderr, "no graphics mode\n");
        return 1;
    }
    // The pictures: a sheet on disk, a PNG and a BMP in memory.
    test_support::WriteFile("soak_sheet.bmp", test_support::Bmp24(64, 32, Picture(64 * 32, 1)));
    const test_support::Bytes png = test_support::Png(32, 32, Picture(32, 2));
    const test_support::Bytes bmp = test_support::Bmp24(24, 24, Picture(24, 3));
    const char* faces[] = {"Courier", "Arial", "Times New Roman"};

    Report("start", 0);
    for (long frame = 1; frame <= frames; ++frame) {
        clock.AdvanceMilliseconds(33);
        if (UpdateFrame() == 0) break;
        ClearScreen();
        const int sheet = LoadTileSheet("soak_sheet.bmp", 16, 16, 0, 8);
        const int fromPng = LoadImageMemory(png.data(), static_cast<std::uint32_t>(png.size()));
        const int fromBmp = LoadImageMemory(bmp.data(), static_cast<std::uint32_t>(bmp.size()));
        for (int i = 0; i < 8; ++i) DrawImage(sheet, 16 * i, 0, i);
        DrawImage(fromPng, 200, 100, 0);
        DrawImage(fromBmp, 300, 100, 0);
        // A font made and dropped every frame, the engine's font 1 kept.
        const int font = LoadFont(faces[frame % 3], 10 + static_cast<int>(frame % 12), 0, 0, 0);
        SetFont(font);
        SetDrawColor(255, 255, 0, 255);
        DrawString(10, 200, "SOAK FRAME", false, false);
        SetFont(1);
        DrawString(10, 240, IntToString(static_cast<int>(frame)), false, false);
        DrawRect(5, 300, static_cast<int>(frame % 600), 20, true);
        EndFrame();
        FreeFont(font);
        FreeImage(fromBmp);
        FreeImage(fromPng);
        FreeImage(sheet);
        if (frame == 1000) Report("after 1000", frame);
        if (frame % 10000 == 0 && frame != frames) Report("", frame);
    }
    Report("end", frames);
    ShutdownDevice();
    return 0;
}
