// A small 3D scene: textured spheres and cubes lit by a light that circles them, a glass ball, a
// house loaded from house.x, a sky, and a camera flown with the arrow keys (left and right turn,
// up and down move; Escape quits). The two textures are written next to the program on its first
// run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/core/clock.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "examples/common/bitmap_file.h"

namespace vemtrax {

namespace {

// Writes a 24-bit BMP of size × size pixels coloured by `colour(x, y)` (y = 0 the top row), unless
// it exists.
template <typename F>
void WriteTexture(const char* path, int size, F colour) {
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        return;
    }
    examples::WriteBitmap24(path, size, [&](int x, int y) { return colour(x, size - 1 - y); });
}

void WriteTextures() {
    WriteTexture("checker.bmp", 64, [](int x, int y) -> std::uint32_t {
        return ((x / 8 + y / 8) % 2) != 0 ? 0xF0C060u : 0x405080u;
    });
    // A sky from deep blue at the top to pale at the horizon, with a few stars.
    WriteTexture("sky.bmp", 128, [](int x, int y) -> std::uint32_t {
        if ((x * 37 + y * 91) % 211 == 0 && y < 50) return 0xFFFFFF;
        const int t = y * 255 / 127;
        const auto r = static_cast<std::uint32_t>(20 + t * 150 / 255);
        const auto g = static_cast<std::uint32_t>(30 + t * 170 / 255);
        const auto b = static_cast<std::uint32_t>(90 + t * 150 / 255);
        return r << 16 | g << 8 | b;
    });
}

}  // namespace

void GameMain() {
    SetGraphicMode(640, 480, 32, 2, 0);
    SetWindowTitle("Vemtrax 3D scene");
    WriteTextures();
    Setup3DView();

    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 2.5f, -9);
    PointObjectAt(camera, 0, 0, 0);
    SetViewDistance(0.5f, 500);
    SetSky("sky.bmp", 24);
    SetAmbientLight(60, 60, 70);
    SetRenderStateCached(29, 1);  // specular highlights

    std::vector<int> objects;
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * 1.5707964f;
        const int sphere = CreateSphere(24, 0);
        SetObjectPosition(sphere, 3.5f * std::cos(a), 0, 3.5f * std::sin(a));
        SetObjectTexture(sphere, "checker.bmp", 0, 0);
        SetObjectShininess(sphere, 20);
        objects.push_back(sphere);
        const int cube = CreateCube(0);
        ScaleObject(cube, 1.2f, 1.2f, 1.2f);
        SetObjectPosition(cube, 3.5f * std::cos(a + 0.785f), -0.4f, 3.5f * std::sin(a + 0.785f));
        SetObjectTexture(cube, "checker.bmp", 0, 0);
        objects.push_back(cube);
    }
    const int floor = CreateCube(0);
    ScaleObject(floor, 14, 0.2f, 14);
    SetObjectPosition(floor, 0, -1.2f, 0);
    SetObjectColor(floor, 0.5f, 0.55f, 0.5f);
    objects.push_back(floor);

    // A .X model at the back: its walls use checker.bmp, found beside the model.
    const int house = LoadModel("house.x", 0);
    ScaleObject(house, 1.5f, 1.5f, 1.5f);
    SetObjectPosition(house, -2.2f, -1.1f, 6.6f);
    TurnObject(house, 0, 30, 0);
    objects.push_back(house);

    const int glass = CreateSphere(24, 0);
    ScaleObject(glass, 1.4f, 1.4f, 1.4f);
    SetObjectColor(glass, 0.3f, 0.8f, 1.0f);
    SetObjectAlpha(glass, 0.45f);
    SetObjectShininess(glass, 40);
    objects.push_back(glass);

    const int lamp = CreateLight(kPointLight);
    SetLightColor(lamp, 255, 230, 180);
    SetLightRange(lamp, 40);
    const int sun = CreateDirectionalLight();
    SetLightColor(sun, 90, 90, 120);
    SetObjectPosition(sun, 0.4f, -1, 0.6f);
    const int marker = CreateSphere(8, 0);
    ScaleObject(marker, 0.15f, 0.15f, 0.15f);
    SetObjectColor(marker, 1, 1, 0.6f);
    objects.push_back(marker);

    float angle = 0;
    while (UpdateFrame() != 0 && KeyDown(VK_ESCAPE) == 0) {
        const float dt = std::fmin(ElapsedTime(), 0.1f);
        angle += dt * 0.8f;
        const float lx = 5 * std::cos(angle), lz = 5 * std::sin(angle);
        SetObjectPosition(lamp, lx, 1.5f, lz);
        SetObjectPosition(marker, lx, 1.5f, lz);
        TurnObjectWorld(glass, 0, dt * 30, 0);
        if (KeyDown(VK_LEFT) != 0) TurnObjectWorld(camera, 0, -dt * 60, 0);
        if (KeyDown(VK_RIGHT) != 0) TurnObjectWorld(camera, 0, dt * 60, 0);
        if (KeyDown(VK_UP) != 0) MoveObjectRelative(camera, 0, 0, dt * 4);
        if (KeyDown(VK_DOWN) != 0) MoveObjectRelative(camera, 0, 0, -dt * 4);

        ClearScreen();
        UpdateScene3D();
        DrawSky();
        for (int object : objects) DrawObject(object, 0);
        DrawLine3D(0, -1, 0, lx, 1.5f, lz);
        DrawAlphaObjects();
        EndFrame();
        Wait(10);
    }
}

}  // namespace vemtrax
