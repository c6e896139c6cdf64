// Soak run: a scene that loads and frees images, fonts, sounds and 3D objects and draws every
// frame, for many frames on a controlled clock (33 ms a frame, however fast the machine),
// reporting resident memory, the C heap and the handle tables' sizes at the start, after 1 000
// frames, every 2 000 up to 20 000, every 10 000 after and at the end. Goal: no growth after the
// first thousand frames. It asserts nothing; `make soak` runs it.
//
//   soak [frames]      default 100000
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/app.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"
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

// Resident memory against what the C heap holds: in use by the program, and kept by the
// allocator (in use plus free, in its arenas and in mmapped blocks).
void Report(const char* when, long frame) {
    const struct mallinfo2 heap = mallinfo2();
    std::printf(
        "%-10s frame %6ld  resident %7ld KiB  heap in use %7zu KiB  held %7zu KiB  "
        "image slots %d  font slots %d\n",
        when, frame, ResidentKiB(), (heap.uordblks + heap.hblkhd) / 1024,
        (heap.arena + heap.hblkhd) / 1024, GetImageTable()->slots.Count(),
        GetFontTable()->slots.Count());
    std::fflush(stdout);
}

// A quarter second of a 16-bit mono tone at 22050 Hz as a WAV file.
void WriteWav(const char* path) {
    test_support::Bytes pcm;
    for (int i = 0; i < 5512; ++i)
        test_support::Put16(pcm, static_cast<std::uint32_t>((i * 600) % 16000));
    test_support::Bytes wav = {'R', 'I', 'F', 'F'};
    test_support::Put32(wav, static_cast<std::uint32_t>(36 + pcm.size()));
    for (char c : std::string_view("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
    for (std::uint32_t v : {16u, 0x00010001u, 22050u, 44100u, 0x00100002u})
        test_support::Put32(wav, v);
    for (char c : std::string_view("data")) wav.push_back(static_cast<std::uint8_t>(c));
    test_support::Put32(wav, static_cast<std::uint32_t>(pcm.size()));
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    test_support::WriteFile(path, wav);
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
    RegisterEngineModules();  // 3D and sound, as a game has them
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
    WriteWav("soak.wav");
    Setup3DView();
    const int camera = CreateCamera();
    (void)camera;
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0, 0, 1);

    Report("start", 0);
    for (long frame = 1; frame <= frames; ++frame) {
        clock.AdvanceMilliseconds(33);
        if (UpdateFrame() == 0) break;
        ClearScreen();
        // A sphere and a textured cube made, drawn and freed; a sound loaded, started and freed.
        UpdateScene3D();
        const int sphere = CreateSphere(8 + static_cast<int>(frame % 16), 0);
        SetObjectPosition(sphere, -1, 0, 5);
        const int cube = CreateCube(0);
        SetObjectPosition(cube, 1, 0, 5);
        SetObjectTexture(cube, "soak_sheet.bmp", 0, 0);
        DrawObject(sphere, 0);
        DrawObject(cube, 0);
        const int sound = LoadSound("soak.wav");
        StartSound(sound);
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
        FreeSound(sound);
        FreeObject(cube);
        FreeObject(sphere);
        FreeFont(font);
        FreeImage(fromBmp);
        FreeImage(fromPng);
        FreeImage(sheet);
        // Closer reports through the warm-up, then every 10 000 frames.
        const long every = frame <= 20000 ? 2000 : 10000;
        if (frame == 1000) Report("after 1000", frame);
        if (frame % every == 0 && frame != frames) Report("", frame);
    }
    Report("end", frames);
    ShutdownDevice();
    return 0;
}
