/*
 * Checks HandleTable<Tracked>: handles start at 1, freed slots are reused lowest first, Count
 * keeps its high mark while LiveCount tracks occupied slots, bad handles are rejected, and
 * iteration follows slot order. Further tests cover removal during ForEach, DestroyAll, the
 * destructor, Release and move assignment. Tracked appends its id to a shared log when destroyed,
 * so each test reads the log to see which elements the table deleted and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/handle_table.h"

namespace vemtrax {
namespace {

// Records its destruction, so tests can see which elements the table deleted and in what order.
struct Tracked {
    Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

using Table = HandleTable<Tracked>;

int AddTracked(Table& table, int id, std::vector<int>* log) {
    return table.Add(std::make_unique<Tracked>(id, log));
}

std::vector<std::pair<int, int>> Live(const Table& table) {
    std::vector<std::pair<int, int>> out;
    // Gathers (handle, id) pairs in the order the table's iterator yields live entries.
    for (auto entry : table) out.emplace_back(entry.handle, entry.element.id);
    return out;
}

TEST(HandleTable, FirstElementGetsHandleOne) {
    std::vector<int> log;
    Table table;
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(AddTracked(table, 10, &log), 1);
    EXPECT_EQ(table.Count(), 1);
    ASSERT_NE(table.Get(1), nullptr);
    EXPECT_EQ(table.Get(1)->id, 10);
}

TEST(HandleTable, LowestFreedSlotIsReusedAndCountNeverDrops) {
    std::vector<int> log;
    Table table;
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(AddTracked(table, id, &log), id);
    table.Remove(2);
    EXPECT_EQ(log, std::vector<int>{2});
    // Count stays 3 after a removal. It counts slots used, not live elements.
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(AddTracked(table, 20, &log), 2);
    EXPECT_EQ(table.Count(), 3);

    // Removing 1 while 2 and 3 stay: the next add gets 1, the one after it 4.
    table.Remove(1);
    table.Remove(3);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(AddTracked(table, 30, &log), 1);
    // With slots 1 and 3 free, the second add takes 3, the lowest free slot left. The third finds
    // no free slot and opens slot 4, raising Count to 4.
    EXPECT_EQ(AddTracked(table, 40, &log), 3);
    EXPECT_EQ(AddTracked(table, 50, &log), 4);
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(table.LiveCount(), 4);
}

TEST(HandleTable, ValidityOfHandles) {
    std::vector<int> log;
    Table table;
    AddTracked(table, 1, &log);
    AddTracked(table, 2, &log);
    table.Remove(2);
    struct Case {
        int handle;
        bool valid;
    };
    const Case cases[] = {{0, false},
                          {-1, false},
                          {1, true},
                          {2, false},
                          {3, false},
                          {99, false},
                          {-2147483647 - 1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.IsValid(c.handle), c.valid) << c.handle;
        EXPECT_EQ(table.Get(c.handle) != nullptr, c.valid) << c.handle;
    }
}

TEST(HandleTable, RemovingInvalidHandlesDoesNothing) {
    std::vector<int> log;
    Table table;
    AddTracked(table, 1, &log);
    for (int handle : {0, -3, 2, 100}) table.Remove(handle);
    table.Remove(1);
    table.Remove(1);  // second removal of the same handle
    // Invalid handles and the repeated removal destroy nothing more, so the log holds only element
    // 1.
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(table.Count(), 1);
}

TEST(HandleTable, NullElementIsRefused) {
    Table table;
    // Both the unique_ptr overload and the raw-pointer overload refuse null by returning 0 without
    // using a slot.
    EXPECT_EQ(table.Add(std::unique_ptr<Tracked>()), 0);
    EXPECT_EQ(table.Add(static_cast<Tracked*>(nullptr)), 0);
    EXPECT_EQ(table.Count(), 0);
}

TEST(HandleTable, IterationVisitsLiveElementsInTableOrder) {
    std::vector<int> log;
    Table table;
    for (int id = 1; id <= 5; ++id) AddTracked(table, id * 10, &log);
    table.Remove(1);
    table.Remove(4);
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Live(table), (Pairs{{2, 20}, {3, 30}, {5, 50}}));
    AddTracked(table, 60, &log);  // fills slot 1
    EXPECT_EQ(Live(table), (Pairs{{1, 60}, {2, 20}, {3, 30}, {5, 50}}));
    EXPECT_TRUE(Live(Table()).empty());
}

TEST(HandleTable, ForEachToleratesRemovalOfCurrentElement) {
    std::vector<int> log;
    Table table;
    for (int id = 1; id <= 4; ++id) AddTracked(table, id, &log);
    std::vector<int> seen;
    table.ForEach([&](int handle, Tracked& element) {
        seen.push_back(element.id);
        if (handle % 2 == 0) table.Remove(handle);
    });
    // Removing the current element does not skip the next one. Elements 2 and 4 are destroyed
    // during the loop, leaving 2 live.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(log, (std::vector<int>{2, 4}));
    EXPECT_EQ(table.LiveCount(), 2);
}

TEST(HandleTable, DestroyAllDeletesEverythingInSlotOrderAndRestarts) {
    std::vector<int> log;
    Table table;
    for (int id = 1; id <= 4; ++id) AddTracked(table, id, &log);
    table.Remove(2);
    // The log is cleared so that only DestroyAll's deletions are counted. Freed slot 2 is skipped,
    // and numbering restarts at 1 afterward.
    log.clear();
    table.DestroyAll();
    EXPECT_EQ(log, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.IsValid(1));
    EXPECT_EQ(AddTracked(table, 9, &log), 1);
}

TEST(HandleTable, DestructorDeletesRemainingElements) {
    std::vector<int> log;
    {
        Table table;
        AddTracked(table, 1, &log);
        AddTracked(table, 2, &log);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(HandleTable, ReleaseHandsOwnershipBack) {
    std::vector<int> log;
    Table table;
    AddTracked(table, 7, &log);
    // Release hands the element back without destroying it and frees the slot. A second release of
    // the same handle returns null.
    std::unique_ptr<Tracked> taken = table.Release(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->id, 7);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(table.IsValid(1));
    EXPECT_EQ(table.Release(1), nullptr);
}

TEST(HandleTable, MoveTransfersElements) {
    std::vector<int> log;
    Table a;
    AddTracked(a, 1, &log);
    Table b;
    AddTracked(b, 2, &log);
    b = std::move(a);
    // Move assignment destroys b's own element, id 2, and b then holds a's element at handle 1.
    EXPECT_EQ(log, std::vector<int>{2});
    ASSERT_TRUE(b.IsValid(1));
    EXPECT_EQ(b.Get(1)->id, 1);
}

}  // namespace
}  // namespace vemtrax
