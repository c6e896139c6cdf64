#include "engine/core/clock.h"

#include <ctime>

#include "platform/clock/clock.h"

namespace vemtrax {

namespace {

// base, last and stop of one time source: ticks of the counter or seconds of the tick.
template <typename T>
struct TimerMarks {
    T base = 0;
    T last = 0;
    T stop = 0;
};

struct TimerState {
    bool counter_chosen = false;
    bool has_counter = false;
    std::int64_t ticks_per_second = 0;
    TimerMarks<std::int64_t> counter;  // counter mode, in ticks
    TimerMarks<double> tick;           // tick mode, in seconds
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

// Runs a valid command on the marks of the chosen source. read() gives the source's now, tenth is
// a tenth of a second in its unit and seconds() turns a difference of its unit into seconds.
template <typename T, typename Read, typename Seconds>
float RunCommand(TimerMarks<T>& m, int command, Read read, T tenth, Seconds seconds) {
    bool& stopped = g_timer.stopped;
    bool frozen = m.stop != 0 && command != TimerStart && command != TimerAbsoluteTime;
    T now = frozen ? m.stop : read();
    switch (command) {
        case TimerReset:
            m.base = now;
            m.last = now;
            m.stop = 0;
            stopped = false;
            return 0.0f;
        case TimerStart:
            if (stopped) m.base += now - m.stop;
            m.stop = 0;
            m.last = now;
            stopped = false;
            return 0.0f;
        case TimerStop:
            if (!stopped) {
                m.stop = now;
                m.last = now;
                stopped = true;
            }
            return 0.0f;
        case TimerAdvance:
            // Running, stop is 0: a tenth added to it would freeze the clock at 0.1 s absolute.
            if (m.stop != 0) {
                m.stop += tenth;
            } else {
                m.base -= tenth;
                m.last -= tenth;
            }
            return 0.0f;
        case TimerAbsoluteTime:
            return seconds(now);
        case TimerAppTime:
            return seconds(now - m.base);
        default: {  // TimerElapsedTime
            float elapsed = seconds(now - m.last);
            m.last = now;
            return elapsed;
        }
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
    if (g_timer.has_counter) {
        const double frequency = static_cast<double>(g_timer.ticks_per_second);
        return RunCommand(
            g_timer.counter, command, [] { return platform::Counter(); },
            g_timer.ticks_per_second / 10,
            [frequency](std::int64_t ticks) {
                return static_cast<float>(static_cast<double>(ticks) / frequency);
            });
    }
    return RunCommand(g_timer.tick, command, TickSeconds, 0.1,
                      [](double seconds) { return static_cast<float>(seconds); });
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
