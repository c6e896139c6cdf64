// Finite state machines for game logic: states and events are 32-bit values chosen by the game,
// state 0 means no state, and each state has a bounded list of transitions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vemtrax {

struct StateNode {
    std::uint32_t capacity;             // transition slots, at least 1
    std::vector<std::int32_t> events;   // event value of each slot
    std::vector<std::int32_t> targets;  // target state of each slot; 0 = empty
    std::int32_t state;                 // the state this node describes
};

struct StateMachine {
    std::map<std::int32_t, std::unique_ptr<StateNode>> nodes;
    std::int32_t currentState;
};

// The device set-up creates the table and the shutdown deletes it with every machine. Creating it
// while one exists deletes the old one first. Without a table every operation below does nothing
// and answers 0.
void CreateStateMachineTable();
void DeleteStateMachineTable();

// Every operation checks its machine handle; one that names no machine does nothing and
// answers 0.
int CreateStateMachine(std::int32_t initialState);
// A capacity of 0 or less gives 1. A node that cannot be allocated is not added.
void AddState(int machine, std::int32_t state, int capacity);
void AddTransition(int machine, std::int32_t state, std::int32_t event, std::int32_t target);
std::int32_t GetState(int machine);
void SetState(int machine, std::int32_t state);
std::int32_t FeedEvent(int machine, std::int32_t event);

}  // namespace vemtrax
