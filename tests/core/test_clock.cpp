/*
 * Tests the engine stopwatch and the time-of-day helpers against a manual time source that the
 * fixture installs before each test and removes afterwards. ResetTimer sets both the base for the
 * app time and the mark for elapsed time. ElapsedTime and the TimerElapsedTime command return the
 * interval since the mark and move it. TimerStop and TimerStart freeze and resume the app time,
 * and TimerAdvance adds a tenth of a second. Other tests cover the whole-millisecond tick used
 * when the source has no counter, and the date and time strings. The last three tests call the
 * platform sources directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "engine/core/clock.h"
#include "platform/clock/clock.h"

namespace vemtrax {
namespace {

// 1e-6 is below a microsecond. Checks on values of several seconds use 1e-5 instead, because a
// float near 4 or 18 has coarser spacing.
constexpr float kEps = 1e-6f;

// Every test runs the stopwatch from its program-start state on a manual clock.
class ClockTest : public ::testing::Test {
  protected:
    // The manual source is installed before the restore, so the first timer call in each test runs
    // against it and makes its counter-or-tick choice afresh.
    void SetUp() override {
        platform::SetTimeSource(&source_);
        RestoreTimerInitialState();
    }
    void TearDown() override {
        platform::SetTimeSource(nullptr);
        RestoreTimerInitialState();
    }
    platform::ManualTimeSource source_;
};

TEST_F(ClockTest, ImmediateElapsedQueriesGiveZero) {
    ResetTimer();
    EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);
    EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);
}

TEST_F(ClockTest, EveryElapsedQueryConsumesTheIntervalSinceThePrevious) {
    ResetTimer();
    source_.AdvanceMilliseconds(500);
    EXPECT_NEAR(ElapsedTime(), 0.5f, kEps);
    source_.AdvanceMilliseconds(250);
    EXPECT_NEAR(Timer(TimerElapsedTime), 0.25f, kEps);
    EXPECT_NEAR(ElapsedTime(), 0.0f, kEps);
    EXPECT_NEAR(Timer(TimerAppTime), 0.75f, kEps);
}

// The absolute time ignores the reset base. The source starts at 1 s and the reset comes 3 s
// later, so after 0.1 s more it reads 1 + 3 + 0.1 = 4.1.
TEST_F(ClockTest, ResetMovesBaseAndMark) {
    source_.AdvanceSeconds(3.0);
    ResetTimer();
    source_.AdvanceMilliseconds(100);
    EXPECT_NEAR(Timer(TimerAppTime), 0.1f, kEps);
    EXPECT_NEAR(ElapsedTime(), 0.1f, kEps);
    EXPECT_NEAR(Timer(TimerAbsoluteTime), 4.1f, 1e-5f);  // the source started at 1 s
}

// Three stopped advances of 5 s put the absolute time at 1 + 2 + 15 = 18. Start removes those 15
// s, so one more second gives 3.
TEST_F(ClockTest, StopFreezesTimeUntilStartRemovesTheStoppedInterval) {
    ResetTimer();
    source_.AdvanceSeconds(2.0);
    EXPECT_FLOAT_EQ(Timer(TimerStop), 0.0f);
    float app = Timer(TimerAppTime);
    EXPECT_NEAR(app, 2.0f, kEps);
    for (int i = 0; i < 3; ++i) {
        source_.AdvanceSeconds(5.0);
        EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);
        EXPECT_FLOAT_EQ(Timer(TimerAppTime), app);
    }
    // The absolute time is read live even while stopped.
    EXPECT_NEAR(Timer(TimerAbsoluteTime), 18.0f, 1e-5f);

    Timer(TimerStart);
    EXPECT_NEAR(Timer(TimerAppTime), 2.0f, kEps);
    source_.AdvanceSeconds(1.0);
    EXPECT_NEAR(Timer(TimerAppTime), 3.0f, kEps);
    EXPECT_NEAR(ElapsedTime(), 1.0f, kEps);
}

// Had the second TimerStop moved the stop time to 2 s, Start would have left an app time of 2
// instead of 1.
TEST_F(ClockTest, StopTwiceKeepsTheFirstStopTime) {
    ResetTimer();
    source_.AdvanceSeconds(1.0);
    Timer(TimerStop);
    source_.AdvanceSeconds(1.0);
    Timer(TimerStop);
    Timer(TimerStart);
    EXPECT_NEAR(Timer(TimerAppTime), 1.0f, kEps);
}

// Each advance while stopped returns 0 and moves the frozen app time by 0.1, giving 1.1, 1.2 and
// 1.3. The elapsed query then reports only the 0.3 added by the advances, not the second before
// the stop.
TEST_F(ClockTest, AdvanceWhileStoppedMovesTheFrozenTimeByATenth) {
    ResetTimer();
    source_.AdvanceSeconds(1.0);
    Timer(TimerStop);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(Timer(TimerAdvance), 0.0f);
        EXPECT_NEAR(Timer(TimerAppTime), 1.0f + 0.1f * static_cast<float>(i), kEps);
    }
    EXPECT_NEAR(ElapsedTime(), 0.3f, kEps);
    EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);
}

TEST_F(ClockTest, AdvanceWhileRunningAddsATenthWithoutFreezing) {
    ResetTimer();
    source_.AdvanceSeconds(1.0);
    Timer(TimerAdvance);
    EXPECT_NEAR(Timer(TimerAppTime), 1.1f, kEps);
    EXPECT_NEAR(ElapsedTime(), 1.1f, kEps);
    source_.AdvanceSeconds(0.5);
    EXPECT_NEAR(ElapsedTime(), 0.5f, kEps);  // still running
}

TEST_F(ClockTest, UnknownCommandsGiveMinusOneAndChangeNothing) {
    ResetTimer();
    source_.AdvanceMilliseconds(200);
    for (int command : {7, -1, 100}) EXPECT_FLOAT_EQ(Timer(command), -1.0f) << command;
    EXPECT_NEAR(ElapsedTime(), 0.2f, kEps);
}

// The read cap only keeps the loop from spinning forever if the time did not move. A thirtieth of
// a second is about 33.3 ms, so about 34 one-millisecond reads end the loop.
TEST_F(ClockTest, BusyWaitPacingLoopFinishesOnSteppingClock) {
    source_.SetStepPerRead(1'000'000);  // each read moves time by 1 ms
    ResetTimer();
    const float period = 1.0f / 30.0f;
    float accumulated = 0.0f;
    int reads = 0;
    while (accumulated < period && reads < 1000) {
        accumulated += ElapsedTime();
        ++reads;
    }
    EXPECT_GE(accumulated, period);
    EXPECT_LT(accumulated, period + 0.0011f);
    EXPECT_LT(reads, 1000);
}

TEST_F(ClockTest, WaitLetsTimePassOnTheManualClock) {
    ResetTimer();
    Wait(250);
    EXPECT_EQ(source_.SleptMilliseconds(), 250);
    EXPECT_NEAR(ElapsedTime(), 0.25f, kEps);
}

TEST_F(ClockTest, GetMillisecondsReadsTheTick) {
    source_.SetNowNanoseconds(12'345'678'901);
    EXPECT_EQ(GetMilliseconds(), 12'345u);
    source_.AdvanceMilliseconds(5);
    EXPECT_EQ(GetMilliseconds(), 12'350u);
}

// The tick is read and differenced at each query, so a fraction left over from one step carries
// into the next instead of being lost.
TEST_F(ClockTest, WithoutCounterElapsedTimeMovesInWholeMilliseconds) {
    source_.SetHasCounter(false);
    ResetTimer();
    struct Step {
        std::int64_t advance_ns;
        float expected;
    };
    // Starting at 1 s exactly: 1.5 ms moves the tick by 1, the next 0.6 ms by 1 more, 0.3 ms by 0.
    const Step steps[] = {
        {1'500'000, 0.001f}, {600'000, 0.001f}, {300'000, 0.0f}, {250'000'000, 0.25f}};
    for (const auto& s : steps) {
        source_.AdvanceNanoseconds(s.advance_ns);
        EXPECT_NEAR(ElapsedTime(), s.expected, kEps) << s.advance_ns;
    }
}

// The choice made during the first ResetTimer is kept even after the source gains a counter. Only
// RestoreTimerInitialState clears it, so the next ResetTimer picks the counter and sees 0.0005 s.
TEST_F(ClockTest, CounterKindIsChosenOnceOnTheFirstCall) {
    source_.SetHasCounter(false);
    ResetTimer();
    source_.SetHasCounter(true);
    source_.AdvanceNanoseconds(500'000);  // half a millisecond: invisible to the tick
    EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);

    RestoreTimerInitialState();
    ResetTimer();  // now chosen with the counter present
    source_.AdvanceNanoseconds(500'000);
    EXPECT_NEAR(ElapsedTime(), 0.0005f, kEps);
}

TEST_F(ClockTest, TickModeStopStartAndAdvance) {
    source_.SetHasCounter(false);
    ResetTimer();
    source_.AdvanceSeconds(2.0);
    Timer(TimerStop);
    source_.AdvanceSeconds(4.0);
    EXPECT_FLOAT_EQ(ElapsedTime(), 0.0f);
    Timer(TimerAdvance);
    EXPECT_NEAR(Timer(TimerAppTime), 2.1f, 1e-5f);
    Timer(TimerStart);
    source_.AdvanceSeconds(1.0);
    // The stopped interval is measured from the advanced stop time, so the tenth stays.
    EXPECT_NEAR(Timer(TimerAppTime), 3.1f, 1e-5f);
    EXPECT_FLOAT_EQ(Timer(9), -1.0f);
}

// Reset 5 ms before the wrap, a 10 ms advance crosses it, yet the interval still reads 10 ms and
// the app time later reads 30 ms.
TEST_F(ClockTest, TickModeSurvivesTheTickWrap) {
    source_.SetHasCounter(false);
    // Five milliseconds before the 32-bit tick wraps.
    source_.SetNowNanoseconds((std::int64_t{1} << 32) * 1'000'000 - 5'000'000);
    ResetTimer();
    source_.AdvanceMilliseconds(10);
    EXPECT_NEAR(ElapsedTime(), 0.010f, 1e-4f);
    source_.AdvanceMilliseconds(20);
    EXPECT_NEAR(Timer(TimerAppTime), 0.030f, 1e-4f);
}

TEST_F(ClockTest, DateAndTimeStringsUseLocalTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {2024, 3, 7, 9, 5, 3, "07 MAR 2024", "09:05:03"},
        {1999, 12, 31, 23, 59, 59, "31 DEC 1999", "23:59:59"},
        {2001, 1, 1, 0, 0, 0, "01 JAN 2001", "00:00:00"},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        source_.SetLocalTime(t);
        EXPECT_STREQ(DateString().CStr(), c.date);
        EXPECT_STREQ(TimeString().CStr(), c.time);
    }
}

TEST(PlatformClock, ScopedSourceRestoresThePreviousOne) {
    platform::ManualTimeSource outer;
    platform::ManualTimeSource inner;
    outer.SetNowNanoseconds(7'000'000);
    inner.SetNowNanoseconds(9'000'000);
    platform::SetTimeSource(&outer);
    {
        platform::ScopedTimeSource scope(&inner);
        EXPECT_EQ(platform::MillisecondTick(), 9u);
    }
    EXPECT_EQ(platform::MillisecondTick(), 7u);
    platform::SetTimeSource(nullptr);
    EXPECT_NE(&platform::CurrentTimeSource(), &outer);
}

// With a frequency of 1000, 2.5 s is 2500 counts. At one billion per second the count equals the
// nanoseconds.
TEST(PlatformClock, ManualCounterFollowsFrequencyAndSteps) {
    platform::ManualTimeSource source(1000);
    std::int64_t frequency = 0;
    ASSERT_TRUE(source.CounterFrequency(&frequency));
    EXPECT_EQ(frequency, 1000);
    source.SetNowNanoseconds(2'500'000'000);
    EXPECT_EQ(source.Counter(), 2500);
    source.SetStepPerRead(1'000'000);
    EXPECT_EQ(source.Counter(), 2500);  // the step applies after the read
    EXPECT_EQ(source.Counter(), 2501);
    EXPECT_EQ(source.Reads(), 3);
    // A large time does not overflow the tick conversion.
    platform::ManualTimeSource fast(1'000'000'000);
    fast.SetNowNanoseconds(std::int64_t{1} << 62);
    EXPECT_EQ(fast.Counter(), std::int64_t{1} << 62);
    source.SetHasCounter(false);
    EXPECT_FALSE(source.CounterFrequency(&frequency));
}

// Only properties true on any machine are checked. tm_year counts from 1900, so 100 means the year
// 2000 or later.
TEST(PlatformClock, SystemSourceIsMonotonic) {
    platform::SystemTimeSource system;
    std::int64_t frequency = 0;
    ASSERT_TRUE(system.CounterFrequency(&frequency));
    EXPECT_GT(frequency, 0);
    std::int64_t previous = system.Counter();
    for (int i = 0; i < 1000; ++i) {
        std::int64_t now = system.Counter();
        EXPECT_GE(now, previous);
        previous = now;
    }
    std::tm local = system.LocalTime();
    EXPECT_GE(local.tm_year, 100);
}

}  // namespace
}  // namespace vemtrax
