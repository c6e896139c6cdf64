/// \file
/// Math helpers on 32-bit floats and ints (degree trigonometry, rounding, signs) and the engine's
/// one random generator, MT19937, with range helpers on top.
#pragma once

#include <cstdint>

namespace vemtrax {

/// \addtogroup core
/// @{

/// Multiply degrees by this to get radians.
constexpr float kDegreesToRadians = 0.017453292f;
/// Multiply radians by this to get degrees.
constexpr float kRadiansToDegrees = 57.29578f;

/// 3.1415927.
float Pi();

/// |v|; INT_MIN, whose negation does not fit an int, gives INT_MAX.
int AbsInt(int v);
/// |x|.
float AbsFloat(float x);
/// 1, 0 or -1.
int SignInt(int v);
/// 1, 0 or -1; NaN gives 0.
float SignFloat(float x);
/// Nearest integer, halves away from zero. NaN gives 0; values beyond the int range saturate.
int RoundToInt(float x);
/// Largest whole number not above x.
float Floor(float x);
/// Smallest whole number not below x.
float Ceil(float x);

// Degree forms: the angle is multiplied by kDegreesToRadians, arc results by kRadiansToDegrees.

/// Sine of an angle in degrees.
float SinDeg(float degrees);
/// Cosine of an angle in degrees.
float CosDeg(float degrees);
/// Tangent of an angle in degrees.
float TanDeg(float degrees);
/// Arc sine in degrees (-90 to 90); NaN for x outside -1 to 1.
float AsinDeg(float x);
/// Arc cosine in degrees (0 to 180); NaN for x outside -1 to 1.
float AcosDeg(float x);
/// Arc tangent in degrees (-90 to 90).
float AtanDeg(float x);
/// Angle of the point (x, y) in degrees, -180 to 180, counter-clockwise from the +x axis.
float Atan2Deg(float y, float x);

// The C functions of those names on floats; angles in radians, NaN where the C function gives it.

/// Square root; NaN for a negative x.
float Sqrt(float x);
/// e to the power x.
float Exp(float x);
/// Natural logarithm; NaN for a negative x, -infinity for 0.
float Log(float x);
/// Base-10 logarithm; NaN for a negative x, -infinity for 0.
float Log10(float x);
/// Sine of an angle in radians.
float Sin(float radians);
/// Cosine of an angle in radians.
float Cos(float radians);
/// Tangent of an angle in radians.
float Tan(float radians);
/// Arc sine in radians (-pi/2 to pi/2).
float Asin(float x);
/// Arc cosine in radians (0 to pi).
float Acos(float x);
/// Arc tangent in radians (-pi/2 to pi/2).
float Atan(float x);
/// Angle of the point (x, y) in radians, -pi to pi.
float Atan2(float y, float x);
/// |x|.
float Fabs(float x);

/// Seeds the one generator (MT19937, standard initialisation); a generator never seeded uses
/// seed 5489.
void SeedRandom(std::uint32_t seed);
/// The next 32-bit output.
std::uint32_t RandomUInt32();
/// 0 <= r < 1: the next output times 2^-32. An output so close to 2^32 that the float product
/// rounds to 1 gives the largest float below 1, so the result is always below 1.
float RandomFloat01();
/// 0 <= r < n: the next output modulo n; 0 (no output drawn) for n = 0. An n above 2^31 is taken
/// as 2^31 so that every result fits the int.
int RandomBelow(std::uint32_t n);
/// a <= r < b after swapping a > b; a when a = b, drawing nothing. The width b - a is taken on
/// unsigned 32-bit values, so any pair of ints works.
int RandomRange(int a, int b);
/// Between 0 and x, never reaching x: x * RandomFloat01(); 0 (no output drawn) for x = 0. A
/// product that rounds to x itself is moved one float towards 0.
float RandomFloat(float x);
/// a <= r < b after swapping a > b; a when a = b. Computed in double, and a result that rounds to
/// b is moved one float down.
float RandomFloatRange(float a, float b);

/// Puts the generator back to its program-start state (never seeded), as tests need.
void RestoreRandomInitialState();

/// @}

}  // namespace vemtrax
