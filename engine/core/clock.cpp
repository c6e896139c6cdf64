#include "engine/core/clock.h"

#include <ctime>

#include "platform/clock/clock.h"

namespace vemtrax {

namespace {

struct TimerState {
    bool counter_chosen = false;
    bool has_counter = false;
    std::int64_t ticks_per_second = 0;
    // Counter mode, in ticks.
    std::int64_t base_ticks = 0;
    std::int64_t last_ticks = 0;
    std::int64_t stop_ticks = 0;
    // Tick mode, in seconds.
    double base_seconds = 0.0;
    double last_seconds = 0.0;
    double stop_seconds = 0.0;
    bool stopped = true;
    // The millisecond tick extended past its 32-bit wrap.
    bool tick_seen = false;
    std::uint32_t last_raw_tick = 0;
    std::uint64_t extended_tick = 0;
};

TimerState g_timer;

double TickSeconds() {
    std::uint32_t raw = platform::MillisecondTick();
    if (!g_timer.tick_seen) {
        g_timer.tick_seen = true;
        g_timer.extended_tick = raw;
    } else {
        // Unsigned difference: correct across the wrap from 0xFFFFFFFF to 0.
        g_timer.extended_tick += static_cast<std::uint32_t>(raw - g_timer.last_raw_tick);
    }
    g_timer.last_raw_tick = raw;
    return static_cast<double>(g_timer.extended_tick) * 0.001;
}

float CounterMode(int command) {
    TimerState& t = g_timer;
    bool frozen = t.stop_ticks != 0 && command != TimerStart && command != TimerAbsoluteTime;
    std::int64_t now = frozen ? t.stop_ticks : platform::Counter();
    auto seconds = [&t](std::int64_t ticks) {
        return static_cast<float>(static_cast<double>(ticks) /
                                  static_cast<double>(t.ticks_per_second));
    };
    switch (command) {
        case TimerReset:
            t.base_ticks = now;
            t.last_ticks = now;
            t.stop_ticks = 0;
            t.stopped = false;
            return 0.0f;
        case TimerStart:
            if (t.stopped) t.base_ticks += now - t.stop_ticks;
            t.stop_ticks = 0;
            t.last_ticks = now;
            t.stopped = false;
            return 0.0f;
        case TimerStop:
            if (!t.stopped) {
                t.stop_ticks = now;
                t.last_ticks = now;
                t.stopped = true;
            }
            return 0.0f;
        case TimerAdvance: {
            std::int64_t tenth = t.ticks_per_second / 10;
            if (t.stop_ticks != 0) {
                t.stop_ticks += tenth;
            } else {
                t.base_ticks -= tenth;
                t.last_ticks -= tenth;
            }
            return 0.0f;
        }
        case TimerAbsoluteTime:
            return seconds(now);
        case TimerAppTime:
            return seconds(now - t.base_ticks);
        case TimerElapsedTime: {
            float elapsed = seconds(now - t.last_ticks);
            t.last_ticks = now;
            return elapsed;
        }
        default:
            return -1.0f;
    }
}

float TickMode(int command) {
    TimerState& t = g_timer;
    bool frozen = t.stop_seconds != 0.0 && command != TimerStart && command != TimerAbsoluteTime;
    double now = frozen ? t.stop_seconds : TickSeconds();
    switch (command) {
        case TimerReset:
            t.base_seconds = now;
            t.last_seconds = now;
            t.stop_seconds = 0.0;
            t.stopped = false;
            return 0.0f;
        case TimerStart:
            if (t.stopped) t.base_seconds += now - t.stop_seconds;
            t.stop_seconds = 0.0;
            t.last_seconds = now;
            t.stopped = false;
            return 0.0f;
        case TimerStop:
            if (!t.stopped) {
                t.stop_seconds = now;
                t.last_seconds = now;
                t.stopped = true;
            }
            return 0.0f;
        case TimerAdvance:
            if (t.stop_seconds != 0.0) {
                t.stop_seconds += 0.1;
            } else {
                t.base_seconds -= 0.1;
                t.last_seconds -= 0.1;
            }
            return 0.0f;
        case TimerAbsoluteTime:
            return static_cast<float>(now);
        case TimerAppTime:
            return static_cast<float>(now - t.base_seconds);
        case TimerElapsedTime: {
            auto elapsed = static_cast<float>(now - t.last_seconds);
            t.last_seconds = now;
            return elapsed;
        }
        default:
            return -1.0f;
    }
}

DXString FormatLocalTime(const char* format, bool upper) {
    std::tm local = platform::LocalTime();
    char buffer[80];
    if (std::strftime(buffer, sizeof buffer, format, &local) == 0) buffer[0] = '\0';
    DXString text(buffer);
    return upper ? ToUpper(text) : text;
}

}  // namespace

float Timer(int command) {
    // An unknown command changes nothing, not even the first-call choice of counter.
    if (command < TimerReset || command > TimerElapsedTime) return -1.0f;
    if (!g_timer.counter_chosen) {
        g_timer.counter_chosen = true;
        std::int64_t frequency = 0;
        g_timer.has_counter = platform::CounterFrequency(&frequency) && frequency > 0;
        g_timer.ticks_per_second = g_timer.has_counter ? frequency : 0;
    }
    return g_timer.has_counter ? CounterMode(command) : TickMode(command);
}

float ElapsedTime() {
    return Timer(TimerElapsedTime);
}

void ResetTimer() {
    Timer(TimerReset);
}

std::uint32_t GetMilliseconds() {
    return platform::MillisecondTick();
}

void Wait(std::uint32_t milliseconds) {
    platform::Sleep(milliseconds);
}

DXString DateString() {
    return FormatLocalTime("%d %b %Y", true);
}

DXString TimeString() {
    return FormatLocalTime("%H:%M:%S", false);
}

void RestoreTimerInitialState() {
    g_timer = TimerState{};
}

}  // namespace vemtrax
