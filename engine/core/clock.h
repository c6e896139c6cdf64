/// \file
/// Clock and frame timing: the program-wide stopwatch, the millisecond tick, sleeping, and the
/// date and time of day as text. Time is read through platform/clock, whose source tests can
/// replace.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup core
/// @{

/// The commands of Timer.
enum TimerCommand : int {
    TimerReset = 0,         ///< Restarts app time and the elapsed-time mark at 0 and runs.
    TimerStart = 1,         ///< Runs again; the stopped interval is left out of app time.
    TimerStop = 2,          ///< Freezes the clock: app time stays, elapsed time reads 0.
    TimerAdvance = 3,       ///< Moves the clock on by 0.1 s.
    TimerAbsoluteTime = 4,  ///< The clock's own reading in seconds.
    TimerAppTime = 5,       ///< Seconds since the last TimerReset, stopped intervals left out.
    TimerElapsedTime = 6,   ///< Seconds since the previous elapsed-time query.
};

/// The stopwatch. Returns seconds for TimerAbsoluteTime, TimerAppTime and TimerElapsedTime, 0 for
/// the other commands and -1 (changing nothing) for a number outside 0 to 6.
/// There is one stopwatch for the whole program, stopped at 0 until the first TimerReset (the
/// device set-up does one). TimerAdvance on a frozen timer moves the frozen time on by 0.1 s; on
/// a running timer it moves the base and the elapsed-time mark back by 0.1 s, so app time and the
/// next elapsed interval grow by 0.1 s instead of the clock jumping to an absolute 0.1 s.
/// In millisecond-tick mode the 32-bit tick is unwrapped, so intervals stay right across its wrap.
float Timer(int command);

/// Seconds since the previous elapsed-time query (Timer(TimerElapsedTime)), whoever made it; 0
/// while the stopwatch is stopped.
float ElapsedTime();

/// Timer(TimerReset), result discarded.
void ResetTimer();

/// The millisecond tick of the platform clock (milliseconds since an arbitrary start; it wraps
/// after 2^32 ms, some 49.7 days).
std::uint32_t GetMilliseconds();

/// Suspends the calling thread for the given milliseconds.
void Wait(std::uint32_t milliseconds);

/// Local date as `"%d %b %Y"` upper-cased, e.g. "07 MAR 2024".
DXString DateString();

/// Local time of day as `"%H:%M:%S"` on the 24-hour clock, e.g. "21:05:09".
DXString TimeString();

/// Puts the stopwatch back to its state at program start (counter kind not yet chosen, stopped,
/// every time zero). For use after replacing the platform time source, as in tests.
void RestoreTimerInitialState();

/// @}

}  // namespace vemtrax
