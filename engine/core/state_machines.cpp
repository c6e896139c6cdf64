/*
 * Keeps state machines in a HandleTable held by g_machines, each machine a map from state value to
 * a node with fixed-size parallel event and target arrays. AddState and AddTransition build the
 * nodes, SetState and FeedEvent move currentState, and Node looks a state up. Transitions fill
 * slots in order, so the first slot with target 0 ends the used ones.
 */
#include "engine/core/state_machines.h"

#include <new>

#include "engine/core/handle_table.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

using StateMachineTable = HandleTable<StateMachine>;

std::unique_ptr<StateMachineTable> g_machines;

StateMachine* Machine(int handle) {
    return g_machines ? g_machines->Get(handle) : nullptr;
}

// For the checking mode: null when the handle names a machine.
const char* MachineFault(int handle) {
    if (!g_machines) return check::kBeforeDevice;
    return g_machines->IsValid(handle) ? nullptr : "no state machine has this handle";
}

// Null for a state never added; find adds no entry to the map.
StateNode* Node(StateMachine& machine, std::int32_t state) {
    auto it = machine.nodes.find(state);
    return it != machine.nodes.end() ? it->second.get() : nullptr;
}

}  // namespace

void CreateStateMachineTable() {
    DeleteStateMachineTable();
    g_machines = std::make_unique<StateMachineTable>();
}

void DeleteStateMachineTable() {
    g_machines.reset();
}

int CreateStateMachine(std::int32_t initialState) {
    VEMTRAX_CHECK_CALL(g_machines ? nullptr : check::kBeforeDevice);
    if (!g_machines) return 0;
    auto machine = std::make_unique<StateMachine>();
    machine->currentState = initialState;
    return g_machines->Add(std::move(machine));
}

void AddState(int machine, std::int32_t state, int capacity) {
    VEMTRAX_CHECK(machine, MachineFault(machine));
    StateMachine* m = Machine(machine);
    // A state already present keeps its node and its transitions.
    if (m == nullptr || Node(*m, state) != nullptr) return;
    auto slots = static_cast<std::uint32_t>(capacity < 1 ? 1 : capacity);
    // Allocation failure from make_unique or assign is caught, leaving the machine without this
    // state.
    try {
        auto node = std::make_unique<StateNode>();
        node->capacity = slots;
        node->events.assign(slots, 0);
        node->targets.assign(slots, 0);
        node->state = state;
        m->nodes.emplace(state, std::move(node));
    } catch (const std::bad_alloc&) {
        // An absurd capacity: the state is simply not added.
    }
}

void AddTransition(int machine, std::int32_t state, std::int32_t event, std::int32_t target) {
    VEMTRAX_CHECK(machine, MachineFault(machine));
    StateMachine* m = Machine(machine);
    if (m == nullptr) return;
    StateNode* node = Node(*m, state);
    if (node == nullptr) return;
    for (std::uint32_t i = 0; i < node->capacity; ++i) {
        // A target of 0 written here leaves the slot looking empty, so a later transition can take
        // it.
        if (node->targets[i] == 0) {
            node->events[i] = event;
            node->targets[i] = target;
            return;
        }
    }
}

std::int32_t GetState(int machine) {
    VEMTRAX_CHECK(machine, MachineFault(machine));
    StateMachine* m = Machine(machine);
    return m != nullptr ? m->currentState : 0;
}

void SetState(int machine, std::int32_t state) {
    VEMTRAX_CHECK(machine, MachineFault(machine));
    StateMachine* m = Machine(machine);
    if (m != nullptr) m->currentState = state;
}

std::int32_t FeedEvent(int machine, std::int32_t event) {
    VEMTRAX_CHECK(machine, MachineFault(machine));
    StateMachine* m = Machine(machine);
    // State 0 has no node and takes no events.
    if (m == nullptr || m->currentState == 0) return 0;
    StateNode* node = Node(*m, m->currentState);
    if (node == nullptr) {
        m->currentState = 0;
        return 0;
    }
    // Stops at the first empty slot, since slots fill in order; with two equal events the earlier
    // slot wins.
    for (std::uint32_t i = 0; i < node->capacity && node->targets[i] != 0; ++i) {
        if (node->events[i] == event) {
            m->currentState = node->targets[i];
            break;
        }
    }
    return m->currentState;
}

}  // namespace vemtrax
