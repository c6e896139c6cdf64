#include "platform/clock/clock.h"

#include <cerrno>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/em_js.h>
#include <emscripten/html5.h>

// The browser's turn through a posted message: a zero timer is stretched to 4 ms once timers nest,
// and a game loop that busy-waits for its tick would then fall behind its 30 ticks a second.
EM_ASYNC_JS(void, VemtraxMessageTurn, (), {
    if (!Module["vemtraxTurn"]) {
        var channel = new MessageChannel();
        var waiting = [];
        channel.port1.onmessage = function() {
            var resume = waiting.shift();
            if (resume) resume();
        };
        Module["vemtraxTurn"] = function() {
            return new Promise(function(resolve) {
                waiting.push(resolve);
                channel.port2.postMessage(0);
            });
        };
    }
    await Module["vemtraxTurn"]();
});
#endif

namespace vemtrax::platform {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

SystemTimeSource& SystemSource() {
    static SystemTimeSource source;
    return source;
}

TimeSource* g_source = nullptr;

#ifdef __EMSCRIPTEN__
// Wall time (Date.now), not the performance clock the program reads: a page may slow or stop
// that one, and a busy loop must still yield.
double g_lastYieldMs = 0.0;
double g_drawingSinceMs = -1.0;  // below 0: no frame is being drawn
bool g_yielding = false;

void YieldNow() {
    // Code the browser runs while we wait must not wait again inside the same wait.
    if (g_yielding) return;
    g_yielding = true;
    VemtraxMessageTurn();
    g_yielding = false;
    g_lastYieldMs = emscripten_date_now();
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
void YieldToBrowser() {
    const double now = emscripten_date_now();
    if (now - g_lastYieldMs < 1.0 && now >= g_lastYieldMs) return;
    if (g_drawingSinceMs >= 0.0) {
        if (now - g_drawingSinceMs < kFrameHoldMilliseconds && now >= g_drawingSinceMs) return;
        g_drawingSinceMs = -1.0;
    }
    YieldNow();
}

void FrameDrawingStarted() {
    g_drawingSinceMs = emscripten_date_now();
}

void FramePresented() {
    g_drawingSinceMs = -1.0;
    YieldNow();
}
#endif

bool SystemTimeSource::CounterFrequency(std::int64_t* ticks_per_second) {
    if (ticks_per_second == nullptr) return false;
    *ticks_per_second = kNsPerSecond;
    return true;
}

std::int64_t SystemTimeSource::Counter() {
#ifdef __EMSCRIPTEN__
    YieldToBrowser();
#endif
    return MonotonicNanoseconds();
}

std::uint32_t SystemTimeSource::MillisecondTick() {
#ifdef __EMSCRIPTEN__
    YieldToBrowser();
#endif
    // Truncation to 32 bits wraps after 49.7 days, as an uptime tick does.
    return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000);
}

void SystemTimeSource::Sleep(std::uint32_t milliseconds) {
#ifdef __EMSCRIPTEN__
    // The browser's turn for the whole wait; no nested wait from a callback it runs meanwhile.
    if (g_yielding) return;
    g_yielding = true;
    emscripten_sleep(milliseconds);
    g_yielding = false;
    g_lastYieldMs = emscripten_date_now();
#else
    timespec request{};
    request.tv_sec = static_cast<time_t>(milliseconds / 1000);
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
    timespec remaining{};
    // Signals interrupt nanosleep; sleep out the rest.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
#endif
}

std::tm SystemTimeSource::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

ManualTimeSource::ManualTimeSource(std::int64_t counter_frequency, bool has_counter)
    : frequency_(counter_frequency > 0 ? counter_frequency : 1), has_counter_(has_counter) {
    // 1 January 2000, 00:00:00 unless a test sets another date.
    local_time_.tm_mday = 1;
    local_time_.tm_year = 100;
    local_time_.tm_wday = 6;
    local_time_.tm_isdst = 0;
}

bool ManualTimeSource::CounterFrequency(std::int64_t* ticks_per_second) {
    if (!has_counter_ || ticks_per_second == nullptr) return false;
    *ticks_per_second = frequency_;
    return true;
}

std::int64_t ManualTimeSource::Counter() {
    // Split to keep now * frequency from overflowing.
    std::int64_t seconds = now_ns_ / kNsPerSecond;
    std::int64_t rest = now_ns_ % kNsPerSecond;
    std::int64_t ticks = seconds * frequency_ + rest * frequency_ / kNsPerSecond;
    AfterRead();
    return ticks;
}

std::uint32_t ManualTimeSource::MillisecondTick() {
    auto tick = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now_ns_ / 1'000'000));
    AfterRead();
    return tick;
}

void ManualTimeSource::Sleep(std::uint32_t milliseconds) {
    slept_ms_ += milliseconds;
    AdvanceMilliseconds(milliseconds);
}

std::tm ManualTimeSource::LocalTime() {
    return local_time_;
}

void ManualTimeSource::AdvanceSeconds(double seconds) {
    now_ns_ += static_cast<std::int64_t>(seconds * static_cast<double>(kNsPerSecond));
}

void ManualTimeSource::AfterRead() {
    ++reads_;
    now_ns_ += step_per_read_ns_;
}

void SetTimeSource(TimeSource* source) {
    g_source = source;
}

TimeSource& CurrentTimeSource() {
    return g_source != nullptr ? *g_source : SystemSource();
}

ScopedTimeSource::ScopedTimeSource(TimeSource* source) : previous_(g_source) {
    SetTimeSource(source);
}

ScopedTimeSource::~ScopedTimeSource() {
    SetTimeSource(previous_);
}

bool CounterFrequency(std::int64_t* ticks_per_second) {
    return CurrentTimeSource().CounterFrequency(ticks_per_second);
}

std::int64_t Counter() {
    return CurrentTimeSource().Counter();
}

std::uint32_t MillisecondTick() {
    return CurrentTimeSource().MillisecondTick();
}

void Sleep(std::uint32_t milliseconds) {
    CurrentTimeSource().Sleep(milliseconds);
}

std::tm LocalTime() {
    return CurrentTimeSource().LocalTime();
}

}  // namespace vemtrax::platform
