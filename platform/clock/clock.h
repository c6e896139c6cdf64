// The platform's sense of time: a high-resolution counter, a millisecond tick, sleeping and the
// local calendar time, all read through one replaceable time source so that tests can drive the
// engine on a controlled clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace vemtrax::platform {

class TimeSource {
  public:
    virtual ~TimeSource() = default;

    // Counter ticks per second; false when this source has no high-resolution counter.
    virtual bool CounterFrequency(std::int64_t* ticks_per_second) = 0;
    // Current counter reading in ticks; only meaningful when CounterFrequency succeeds.
    virtual std::int64_t Counter() = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like a system uptime tick.
    virtual std::uint32_t MillisecondTick() = 0;
    // Suspends the calling thread (or, for a simulated clock, lets time pass).
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The local calendar date and time of day.
    virtual std::tm LocalTime() = 0;
};

// The real clock: CLOCK_MONOTONIC for the counter (nanosecond ticks) and the tick, nanosleep for
// sleeping, localtime_r for the calendar.
class SystemTimeSource final : public TimeSource {
  public:
    bool CounterFrequency(std::int64_t* ticks_per_second) override;
    std::int64_t Counter() override;
    std::uint32_t MillisecondTick() override;
    void Sleep(std::uint32_t milliseconds) override;
    std::tm LocalTime() override;
};

// A simulated clock for tests. Time is held in nanoseconds and moves only when told to: by
// Advance*, by Sleep, or by a fixed step after every counter or tick read, which lets busy-wait
// loops on the clock finish.
class ManualTimeSource final : public TimeSource {
  public:
    // Starts at one second rather than zero, as a real counter never reads zero.
    static constexpr std::int64_t kDefaultStartNs = 1'000'000'000;

    explicit ManualTimeSource(std::int64_t counter_frequency = 1'000'000, bool has_counter = true);

    bool CounterFrequency(std::int64_t* ticks_per_second) override;
    std::int64_t Counter() override;
    std::uint32_t MillisecondTick() override;
    void Sleep(std::uint32_t milliseconds) override;
    std::tm LocalTime() override;

    void SetNowNanoseconds(std::int64_t ns) { now_ns_ = ns; }
    std::int64_t NowNanoseconds() const { return now_ns_; }
    void AdvanceNanoseconds(std::int64_t ns) { now_ns_ += ns; }
    void AdvanceMilliseconds(std::int64_t ms) { now_ns_ += ms * 1'000'000; }
    void AdvanceSeconds(double seconds);

    // Time added after each Counter or MillisecondTick read (0: reads do not move time).
    void SetStepPerRead(std::int64_t ns) { step_per_read_ns_ = ns; }
    void SetHasCounter(bool has_counter) { has_counter_ = has_counter; }
    void SetLocalTime(const std::tm& local) { local_time_ = local; }

    std::int64_t Reads() const { return reads_; }
    std::int64_t SleptMilliseconds() const { return slept_ms_; }

  private:
    void AfterRead();

    std::int64_t frequency_;
    bool has_counter_;
    std::int64_t now_ns_ = kDefaultStartNs;
    std::int64_t step_per_read_ns_ = 0;
    std::int64_t reads_ = 0;
    std::int64_t slept_ms_ = 0;
    std::tm local_time_{};
};

// The source every function below reads. nullptr restores the system clock. The caller keeps
// ownership and must keep the source alive while it is installed.
void SetTimeSource(TimeSource* source);
TimeSource& CurrentTimeSource();

// Installs a source for the lifetime of a scope and restores the previous one afterwards.
class ScopedTimeSource {
  public:
    explicit ScopedTimeSource(TimeSource* source);
    ~ScopedTimeSource();
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

  private:
    TimeSource* previous_;
};

bool CounterFrequency(std::int64_t* ticks_per_second);
std::int64_t Counter();
std::uint32_t MillisecondTick();
void Sleep(std::uint32_t milliseconds);
std::tm LocalTime();

#ifdef __EMSCRIPTEN__
// In a browser the page's events, audio and the showing of the canvas run only while the program
// waits, so the blocking loops of a game hand the browser its turns here. A presented frame
// yields at once. The system clock's reads and the message pump yield once a millisecond of wall
// time has passed since the last yield, so a loop spinning on them yields about once per
// millisecond instead of on every call. Between FrameDrawingStarted and FramePresented they hold
// back, or the browser would show (and then clear) a half-drawn canvas; a frame that is never
// presented holds them back for kFrameHoldMilliseconds at most.
constexpr double kFrameHoldMilliseconds = 250.0;
void YieldToBrowser();
void FrameDrawingStarted();
void FramePresented();
#endif

}  // namespace vemtrax::platform
