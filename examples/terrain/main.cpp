// A heightmap terrain flown over by a camera that follows the ground (Left and Right turn, Up and
// Down climb and sink, Escape quits), past houses loaded from a .X model and standing on the
// ground. The height bitmap, the light map and the textures are made at start-up next to the
// program. The hills repeat every 256 samples, the light map's size, so that the shading lies on
// the hills that cast it.
#include <algorithm>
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

constexpr float kTwoPi = 6.2831853f;
constexpr float kCellScale = 200;  // the terrain spans ±200 in x and z
constexpr float kHeightScale = 0.16f;

// Rolling hills, 0..1, repeating every 256 samples in both directions.
float Hills(float i, float j) {
    const float a = kTwoPi / 256;
    const float h = 0.5f + 0.22f * std::sin(a * i) * std::cos(a * j) +
                    0.15f * std::sin(2 * a * (i + j) + 1) + 0.08f * std::cos(3 * a * i - 1) +
                    0.05f * std::sin(5 * a * j + 2 * a * i);
    return std::clamp(h, 0.0f, 1.0f);
}

std::uint32_t Grey(int v) {
    const auto g = static_cast<std::uint32_t>(std::clamp(v, 0, 255));
    return g << 16 | g << 8 | g;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const float ca = static_cast<float>(a >> s & 0xFF), cb = static_cast<float>(b >> s & 0xFF);
        out |= static_cast<std::uint32_t>(ca + (cb - ca) * std::clamp(t, 0.0f, 1.0f)) << s;
    }
    return out;
}

void WriteFiles() {
    // Heights in the blue byte, where the terrain reads them.
    examples::WriteBitmap24("terrain_height.bmp", 512, [](int i, int j) {
        return static_cast<std::uint32_t>(255 *
                                          Hills(static_cast<float>(i), static_cast<float>(j)));
    });
    // Light from the upper left: the slope facing it bright, the slope away from it dark.
    examples::WriteBitmap24("terrain_light.bmp", 256, [](int i, int j) {
        const float fi = static_cast<float>(i), fj = static_cast<float>(j);
        const float dx = (Hills(fi + 1, fj) - Hills(fi - 1, fj)) * 255 * kHeightScale;
        const float dz = (Hills(fi, fj + 1) - Hills(fi, fj - 1)) * 255 * kHeightScale;
        const float cell = 2 * kCellScale / 256;  // two cells between the samples compared
        float nx = -dx, ny = cell, nz = -dz;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= len, ny /= len, nz /= len;
        const float lit = std::max(0.0f, -0.62f * nx + 0.48f * ny + 0.62f * nz);
        return Grey(static_cast<int>(255 * (0.2f + 0.8f * lit)));
    });
    // The base texture colours by height: meadow, then earth, then rock and snow. Its row y
    // (lowest first) shows sample row 2·y, column x sample column 2·x.
    examples::WriteBitmap24("terrain_base.bmp", 256, [](int x, int y) {
        const float h = Hills(2.0f * static_cast<float>(x), 2.0f * static_cast<float>(y));
        if (h < 0.45f) return Mix(0x3C7A2E, 0x6E9A3A, h / 0.45f);
        if (h < 0.65f) return Mix(0x6E9A3A, 0x8A7350, (h - 0.45f) / 0.2f);
        if (h < 0.8f) return Mix(0x8A7350, 0x9A9A9A, (h - 0.65f) / 0.15f);
        return Mix(0x9A9A9A, 0xF4F4F8, (h - 0.8f) / 0.2f);
    });
    // The house model's walls.
    examples::WriteBitmap24("checker.bmp", 64, [](int x, int y) -> std::uint32_t {
        return ((x / 8 + y / 8) % 2) != 0 ? 0xF0C060u : 0x405080u;
    });
    examples::WriteBitmap24("terrain_detail.bmp", 64, [](int x, int y) {
        // Unsigned: the products pass INT_MAX (the same bits as before, without the overflow).
        const std::uint32_t n = (static_cast<std::uint32_t>(x) * 73856093u ^
                                 static_cast<std::uint32_t>(y) * 19349663u) %
                                60u;
        return Grey(195 + static_cast<int>(n));
    });
}

}  // namespace

