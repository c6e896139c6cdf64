#include "engine/shell/lifecycle.h"

#include <algorithm>
#include <array>

namespace vemtrax {

namespace {

struct Entry {
    int place = 0;
    std::string name;
    LifecycleStep step;
};

constexpr std::size_t kEventCount = static_cast<std::size_t>(LifecycleEvent::Teardown) + 1;

struct LifecycleState {
    std::array<std::vector<Entry>, kEventCount> steps;
    LifecycleTrace trace;
    bool baseRegistered = false;
};

LifecycleState& State() {
    static LifecycleState state;
    return state;
}

std::vector<Entry>& StepsOf(LifecycleEvent event) {
    LifecycleState& s = State();
    if (!s.baseRegistered) {
        // Set first, since the base registration comes back here.
        s.baseRegistered = true;
        RegisterBaseLifecycleSteps();
    }
    return s.steps[static_cast<std::size_t>(event)];
}

}  // namespace

void RegisterLifecycleStep(LifecycleEvent event, int place, const char* name, LifecycleStep step) {
    std::vector<Entry>& steps = StepsOf(event);
    steps.erase(
        std::remove_if(steps.begin(), steps.end(), [&](const Entry& e) { return e.name == name; }),
        steps.end());
    // After every step of a lower or equal place: equal places keep their registration order.
    auto at = std::upper_bound(steps.begin(), steps.end(), place,
                               [](int p, const Entry& e) { return p < e.place; });
    steps.insert(at, Entry{place, name, std::move(step)});
}

void UnregisterLifecycleStep(LifecycleEvent event, const char* name) {
    std::vector<Entry>& steps = StepsOf(event);
    steps.erase(
        std::remove_if(steps.begin(), steps.end(), [&](const Entry& e) { return e.name == name; }),
        steps.end());
}

bool RunLifecycleEvent(LifecycleEvent event) {
    // A copy: a step may register or remove steps (a subsystem starting or closing).
    const std::vector<Entry> steps = StepsOf(event);
    for (const Entry& entry : steps) {
        if (State().trace) State().trace(event, entry.name);
        const bool ok = entry.step();
        if (!ok && event == LifecycleEvent::RebuildAfterReset) return false;
    }
    return true;
}

std::vector<std::string> LifecycleStepNames(LifecycleEvent event) {
    std::vector<std::string> names;
    for (const Entry& entry : StepsOf(event)) names.push_back(entry.name);
    return names;
}

void SetLifecycleTrace(LifecycleTrace trace) {
    State().trace = std::move(trace);
}

}  // namespace vemtrax
