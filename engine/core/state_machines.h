/// \file
/// Finite state machines for game logic: states and events are 32-bit values chosen by the game,
/// state 0 means no state, and each state has a bounded list of transitions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vemtrax {

/// \addtogroup core
/// @{

/// One state of a machine with its transitions.
struct StateNode {
    std::uint32_t capacity;             ///< transition slots, at least 1
    std::vector<std::int32_t> events;   ///< event value of each slot
    std::vector<std::int32_t> targets;  ///< target state of each slot; 0 = empty
    std::int32_t state;                 ///< the state this node describes
};

/// A machine: its states by value and the state it is in.
struct StateMachine {
    std::map<std::int32_t, std::unique_ptr<StateNode>> nodes;  ///< the states added
    std::int32_t currentState;                                 ///< 0: no state
};

/// Makes the table. The device set-up creates it and the shutdown deletes it with every machine;
/// creating it while one exists deletes the old one first. Without a table every operation below
/// does nothing and answers 0.
void CreateStateMachineTable();
/// Deletes the table and every machine in it. Harmless without a table.
void DeleteStateMachineTable();

// Every operation checks its machine handle; one that names no machine does nothing and
// answers 0.

/// A new machine in initialState (which need not be added yet); its handle, or 0 without a table.
int CreateStateMachine(std::int32_t initialState);
/// Adds a state with room for capacity transitions; a capacity of 0 or less gives 1. A state the
/// machine has already, or a node that cannot be allocated, is not added.
void AddState(int machine, std::int32_t state, int capacity);
/// Adds "on event go to target" to the state's first empty slot. Ignored when the state was not
/// added or its slots are full; a target of 0 marks the slot empty, so it adds nothing.
void AddTransition(int machine, std::int32_t state, std::int32_t event, std::int32_t target);
/// The current state.
std::int32_t GetState(int machine);
/// Makes state the current one, without checking it was added.
void SetState(int machine, std::int32_t state);
/// Takes the current state's first transition on event and returns the new current state; the
/// state stays when no transition matches. In state 0 nothing happens and 0 comes back; a current
/// state that was never added becomes 0.
std::int32_t FeedEvent(int machine, std::int32_t event);

/// @}

}  // namespace vemtrax
