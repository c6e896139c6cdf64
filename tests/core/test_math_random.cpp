/*
 * Tests the engine's float and int math helpers and its process-wide random generator. The helper
 * tests pin down saturation, NaN and signed-zero results and the exact float factors used for
 * degree conversion. The random tests reset the generator around each test and compare draws with
 * std::mt19937 from the same seed. This ties each helper's result to how many outputs it consumes
 * and how it maps them. An environment variable can replace the seed, and the last test sets and
 * clears it itself.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>

#include "engine/core/math_random.h"

namespace vemtrax {
namespace {

TEST(MathHelpers, AbsAndSign) {
    struct IntCase {
        int v, abs, sign;
    };
    const IntCase ints[] = {
        {5, 5, 1}, {-5, 5, -1}, {0, 0, 0}, {INT_MAX, INT_MAX, 1}, {INT_MIN, INT_MAX, -1}};
    for (const auto& c : ints) {
        EXPECT_EQ(AbsInt(c.v), c.abs) << c.v;
        EXPECT_EQ(SignInt(c.v), c.sign) << c.v;
    }
    struct FloatCase {
        float x, abs, sign;
    };
    const FloatCase floats[] = {{2.5f, 2.5f, 1.0f},
                                {-2.5f, 2.5f, -1.0f},
                                {0.0f, 0.0f, 0.0f},
                                {-0.0f, 0.0f, 0.0f},
                                {1e-30f, 1e-30f, 1.0f}};
    for (const auto& c : floats) {
        EXPECT_EQ(AbsFloat(c.x), c.abs) << c.x;
        EXPECT_EQ(SignFloat(c.x), c.sign) << c.x;
    }
    // NaN has no sign here: SignFloat answers 0.0f instead of propagating NaN.
    EXPECT_EQ(SignFloat(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(Fabs(-3.0f), 3.0f);
}

TEST(MathHelpers, RoundToIntHalvesAwayFromZero) {
    // Halves round away from zero (2.5 to 3, -2.5 to -3). Out-of-range values and infinity clamp
    // to the int limits, and NaN gives 0.
    const std::pair<float, int> cases[] = {
        {0.5f, 1},
        {-0.5f, -1},
        {0.49f, 0},
        {2.5f, 3},
        {-2.5f, -3},
        {2.49f, 2},
        {3.0f, 3},
        {-3.0f, -3},
        {0.0f, 0},
        {-0.49f, 0},
        {1.51f, 2},
        {-1.51f, -2},
        {1e10f, INT_MAX},
        {-1e10f, INT_MIN},
        {std::numeric_limits<float>::infinity(), INT_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(RoundToInt(x), expected) << x;
}

TEST(MathHelpers, DegreeTrigonometry) {
    EXPECT_FLOAT_EQ(Pi(), 3.1415927f);
    EXPECT_NEAR(SinDeg(90.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(CosDeg(180.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(CosDeg(60.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(TanDeg(45.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Atan2Deg(1.0f, 0.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(Atan2Deg(-1.0f, -1.0f), -135.0f, 1e-4f);
    EXPECT_NEAR(AsinDeg(1.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(AcosDeg(0.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(AtanDeg(1.0f), 45.0f, 1e-4f);
    // The constants are the float values the engine documents.
    EXPECT_EQ(SinDeg(30.0f), std::sin(30.0f * 0.017453292f));
    EXPECT_EQ(AtanDeg(2.0f), std::atan(2.0f) * 57.29578f);
}

TEST(MathHelpers, CFunctionForms) {
    EXPECT_EQ(Floor(-1.5f), -2.0f);
    EXPECT_EQ(Ceil(-1.5f), -1.0f);
    EXPECT_EQ(Sqrt(9.0f), 3.0f);
    // The C forms keep the library's domain behaviour: a negative root yields NaN, not 0.
    EXPECT_TRUE(std::isnan(Sqrt(-1.0f)));
    EXPECT_NEAR(Exp(1.0f), 2.7182818f, 1e-6f);
    EXPECT_NEAR(Log(Exp(2.0f)), 2.0f, 1e-6f);
    EXPECT_EQ(Log10(1000.0f), 3.0f);
    EXPECT_NEAR(Sin(Pi() / 2.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Cos(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Tan(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(Asin(1.0f), Pi() / 2.0f, 1e-6f);
    EXPECT_NEAR(Acos(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(Atan(1.0f), Pi() / 4.0f, 1e-6f);
    EXPECT_NEAR(Atan2(0.0f, -1.0f), Pi(), 1e-6f);
}

// Each random test starts from a never-seeded generator.
class RandomTest : public ::testing::Test {
  protected:
    // The generator is shared process state, so it is reset both before and after each test so
    // that one test's draws cannot shift another's.
    void SetUp() override { RestoreRandomInitialState(); }
    void TearDown() override { RestoreRandomInitialState(); }
};

TEST_F(RandomTest, UnseededAndSeed5489GiveTheReferenceSequence) {
    // Drawing before any SeedRandom gives the same first output as seeding with 5489,
    // std::mt19937's default seed.
    EXPECT_EQ(RandomUInt32(), 3499211612u);
    SeedRandom(5489u);
    EXPECT_EQ(RandomUInt32(), 3499211612u);
    EXPECT_EQ(RandomUInt32(), 581869302u);
    // The 10000th output of the reference generator.
    SeedRandom(5489u);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = RandomUInt32();
    EXPECT_EQ(v, 4123659995u);
}

TEST_F(RandomTest, LongRunsMatchTheStandardLibrary) {
    for (std::uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(RandomUInt32(), reference()) << "seed " << seed << " draw " << i;
        }
    }
}

TEST_F(RandomTest, ReseedingRestartsTheSequence) {
    SeedRandom(42u);
    // 700 draws exceed the 624-word state, so a regeneration has happened; reseeding must still
    // restart at the first output.
    for (int i = 0; i < 700; ++i) RandomUInt32();  // past one regeneration
    SeedRandom(42u);
    std::mt19937 reference(42u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(RandomUInt32(), reference());
}

TEST_F(RandomTest, DegenerateArgumentsDrawNothing) {
    std::mt19937 reference(5489u);
    SeedRandom(5489u);
    // None of these four calls consume an output: equal bounds, a zero limit and a zero scale
    // return at once, so the next draw still matches the reference's first.
    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomFloat(0.0f), 0.0f);
    EXPECT_EQ(RandomFloatRange(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(RandomUInt32(), reference());
}

TEST_F(RandomTest, RangesAreHalfOpenAndFollowTheOutputs) {
    SeedRandom(7u);
    std::mt19937 reference(7u);
    for (int i = 0; i < 200; ++i) {
        // One output maps to low + output % width; bounds 11 and 15 give 11 + output % 4, and
        // swapped bounds are ordered first and use the same formula.
        int r = RandomRange(11, 15);
        EXPECT_EQ(r, 11 + static_cast<int>(reference() % 4u));
        int swapped = RandomRange(15, 11);
        EXPECT_EQ(swapped, 11 + static_cast<int>(reference() % 4u));
        // A width-one range still consumes an output even though it can only answer 0, so the
        // reference skips one.
        EXPECT_EQ(RandomRange(0, 1), 0);
        reference();
        int below = RandomBelow(39u);
        EXPECT_EQ(below, static_cast<int>(reference() % 39u));
        float f = RandomFloat01();
        // RandomFloat01 scales exactly one output by this constant, with no rejection or second
        // draw.
        EXPECT_EQ(f, static_cast<float>(reference()) * 2.3283064e-10f);
    }
}

TEST_F(RandomTest, RangeCoversEveryValueButTheUpperBound) {
    SeedRandom(123u);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // Half-open: 2000 draws must hit every value 0..38 and never 39.
        int r = RandomRange(0, 39);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 39);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 39u);
}

TEST_F(RandomTest, ExtremeIntRangesStayInBounds) {
    SeedRandom(99u);
    for (int i = 0; i < 1000; ++i) {
        // The width INT_MAX - INT_MIN does not fit in an int, yet the result must still stay below
        // the upper bound.
        int r = RandomRange(INT_MIN, INT_MAX);
        EXPECT_LT(r, INT_MAX);
        int n = RandomRange(-10, -7);
        EXPECT_GE(n, -10);
        EXPECT_LT(n, -7);
        EXPECT_GE(RandomBelow(0xFFFFFFFFu), 0);
    }
}

TEST_F(RandomTest, FloatRanges) {
    SeedRandom(2024u);
    for (int i = 0; i < 2000; ++i) {
        float unit = RandomFloat01();
        EXPECT_GE(unit, 0.0f);
        EXPECT_LT(unit, 1.0f);
        // A negative scale gives results in (-4, 0]. RandomFloatRange orders its bounds, so (3,
        // -2) yields values in [-2, 3).
        float scaled = RandomFloat(-4.0f);
        EXPECT_LE(scaled, 0.0f);
        EXPECT_GT(scaled, -4.0f);
        float ranged = RandomFloatRange(3.0f, -2.0f);
        EXPECT_GE(ranged, -2.0f);
        EXPECT_LT(ranged, 3.0f);
    }
}

// Seed 48 gives 0xFFFFFF81 or more after 245380 draws; as a float that output rounds to 2^32.
constexpr std::uint32_t kTopSeed = 48u;
constexpr int kDrawsBeforeTop = 245380;

// Leaves the generator so that its next draw is the top output the constants describe.
void SeedAtTopOutput() {
    SeedRandom(kTopSeed);
    for (int i = 0; i < kDrawsBeforeTop; ++i) RandomUInt32();
}

TEST_F(RandomTest, TopOutputsStayBelowTheUpperBound) {
    std::mt19937 probe(kTopSeed);
    probe.discard(kDrawsBeforeTop);
    // Checks with the standard engine that the chosen draw really is a top output before the bound
    // checks rely on it.
    ASSERT_GT(probe(), 0xFFFFFF80u);

    // Each float helper consumes that output, so the generator is rewound before every check. Each
    // must keep its open bound exclusive even when output times scale rounds up to it.
    SeedAtTopOutput();
    EXPECT_LT(RandomFloat01(), 1.0f);
    SeedAtTopOutput();
    EXPECT_LT(RandomFloat(3.0f), 3.0f);
    SeedAtTopOutput();
    EXPECT_LT(RandomFloat(-3.0f), 0.0f);
    SeedAtTopOutput();
    EXPECT_GT(RandomFloat(-3.0f), -3.0f);
    SeedAtTopOutput();
    EXPECT_LT(RandomFloatRange(1.0f, 2.0f), 2.0f);
    SeedAtTopOutput();
    EXPECT_LT(RandomFloatRange(-1e30f, 1e30f), 1e30f);
}

// VEMTRAX_RANDOM_SEED, when it is a decimal number of 32 bits, replaces the seed a program passes.
TEST_F(RandomTest, EnvironmentSeedReplacesTheArgument) {
    constexpr std::uint32_t kArgument = 77u;
    struct Case {
        const char* value;  // nullptr: unset
        std::uint32_t used;
    };
    // Only a plain decimal within 32 bits replaces the seed. An overflow, a sign, a stray
    // character before or after, an empty value or an unset variable all leave the program's
    // argument in force.
    const Case cases[] = {{"12345", 12345u},         {"0", 0u},         {"4294967295", 4294967295u},
                          {"4294967296", kArgument}, {"-1", kArgument}, {"12a", kArgument},
                          {" 7", kArgument},         {"", kArgument},   {nullptr, kArgument}};
    for (const Case& c : cases) {
        if (c.value != nullptr) {
            setenv("VEMTRAX_RANDOM_SEED", c.value, 1);
        } else {
            unsetenv("VEMTRAX_RANDOM_SEED");
        }
        SeedRandom(kArgument);
        std::mt19937 reference(c.used);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(RandomUInt32(), reference()) << (c.value ? c.value : "(unset)");
        }
    }
    // Cleared so that later tests seed from their own arguments.
    unsetenv("VEMTRAX_RANDOM_SEED");
}

}  // namespace
}  // namespace vemtrax
