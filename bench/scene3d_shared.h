// The two 3D scenes the engine and Irrlicht draw side by side, described once so that both
// programs draw the same thing: where the spheres stand and how the camera orbits them, the
// lights, and the terrain flight (heights, houses, the camera's path). A 640 × 480 window; the
// camera moves by frame number, not by time, so every program sees the same frames.
//
//   <program> spheres <N> <seconds> <warm-up seconds>
//   <program> terrain <seconds> <warm-up seconds>
//
// Each program prints "fps <frames per second>" (0 when it cannot run) and may print more lines.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench3d {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kFovY = 0.7853982f;  // 45°
constexpr int kSphereSegments = 8;
constexpr float kSpacing = 3.0f;  // between sphere centres

struct Vec {
    float x, y, z;
};

struct Options {
    bool terrain = false;
    int count = 0;
    double seconds = 2.0;
    double warmup = 0.5;
};

inline bool ParseOptions(const std::vector<std::string>& args, Options* o) {
    if (args.empty()) return false;
    std::size_t i = 1;
    if (args[0] == "spheres") {
        if (args.size() < 2) return false;
        o->count = std::atoi(args[1].c_str());
        if (o->count <= 0 || o->count > 100000) return false;
        i = 2;
    } else if (args[0] == "terrain") {
        o->terrain = true;
    } else {
        return false;
    }
    if (i < args.size()) o->seconds = std::atof(args[i].c_str());
    if (i + 1 < args.size()) o->warmup = std::atof(args[i + 1].c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Spheres: a cube of side ceil(cbrt(N)) filled row by row, centred on the origin; one sphere in
// ten half transparent.

inline int GridSide(int count) {
    int side = 1;
    while (side * side * side < count) ++side;
    return side;
}

inline Vec SpherePosition(int i, int count) {
    const int n = GridSide(count);
    const float half = static_cast<float>(n - 1) * kSpacing / 2;
    return {static_cast<float>(i % n) * kSpacing - half,
            static_cast<float>(i / n % n) * kSpacing - half,
            static_cast<float>(i / (n * n)) * kSpacing - half};
}

// About one in ten, spread through the cube (every tenth sphere would fill one face of it).
inline bool SphereTransparent(int i, int count) {
    const int n = GridSide(count);
    return (i + i / n + i / (n * n)) % 10 == 0;
}

// The camera circles the cube a little above its middle, looking past the centre to one side, so
// that about half of the spheres are outside the view at any time.
struct View {
    Vec eye, target;
};

inline View OrbitView(long frame, int count) {
    const float half = static_cast<float>(GridSide(count) - 1) * kSpacing / 2 + 1;
    const float angle = static_cast<float>(frame) * 0.01f;
    const float radius = half * 2.4f;
    const float c = std::cos(angle), s = std::sin(angle);
    View v{};
    v.eye = {radius * s, half * 0.4f, -radius * c};
    // A target beside the centre, along the orbit's direction of travel.
    const float side = half * 1.3f;
    v.target = {side * c, 0, side * s};
    return v;
}

// One directional light and two point lights (colours 0..255, ranges in world units).
constexpr Vec kSunDirection{0.3f, -1.0f, 0.5f};
constexpr Vec kPointLightPosition[2] = {{-12, 8, -12}, {14, -6, 10}};
constexpr Vec kPointLightColour[2] = {{255, 200, 150}, {120, 160, 255}};
constexpr float kPointLightRange = 60;

// ---------------------------------------------------------------------------------------------
// Files both programs load, written into the current directory: a 24-bit bitmap writer, the
// sphere texture and the terrain's pictures.

// colour(x, y) is 0xRRGGBB with y = 0 the lowest row, the order the file stores them in.
template <typename Colour>
void WriteBitmap24(const char* path, int width, int height, Colour colour) {
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const int row = (width * 3 + 3) / 4 * 4;
    b.push_back('B');
    b.push_back('M');
    put(static_cast<std::uint32_t>(54 + row * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) put(colour(x, y), 3);
        for (int p = width * 3; p < row; ++p) b.push_back(0);
    }
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

constexpr const char* kSphereTexture = "bench_sphere.bmp";

inline void WriteSphereTexture() {
    WriteBitmap24(kSphereTexture, 64, 64, [](int x, int y) -> std::uint32_t {
        return ((x / 8 + y / 8) % 2) != 0 ? 0xE0A040u : 0x3060C0u;
    });
}

// The terrain: the terrain example's rolling hills, 512 × 512 samples over ±200 world units.
constexpr float kTwoPi = 6.2831853f;
constexpr float kCellScale = 200;
constexpr float kHeightScale = 0.16f;
constexpr int kSamples = 512;
constexpr float kCell = kCellScale * 2 / kSamples;
constexpr int kHouses = 50;

inline float Hills(float i, float j) {
    const float a = kTwoPi / 256;
    const float h = 0.5f + 0.22f * std::sin(a * i) * std::cos(a * j) +
                    0.15f * std::sin(2 * a * (i + j) + 1) + 0.08f * std::cos(3 * a * i - 1) +
                    0.05f * std::sin(5 * a * j + 2 * a * i);
    return std::clamp(h, 0.0f, 1.0f);
}

// The height byte of sample (i, j), wrapping.
inline std::uint32_t HeightByte(int i, int j) {
    i &= kSamples - 1;
    j &= kSamples - 1;
    return static_cast<std::uint32_t>(255 * Hills(static_cast<float>(i), static_cast<float>(j)));
}

// The ground height at world (x, z): sample i lies at x = (i - 256) · cell, and the heights are
// bilinear between samples.
inline float GroundHeight(float x, float z) {
    const float fx = x / kCell + kSamples / 2, fz = z / kCell + kSamples / 2;
    const float ix = std::floor(fx), iz = std::floor(fz);
    const float tx = fx - ix, tz = fz - iz;
    const int i = static_cast<int>(ix), j = static_cast<int>(iz);
    auto h = [](int a, int b) { return kHeightScale * static_cast<float>(HeightByte(a, b)); };
    return ((1 - tx) * h(i, j) + tx * h(i + 1, j)) * (1 - tz) +
           tz * ((1 - tx) * h(i, j + 1) + tx * h(i + 1, j + 1));
}

inline std::uint32_t Grey(int v) {
    const auto g = static_cast<std::uint32_t>(std::clamp(v, 0, 255));
    return g << 16 | g << 8 | g;
}

inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const float ca = static_cast<float>(a >> s & 0xFF), cb = static_cast<float>(b >> s & 0xFF);
        out |= static_cast<std::uint32_t>(ca + (cb - ca) * std::clamp(t, 0.0f, 1.0f)) << s;
    }
    return out;
}

// The engine's files, as the terrain example writes them: heights in the blue byte.
inline void WriteTerrainFiles() {
    WriteBitmap24("terrain_height.bmp", kSamples, kSamples,
                  [](int i, int j) { return HeightByte(i, j); });
    WriteBitmap24("terrain_light.bmp", 256, 256, [](int i, int j) {
        const float fi = static_cast<float>(i), fj = static_cast<float>(j);
        const float dx = (Hills(fi + 1, fj) - Hills(fi - 1, fj)) * 255 * kHeightScale;
        const float dz = (Hills(fi, fj + 1) - Hills(fi, fj - 1)) * 255 * kHeightScale;
        float nx = -dx, ny = 2 * kCellScale / 256, nz = -dz;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= len, ny /= len, nz /= len;
        const float lit = std::max(0.0f, -0.62f * nx + 0.48f * ny + 0.62f * nz);
        return Grey(static_cast<int>(255 * (0.2f + 0.8f * lit)));
    });
    WriteBitmap24("terrain_base.bmp", 256, 256, [](int x, int y) {
        const float h = Hills(2.0f * static_cast<float>(x), 2.0f * static_cast<float>(y));
        if (h < 0.45f) return Mix(0x3C7A2E, 0x6E9A3A, h / 0.45f);
        if (h < 0.65f) return Mix(0x6E9A3A, 0x8A7350, (h - 0.45f) / 0.2f);
        if (h < 0.8f) return Mix(0x8A7350, 0x9A9A9A, (h - 0.65f) / 0.15f);
        return Mix(0x9A9A9A, 0xF4F4F8, (h - 0.8f) / 0.2f);
    });
    WriteBitmap24("terrain_detail.bmp", 64, 64, [](int x, int y) {
        const std::uint32_t n = (static_cast<std::uint32_t>(x) * 73856093u ^
                                 static_cast<std::uint32_t>(y) * 19349663u) %
                                60u;
        return Grey(195 + static_cast<int>(n));
    });
    WriteBitmap24("checker.bmp", 64, 64, [](int x, int y) -> std::uint32_t {
        return ((x / 8 + y / 8) % 2) != 0 ? 0xF0C060u : 0x405080u;
    });
}

struct House {
    float x, z, turn;  // turn in degrees about the vertical
};

// Fifty houses over the terrain, five columns of ten rows.
inline House HouseAt(int k) {
    const int i = k % 5, j = k / 5;
    return {-160.0f + 80.0f * static_cast<float>(i) + 12.0f * static_cast<float>(j % 2),
            -180.0f + 40.0f * static_cast<float>(j) + 9.0f * static_cast<float>(i % 3),
            static_cast<float>(37 * k % 90)};
}

// The terrain example's wandering flight at a fixed step of 1/60 s a frame.
class Flight {
  public:
    View Next() {
        const float dt = 1.0f / 60;
        float turn = 0.1f;
        if (x_ * x_ + z_ * z_ > 140 * 140) {
            const float away = std::remainder(std::atan2(-x_, -z_) - heading_, kTwoPi);
            turn = away > 0 ? 0.6f : -0.6f;
        }
        heading_ += turn * dt;
        const float dx = std::sin(heading_), dz = std::cos(heading_);
        x_ += dx * dt * 18;
        z_ += dz * dt * 18;
        const float ground = GroundHeight(x_, z_);
        const float ahead = std::fmax(GroundHeight(x_ + dx * 8, z_ + dz * 8),
                                      GroundHeight(x_ + dx * 16, z_ + dz * 16));
        y_ += (std::fmax(ground, ahead) + 18 - y_) * std::fmin(1.0f, dt * 2);
        y_ = std::fmax(y_, ground + 1.5f);
        return {{x_, y_, z_}, {x_ + dx * 40, y_ - 14, z_ + dz * 40}};
    }

  private:
    float x_ = -40, z_ = -110, heading_ = 0.3f;
    float y_ = GroundHeight(-40, -110) + 18;
};

}  // namespace bench3d
