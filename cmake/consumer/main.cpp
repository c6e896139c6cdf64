// A game outside the engine's tree that touches every subsystem through the installed headers:
// a sprite and text, the keyboard, a sound from a WAV it writes, a cube drawn into a render image,
// a file written and read back, a GIF animation it writes, and a network session hosted on
// 127.0.0.1 only. A check that fails ends the program through RuntimeError, with exit code 1.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/3d/3d.h"
#include "engine/core/core.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/net/net.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"
#include "engine/video/video.h"

namespace vemtrax {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) RuntimeError("Consumer check failed", what);
}

void WriteTag(int file, const char* tag) {
    WriteBlock(tag, file, 0, 4);
}

// A 0.1 s 8-bit mono tone, 8000 samples a second.
void WriteWav(const char* path) {
    constexpr int kSamples = 800;
    const int file = OpenFileWrite(path);
    WriteTag(file, "RIFF");
    WriteInt(file, 36 + kSamples);
    WriteTag(file, "WAVE");
    WriteTag(file, "fmt ");
    WriteInt(file, 16);
    WriteShort(file, 1);  // PCM
    WriteShort(file, 1);  // mono
    WriteInt(file, 8000);
    WriteInt(file, 8000);
    WriteShort(file, 1);
    WriteShort(file, 8);
    WriteTag(file, "data");
    WriteInt(file, kSamples);
    for (int i = 0; i < kSamples; ++i) WriteByte(file, (i / 10) % 2 != 0 ? 160 : 96);
    CloseFile(file);
}

// Two 4 x 4 frames (red, then blue). Each pixel's code follows a clear code, so the codes stay
// three bits wide and need no dictionary.
void WriteGif(const char* path) {
    const int file = OpenFileWrite(path);
    WriteBlock("GIF89a", file, 0, 6);
    WriteShort(file, 4);
    WriteShort(file, 4);
    const std::uint8_t screen[] = {0xF1, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    WriteBlock(screen, file, 0, sizeof screen);  // 4-colour table: black, red, blue, white
    for (int colour : {1, 2}) {
        const std::uint8_t control[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};  // 0.1 s
        WriteBlock(control, file, 0, sizeof control);
        const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2};
        WriteBlock(descriptor, file, 0, sizeof descriptor);
        std::vector<int> codes;
        for (int i = 0; i < 16; ++i) codes.insert(codes.end(), {4, colour});
        codes.push_back(5);
        std::vector<std::uint8_t> bytes((codes.size() * 3 + 7) / 8, 0);
        for (std::size_t i = 0; i < codes.size(); ++i)
            for (int b = 0; b < 3; ++b)
                if ((codes[i] >> b & 1) != 0) bytes[(i * 3 + b) / 8] |= 1 << ((i * 3 + b) % 8);
        WriteByte(file, static_cast<int>(bytes.size()));
        WriteBlock(bytes.data(), file, 0, static_cast<int>(bytes.size()));
        WriteByte(file, 0);
    }
    WriteByte(file, 0x3B);
    CloseFile(file);
}

bool LogMentions(const char* word) {
    const int file = OpenFileRead("debug.log");
    bool found = false;
    while (file != 0 && !EndOfFile(file))
        found = found || ReadLine(file).View().find(word) != std::string_view::npos;
    CloseFile(file);
    return found;
}

}  // namespace

void GameMain() {
    // Networking never leaves this machine.
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.0.1", 1);

    SetGraphicMode(320, 240, 32, 2, 0);
    Setup3DView();  // once, after the mode: the cube below is drawn in 3D
    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 0, -3);
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0, 0, 1);
    const int cube = CreateCube(0);
    SetObjectColor(cube, 1, 1, 0);
    const int view = CreateRenderImage(64, 64);
    Check(view != 0, "CreateRenderImage");

    const std::vector<std::uint32_t> red(8 * 8, 0xFFFF0000u);
    const int sprite = CreateImage(8, 8, 1);
    WriteImagePixels(sprite, red.data(), 0);

    WriteWav("beep.wav");
    const int beep = LoadSound("beep.wav");
    // A sound whose file did not load still has a handle, but never plays.
    Check(StartSound(beep) == beep && SoundPlaying(beep), "sound from the WAV");

    const int table = OpenFileWrite("table.dat");
    WriteInt(table, 1234567);
    WriteString(table, "Vemtrax");
    WriteFloat(table, 2.5f);
    CloseFile(table);
    const int back = OpenFileRead("table.dat");
    Check(ReadInt(back) == 1234567 && ReadString(back).Equals("Vemtrax") && ReadFloat(back) == 2.5f,
          "file read back");
    CloseFile(back);

    WriteGif("anim.gif");
    const int anim = OpenAnimation("anim.gif", true);
    Check(anim != 0 && ImageWidth(anim) == 4, "GIF animation");

    NetSetPort(static_cast<DWORD>(30000 + getpid() % 20000));
    Check(NetHost("host", "consumer", 4) == 1, "hosting on 127.0.0.1");
    NetAddText("hello");
    NetAddVector(D3DXVECTOR3(1, 2, 3));
    Check(std::isnan(NetGetVector(0, 0).x), "no vector from an empty slot");

    for (int n = 0; n < 5 && UpdateFrame() != 0; ++n) {
        Check(KeyDown(VK_ESCAPE) == 0 && KeyHit(VK_SPACE) == 0, "no key held");
        SetRenderImage(view);
        SetClearColor(0, 0, 64);
        ClearScreen();
        UpdateScene3D();
        DrawObject(cube, 0);
        SetRenderImage(SCREEN_IMAGE);

        SetClearColor(0, 117, 0);
        ClearScreen();
        DrawImage(view, 200, 20, 0);
        DrawImage(sprite, 100, 100, 0);
        UpdateAnimation(anim);
        DrawImage(anim, 10, 200, 0);
        SetDrawColor(255, 255, 255, 255);
        DrawString(10, 40, "Vemtrax", false, false);
        Check(TextWidth("Vemtrax") > 0, "text width");
        Check(ReadPixel(104, 104, SCREEN_IMAGE) == 0xFFFF0000u, "sprite on the screen");
        // The lit yellow cube fills the middle of the render image, drawn on the screen.
        const std::uint32_t middle = ReadPixel(32, 32, view);
        Check((middle & 0xFFu) == 0 && (middle >> 16 & 0xFFu) > 0x80, "cube in the render image");
        Check(ReadPixel(232, 52, SCREEN_IMAGE) == middle, "render image on the screen");
        const std::uint32_t frame = ReadPixel(11, 201, SCREEN_IMAGE);
        Check(frame == 0xFFFF0000u || frame == 0xFF0000FFu, "GIF frame on the screen");
        NetUpdate();
        EndFrame();
    }
    NetClose();
    Check(!LogMentions("NetHost"), "hosting on 127.0.0.1");

    CloseAnimation(anim);
    FreeSound(beep);
    FreeImage(sprite);
    FreeImage(view);
    FreeObject(cube);
    FreeObject(light);
    FreeObject(camera);
}

}  // namespace vemtrax
