// Frame pacing: the swap interval a game asks for and a cap on frames per second, kept by
// sleeping at the end of each frame on the platform clock (tests drive it).
#include "engine/graphics/render_state.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

int g_frameRateCap = 0;
std::int64_t g_nextFrameAt = 0;  // counter ticks; 0: no frame ended under the cap yet

}  // namespace

void SetVSync(bool on) {
    SetSwapIntervalOverride(on ? 1 : 0);
}

bool GetVSync() {
    return GetSwapIntervalOverride() == 1;
}

void SetFrameRateCap(int framesPerSecond) {
    g_frameRateCap = std::clamp(framesPerSecond, 0, 1000);
    g_nextFrameAt = 0;
}

int GetFrameRateCap() {
    return g_frameRateCap;
}

void PaceFrame() {
    std::int64_t frequency = 0;
    if (g_frameRateCap <= 0 || !platform::CounterFrequency(&frequency) || frequency <= 0) return;
    const std::int64_t period = std::max<std::int64_t>(1, frequency / g_frameRateCap);
    const std::int64_t now = platform::Counter();
    if (g_nextFrameAt == 0 || now - g_nextFrameAt > period) {
        // The first frame, or one that ran more than a frame late: the schedule starts again
        // from now rather than rushing frames to catch up.
        g_nextFrameAt = now + period;
        return;
    }
    // Whole milliseconds, rounded up: a frame that ends a little late makes the next wait
    // shorter, since the schedule moves by exact periods, so the rate keeps the cap on average.
    if (now < g_nextFrameAt) {
        const std::int64_t ticks = g_nextFrameAt - now;
        const std::int64_t ms = (ticks * 1000 + frequency - 1) / frequency;
        platform::Sleep(static_cast<std::uint32_t>(ms));
    }
    g_nextFrameAt += period;
}

}  // namespace vemtrax
