/*
 * Keeps one process-wide MT19937 generator in g_random beside thin float and int math wrappers.
 * Seed fills the state words, Regenerate renews them all in one pass, and RandomUInt32 hands them
 * out tempered, one per call, regenerating after the last. Every range helper draws one output
 * from it. An unseeded generator seeds itself with kDefaultSeed at its first draw.
 */
#include "engine/core/math_random.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vemtrax {

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr std::uint32_t kDefaultSeed = 5489u;

struct Generator {
    std::uint32_t state[kStateWords] = {};
    int next = 0;
    // Starting at 1 makes the first RandomUInt32 decrement it to 0 and regenerate, seeding with
    // kDefaultSeed if nothing seeded first.
    int left = 1;
    bool seeded = false;
};

Generator g_random;

void Seed(std::uint32_t seed) {
    Generator& g = g_random;
    g.state[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
        std::uint32_t previous = g.state[i - 1];
        g.state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    g.left = 1;
    g.seeded = true;
}

// VEMTRAX_RANDOM_SEED as a decimal number of 32 bits; anything else is not a seed.
bool SeedFromEnvironment(std::uint32_t* seed) {
    const char* text = std::getenv("VEMTRAX_RANDOM_SEED");
    if (text == nullptr || *text == '\0') return false;
    std::uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checked after every digit, so the uint64 never wraps; "4294967296" is refused at its
        // last digit, and any refusal leaves *seed unchanged.
        if (value > 0xFFFFFFFFu) return false;
    }
    *seed = static_cast<std::uint32_t>(value);
    return true;
}

void Regenerate() {
    Generator& g = g_random;
    if (!g.seeded) Seed(kDefaultSeed);
    g.left = kStateWords;
    g.next = 0;
    for (int k = 0; k < kStateWords; ++k) {
        // Works in place: the last word and the words reached through kShift wrap around to words
        // already renewed in this pass, so the loop order matters.
        std::uint32_t following = g.state[(k + 1) % kStateWords];
        std::uint32_t y = (g.state[k] & 0x80000000u) | (following & 0x7FFFFFFFu);
        g.state[k] = g.state[(k + kShift) % kStateWords] ^ (y >> 1) ^
                     ((following & 1u) != 0 ? 0x9908B0DFu : 0u);
    }
}

}  // namespace

float Pi() {
    return 3.1415927f;
}

int AbsInt(int v) {
    if (v > 0) return v;
    return v == INT_MIN ? INT_MAX : -v;
}

float AbsFloat(float x) {
    return x > 0.0f ? x : -x;
}

int SignInt(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

float SignFloat(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

int RoundToInt(float x) {
    if (std::isnan(x)) return 0;
    float magnitude = AbsFloat(x);
    // The fraction is taken of the magnitude so one test serves both signs: -2.5 gives trunc -2
    // plus sign -1, so -3, while 2.49 gives 2.
    float fraction = magnitude - std::trunc(magnitude);
    double rounded = static_cast<double>(std::trunc(x));
    if (fraction >= 0.5f) rounded += static_cast<double>(SignFloat(x));
    // Compared in double, where INT_MAX is exact; 3e9 saturates to INT_MAX.
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}

float Floor(float x) {
    return std::floor(x);
}
float Ceil(float x) {
    return std::ceil(x);
}

float SinDeg(float degrees) {
    return std::sin(degrees * kDegreesToRadians);
}
float CosDeg(float degrees) {
    return std::cos(degrees * kDegreesToRadians);
}
float TanDeg(float degrees) {
    return std::tan(degrees * kDegreesToRadians);
}
float AsinDeg(float x) {
    return std::asin(x) * kRadiansToDegrees;
}
float AcosDeg(float x) {
    return std::acos(x) * kRadiansToDegrees;
}
float AtanDeg(float x) {
    return std::atan(x) * kRadiansToDegrees;
}
float Atan2Deg(float y, float x) {
    return std::atan2(y, x) * kRadiansToDegrees;
}

float Sqrt(float x) {
    return std::sqrt(x);
}
float Exp(float x) {
    return std::exp(x);
}
float Log(float x) {
    return std::log(x);
}
float Log10(float x) {
    return std::log10(x);
}
float Sin(float radians) {
    return std::sin(radians);
}
float Cos(float radians) {
    return std::cos(radians);
}
float Tan(float radians) {
    return std::tan(radians);
}
float Asin(float x) {
    return std::asin(x);
}
float Acos(float x) {
    return std::acos(x);
}
float Atan(float x) {
    return std::atan(x);
}
float Atan2(float y, float x) {
    return std::atan2(y, x);
}
float Fabs(float x) {
    return std::fabs(x);
}

void SeedRandom(std::uint32_t seed) {
    // For reproducible runs: the same seed gives the same game natively and in a browser.
    SeedFromEnvironment(&seed);
    Seed(seed);
}

std::uint32_t RandomUInt32() {
    Generator& g = g_random;
    // Each Regenerate yields 624 outputs, this call's and the next 623; the 625th call regenerates
    // again.
    if (--g.left <= 0) Regenerate();
    std::uint32_t y = g.state[g.next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

float RandomFloat01() {
    float r = static_cast<float>(RandomUInt32()) * 2.3283064e-10f;
    // 0xFFFFFFFF converts to 4294967296.0f, which times 2^-32 is exactly 1, hence the step below
    // 1.
    return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

int RandomBelow(std::uint32_t n) {
    if (n == 0) return 0;
    constexpr std::uint32_t kLimit = 0x80000000u;
    // Capping n at 2^31 keeps every remainder within an int; n = 0xFFFFFFFF draws from 0 to
    // 0x7FFFFFFF.
    if (n > kLimit) n = kLimit;
    return static_cast<int>(RandomUInt32() % n);
}

int RandomRange(int a, int b) {
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
    if (a == b) return a;
    // Unsigned subtraction never overflows: a = -3, b = 2 gives width 5, offsets 0 to 4, results
    // -3 to 1.
    std::uint32_t width = static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a);
    std::uint32_t offset = RandomUInt32() % width;
    // Modular conversion back to int: a + offset always lies in [a, b).
    return static_cast<int>(static_cast<std::uint32_t>(a) + offset);
}

float RandomFloat(float x) {
    if (x == 0.0f) return 0.0f;
    float r = x * RandomFloat01();
    // With x = 3 and r just below 1 the product can round to 3; the nudge towards 0 keeps the
    // bound open for either sign.
    if ((x > 0.0f && r >= x) || (x < 0.0f && r <= x)) r = std::nextafter(x, 0.0f);
    return r;
}

float RandomFloatRange(float a, float b) {
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
    if (a == b) return a;
    double width = static_cast<double>(b) - static_cast<double>(a);
    auto r =
        static_cast<float>(static_cast<double>(a) + width * static_cast<double>(RandomFloat01()));
    // The cast from double to float can round up to b or below a; these two clamps catch both.
    if (r >= b) r = std::nextafter(b, a);
    if (r < a) r = a;
    return r;
}

void RestoreRandomInitialState() {
    // Clears seeded and resets left to 1, so the next draw seeds with kDefaultSeed; the
    // environment is read only by SeedRandom.
    g_random = Generator{};
}

}  // namespace vemtrax