void GameMain() {
    SetGraphicMode(640, 480, 32, 2, 0);
    SetWindowTitle("Vemtrax terrain");
    WriteFiles();
    Setup3DView();
    SetViewDistance(0.5f, 800);
    SetClearColor(150, 190, 235);

    const int terrain =
        CreateTerrain("terrain_height.bmp", "terrain_light.bmp", kCellScale, kHeightScale);
    SetTerrainTextures(terrain, "terrain_base.bmp", "terrain_detail.bmp");
    const int camera = CreateCamera();
    SetAmbientLight(110, 110, 110);
    const int sun = CreateDirectionalLight();
    SetLightColor(sun, 255, 245, 225);
    SetObjectPosition(sun, 0.62f, -0.48f, -0.62f);  // from the upper left, as the light map

    // Houses over the whole terrain, one in each square of 100 × 100, the first in view at the
    // start; each is sunk a little so no corner floats on a slope.
    std::vector<int> houses;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float hx =
                -150.0f + 100.0f * static_cast<float>(i) + 12.0f * static_cast<float>(j % 2);
            const float hz =
                -175.0f + 100.0f * static_cast<float>(j) + 9.0f * static_cast<float>(i % 3);
            const int house = LoadModel("house.x", 0);
            ScaleObject(house, 4, 4, 4);
            TurnObject(house, 0, static_cast<float>(37 * (i * 4 + j) % 90), 0);
            SetObjectPosition(house, hx, GetTerrainHeight(terrain, hx, hz) - 0.6f, hz);
            houses.push_back(house);
        }
    }
    const int first = LoadModel("house.x", 0);
    ScaleObject(first, 4, 4, 4);
    TurnObject(first, 0, 25, 0);
    SetObjectPosition(first, -30, GetTerrainHeight(terrain, -30, -78) - 0.6f, -78);
    houses.push_back(first);

    float x = -40, z = -110, heading = 0.3f, clearance = 18;
    float y = GetTerrainHeight(terrain, x, z) + clearance;
    while (UpdateFrame() != 0 && KeyDown(VK_ESCAPE) == 0) {
        const float dt = std::fmin(ElapsedTime(), 0.1f);
        // Without keys the camera wanders, turning back towards the middle near the edges.
        float turn = 0.1f;
        if (x * x + z * z > 140 * 140) {
            const float away = std::remainder(std::atan2(-x, -z) - heading, kTwoPi);
            turn = away > 0 ? 0.6f : -0.6f;
        }
        if (KeyDown(VK_LEFT) != 0) turn = -1.2f;
        if (KeyDown(VK_RIGHT) != 0) turn = 1.2f;
        if (KeyDown(VK_UP) != 0) clearance = std::fmin(clearance + dt * 12, 80);
        if (KeyDown(VK_DOWN) != 0) clearance = std::fmax(clearance - dt * 12, 2);
        heading += turn * dt;
        const float dx = std::sin(heading), dz = std::cos(heading);
        x += dx * dt * 18;
        z += dz * dt * 18;
        // Past an edge the flight goes on from the opposite one, as the heights wrap.
        if (x > kCellScale) x -= 2 * kCellScale;
        if (x < -kCellScale) x += 2 * kCellScale;
        if (z > kCellScale) z -= 2 * kCellScale;
        if (z < -kCellScale) z += 2 * kCellScale;
        // Climb early for the hills ahead; never below the ground under the camera.
        const float ground = GetTerrainHeight(terrain, x, z);
        const float ahead = std::fmax(GetTerrainHeight(terrain, x + dx * 8, z + dz * 8),
                                      GetTerrainHeight(terrain, x + dx * 16, z + dz * 16));
        y += (std::fmax(ground, ahead) + clearance - y) * std::fmin(1.0f, dt * 2);
        y = std::fmax(y, ground + 1.5f);
        SetObjectPosition(camera, x, y, z);
        PointObjectAt(camera, x + dx * 40, y - 14, z + dz * 40);

        ClearScreen();
        UpdateScene3D();
        DrawTerrain(terrain);
        for (int house : houses) DrawObject(house, 0);
        DrawAlphaObjects();
        EndFrame();
        Wait(10);
    }
    for (int house : houses) FreeObject(house);
    DeleteTerrain(terrain);
}

}  // namespace vemtrax
