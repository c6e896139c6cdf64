// Math helpers on 32-bit floats and ints (degree trigonometry, rounding, signs) and the engine's
// one random generator, MT19937, with range helpers on top.
#pragma once

#include <cstdint>

namespace vemtrax {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

float Pi();

// AbsInt: INT_MIN, whose negation does not fit an int, gives INT_MAX.
int AbsInt(int v);
float AbsFloat(float x);
int SignInt(int v);
// SignFloat: NaN gives 0.
float SignFloat(float x);
// Nearest integer, halves away from zero. NaN gives 0; values beyond the int range saturate.
int RoundToInt(float x);
float Floor(float x);
float Ceil(float x);

// Degree forms: the angle is multiplied by kDegreesToRadians, arc results by kRadiansToDegrees.
float SinDeg(float degrees);
float CosDeg(float degrees);
float TanDeg(float degrees);
float AsinDeg(float x);
float AcosDeg(float x);
float AtanDeg(float x);
float Atan2Deg(float y, float x);

// The C functions of those names on floats.
float Sqrt(float x);
float Exp(float x);
float Log(float x);
float Log10(float x);
float Sin(float radians);
float Cos(float radians);
float Tan(float radians);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Fabs(float x);

// MT19937 seeded by the standard initialisation; a generator never seeded uses seed 5489.
void SeedRandom(std::uint32_t seed);
std::uint32_t RandomUInt32();
// Next output times 2^-32. An output so close to 2^32 that the float product rounds to 1 gives
// the largest float below 1, so the result is always below 1.
float RandomFloat01();
// 0 (no output drawn) for n = 0, else next output modulo n. An n above 2^31 is taken as 2^31 so
// that every result fits the int.
int RandomBelow(std::uint32_t n);
// a <= r < b after swapping a > b; a when a = b, drawing nothing. The width b - a is taken on
// unsigned 32-bit values, so any pair of ints works.
int RandomRange(int a, int b);
// 0 (no output drawn) for x = 0, else x * RandomFloat01(); a product that rounds to x itself is
// moved one float towards 0, so the result never reaches x.
float RandomFloat(float x);
// a <= r < b after swapping a > b; a when a = b. Computed in double, and a result that rounds to
// b is moved one float down.
float RandomFloatRange(float a, float b);

// Puts the generator back to its program-start state (never seeded), as tests need.
void RestoreRandomInitialState();

}  // namespace vemtrax
