/*
 * Tests the table of event-driven state machines. Each machine has a current state and nodes keyed
 * by state, and each node holds a fixed number of event-to-target slots. FeedEvent looks up the
 * current state's node, follows the first slot matching the event and returns the resulting state.
 * State 0 means no state: a machine whose current state has no node falls to 0 on its next event
 * and stays there. The fixture creates the table before each test and deletes it after.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/core.h"

using namespace vemtrax;

namespace {

class StateMachinesTest : public ::testing::Test {
  protected:
    void SetUp() override { CreateStateMachineTable(); }
    void TearDown() override { DeleteStateMachineTable(); }
};

// State 5 has no node, so the first event moves the machine to 0, and later events leave it there.
TEST_F(StateMachinesTest, MachineInAStateWithoutNodeFallsToNoState) {
    int m = CreateStateMachine(5);
    ASSERT_NE(m, 0);
    EXPECT_EQ(GetState(m), 5);
    EXPECT_EQ(FeedEvent(m, 1), 0);
    EXPECT_EQ(GetState(m), 0);
    EXPECT_EQ(FeedEvent(m, 1), 0);
}

TEST_F(StateMachinesTest, EventsFollowTransitions) {
    int m = CreateStateMachine(1);
    AddState(m, 1, 4);
    AddState(m, 2, 1);
    AddState(m, 3, 1);
    AddTransition(m, 1, 7, 2);
    AddTransition(m, 1, 8, 3);
    AddTransition(m, 3, 0, 1);  // event value 0 is an ordinary event
    struct Step {
        int event;
        int state;
    };
    // Trace: 9 has no slot in state 1, so it stays; 8 goes to 3; 7 has no slot in 3; 0 returns to
    // 1; 7 goes to 2, whose node has no slots, so it stays at 2.
    for (const Step& s : std::vector<Step>{{9, 1}, {8, 3}, {7, 3}, {0, 1}, {7, 2}, {7, 2}}) {
        EXPECT_EQ(FeedEvent(m, s.event), s.state) << "event " << s.event;
        EXPECT_EQ(GetState(m), s.state);
    }
}

TEST_F(StateMachinesTest, SlotRules) {
    struct Transition {
        int event;
        int target;
    };
    struct Case {
        const char* name;
        int capacity;
        std::vector<Transition> transitions;
        int event;
        int expected;
    };
    // Slots fill in order and the first matching event wins. A capacity below 1 still gives one
    // slot. A target of 0 is not stored, so that slot stays free for the next transition.
    const std::vector<Case> cases = {
        {"first added wins", 3, {{4, 2}, {4, 3}}, 4, 2},
        {"a full node drops the third", 2, {{1, 2}, {2, 3}, {4, 5}}, 4, 1},
        {"capacity 0 holds one", 0, {{1, 2}, {4, 5}}, 4, 1},
        {"capacity 0 keeps its one", 0, {{1, 2}, {4, 5}}, 1, 2},
        {"negative capacity holds one", -3, {{4, 5}, {6, 7}}, 4, 5},
        {"target 0 leaves the slot empty", 1, {{4, 0}, {4, 3}}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int m = CreateStateMachine(1);
        AddState(m, 1, c.capacity);
        for (int s : {2, 3, 5, 7}) AddState(m, s, 1);
        for (const Transition& t : c.transitions) AddTransition(m, 1, t.event, t.target);
        EXPECT_EQ(FeedEvent(m, c.event), c.expected);
    }
}

TEST_F(StateMachinesTest, AddStateKeepsAnExistingNode) {
    int m = CreateStateMachine(1);
    AddState(m, 1, 1);
    AddTransition(m, 1, 4, 2);
    // AddState on a state that already has a node neither replaces it nor changes its capacity, so
    // the next transition finds no free slot.
    AddState(m, 1, 5);  // no effect: still one slot, still holding 4 -> 2
    AddTransition(m, 1, 5, 3);
    AddState(m, 2, 1);
    AddState(m, 3, 1);
    EXPECT_EQ(FeedEvent(m, 5), 1);
    EXPECT_EQ(FeedEvent(m, 4), 2);
}

TEST_F(StateMachinesTest, TransitionToAMissingNodeIsDropped) {
    int m = CreateStateMachine(1);
    AddState(m, 1, 2);
    AddTransition(m, 9, 4, 2);  // no node 9
    EXPECT_EQ(FeedEvent(m, 4), 1);
}

TEST_F(StateMachinesTest, SetStateNeedsNoNode) {
    // A machine starting in state 0 ignores events until SetState puts it in a state with a node.
    // SetState accepts any number, even one without a node.
    int m = CreateStateMachine(0);
    AddState(m, 1, 1);
    AddTransition(m, 1, 3, 1);
    EXPECT_EQ(FeedEvent(m, 3), 0);  // no state: events do nothing
    SetState(m, 1);
    EXPECT_EQ(FeedEvent(m, 3), 1);
    SetState(m, 42);
    EXPECT_EQ(GetState(m), 42);
    EXPECT_EQ(FeedEvent(m, 3), 0);
}

TEST_F(StateMachinesTest, MachinesAreIndependentAndNumberedFromOne) {
    int a = CreateStateMachine(1);
    int b = CreateStateMachine(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    AddState(a, 1, 1);
    AddState(a, 2, 1);
    AddTransition(a, 1, 3, 2);
    EXPECT_EQ(FeedEvent(b, 3), 0);  // b has no nodes
    EXPECT_EQ(FeedEvent(a, 3), 2);
}

TEST_F(StateMachinesTest, HandlesThatNameNothingAreIgnored) {
    int m = CreateStateMachine(1);
    // Handle 2 was never created, so it is as invalid as 0, -1 and 1000; none of these calls may
    // touch machine 1.
    for (int h : {0, -1, 2, 1000}) {
        SCOPED_TRACE(h);
        AddState(h, 1, 1);
        AddTransition(h, 1, 1, 1);
        SetState(h, 3);
        EXPECT_EQ(GetState(h), 0);
        EXPECT_EQ(FeedEvent(h, 1), 0);
    }
    EXPECT_EQ(GetState(m), 1);
}

TEST_F(StateMachinesTest, TableLifecycle) {
    int m = CreateStateMachine(3);
    // After deletion, creation fails with 0. A new table numbers from 1 again, and old handles do
    // not reach the earlier machines.
    DeleteStateMachineTable();
    EXPECT_EQ(CreateStateMachine(1), 0);
    EXPECT_EQ(GetState(m), 0);
    CreateStateMachineTable();
    EXPECT_EQ(GetState(m), 0);
    EXPECT_EQ(CreateStateMachine(7), 1);
    EXPECT_EQ(GetState(1), 7);
}

}  // namespace
