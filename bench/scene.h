// The scene every program of the peer benchmark draws, and the measuring loop they share: a
// 640 × 480 window, one 21-frame sheet of 16 × 16 tiles, N sprites per frame from one seeded
// generator, or 500 strings of 20 characters per frame.
//
//   <program> sprites <N> <seconds> <warm-up seconds> [naive]
//   <program> text <seconds> <warm-up seconds>
//
// Each program prints one line, "fps <frames per second>", or "fps 0" when it cannot run.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Callgrind's client requests (no-ops outside valgrind): they confine the counts to the measured
// frames, start-up and warm-up left out.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_COUNTS_START() CALLGRIND_ZERO_STATS
#define BENCH_COUNTS_STOP() CALLGRIND_DUMP_STATS_AT("measured frames")
#else
#define BENCH_COUNTS_START()
#define BENCH_COUNTS_STOP()
#endif

namespace bench {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTile = 16;
constexpr int kFrames = 21;
constexpr int kSheetColumns = 7;
constexpr int kSheetWidth = kTile * kSheetColumns;
constexpr int kSheetHeight = kTile * 3;
constexpr int kStrings = 500;
constexpr int kStringLength = 20;
constexpr int kTextSets = 16;  // the strings change every frame, cycling through these sets
constexpr int kFontPixels = 12;
constexpr const char* kFontFile = "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Bold.otf";

// The generator all programs share: the same seed gives the same scene everywhere.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

  private:
    std::uint32_t state_;
};

struct Sprite {
    int x, y, frame;
};

inline std::vector<Sprite> Sprites(int count) {
    Random random(20261215u);
    std::vector<Sprite> sprites(static_cast<std::size_t>(count));
    for (auto& s : sprites) {
        s.x = random.Below(kWidth - kTile + 1);
        s.y = random.Below(kHeight - kTile + 1);
        s.frame = random.Below(kFrames);
    }
    return sprites;
}

struct Text {
    int x, y;
    std::string text;
};

// kTextSets sets of kStrings strings; frame f draws set f mod kTextSets.
inline std::vector<std::vector<Text>> Texts() {
    Random random(4711u);
    std::vector<std::vector<Text>> sets(kTextSets);
    for (auto& set : sets) {
        set.resize(kStrings);
        for (auto& t : set) {
            t.x = random.Below(kWidth - 8 * kStringLength);
            t.y = random.Below(kHeight - kFontPixels);
            t.text.resize(kStringLength);
            for (char& c : t.text) c = static_cast<char>('!' + random.Below(94));
        }
    }
    return sets;
}

// The sheet as 32-bit ARGB, rows top first: 7 × 3 tiles, each its own colour with a soft
// translucent border and a transparent corner, so blending has work everywhere.
inline std::vector<std::uint32_t> SheetArgb() {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kSheetWidth) * kSheetHeight);
    for (int f = 0; f < kFrames; ++f) {
        const int ox = (f % kSheetColumns) * kTile, oy = (f / kSheetColumns) * kTile;
        const std::uint32_t rgb = ((37u * f + 40u) & 0xFF) << 16 | ((91u * f + 90u) & 0xFF) << 8 |
                                  ((53u * f + 200u) & 0xFF);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                std::uint32_t a = 0xFF;
                if (x == 0 || y == 0 || x == kTile - 1 || y == kTile - 1) a = 0x80;
                if (x + y < 4) a = 0;
                px[static_cast<std::size_t>(oy + y) * kSheetWidth + ox + x] = a << 24 | rgb;
            }
    }
    return px;
}

// The same pixels as bytes R, G, B, A.
inline std::vector<std::uint8_t> SheetRgba() {
    const auto argb = SheetArgb();
    std::vector<std::uint8_t> out(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        out[i * 4 + 0] = static_cast<std::uint8_t>(argb[i] >> 16);
        out[i * 4 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        out[i * 4 + 2] = static_cast<std::uint8_t>(argb[i]);
        out[i * 4 + 3] = static_cast<std::uint8_t>(argb[i] >> 24);
    }
    return out;
}

struct Options {
    bool text = false;
    bool naive = false;
    int count = 0;
    double seconds = 2.0;
    double warmup = 0.5;
};

inline bool ParseOptions(const std::vector<std::string>& args, Options* o) {
    if (args.empty()) return false;
    std::size_t i = 1;
    if (args[0] == "sprites") {
        if (args.size() < 2) return false;
        o->count = std::atoi(args[1].c_str());
        i = 2;
    } else if (args[0] == "text") {
        o->text = true;
    } else {
        return false;
    }
    if (i < args.size()) o->seconds = std::atof(args[i].c_str());
    if (i + 1 < args.size()) o->warmup = std::atof(args[i + 1].c_str());
    if (i + 2 < args.size()) o->naive = args[i + 2] == "naive";
    return o->count > 0 || o->text;
}

inline std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Runs frame(index) for the warm-up, then for the measured time; returns frames per second.
// frame returns false to stop (window closed, device gone).
template <typename Frame>
double Measure(const Options& o, Frame&& frame) {
    using Clock = std::chrono::steady_clock;
    long index = 0;
    // A frame count instead of a time (VEMTRAX_BENCH_FRAMES), for runs under a profiler: then the
    // warm-up is a fixed three frames (the driver compiles its shaders in the first ones).
    const char* fixed = std::getenv("VEMTRAX_BENCH_FRAMES");
    const long frameLimit = fixed ? std::atol(fixed) : 0;
    if (frameLimit > 0) {
        for (int i = 0; i < 3; ++i)
            if (!frame(index++)) return 0.0;
    } else {
        const auto warmEnd = Clock::now() + std::chrono::duration<double>(o.warmup);
        while (Clock::now() < warmEnd)
            if (!frame(index++)) return 0.0;
    }
    BENCH_COUNTS_START();
    const auto start = Clock::now();
    long frames = 0;
    double elapsed = 0.0;
    for (;;) {
        if (!frame(index++)) return 0.0;
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (frameLimit > 0 ? frames >= frameLimit : elapsed >= o.seconds) break;
    }
    BENCH_COUNTS_STOP();
    return frames / elapsed;
}

inline void Report(double fps) {
    std::printf("fps %.1f\n", fps);
    std::fflush(stdout);
}

}  // namespace bench
