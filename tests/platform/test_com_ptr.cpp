// ComPtr: the reference count of the object it holds through every way of taking, sharing,
// handing on and giving back a reference.
#include "platform/com_ptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vemtrax {
namespace {

// Counts instead of deleting, so that the count can be read after the last release; a release
// past zero is recorded, not wrapped.
struct Counted {
    virtual ~Counted() = default;
    unsigned long AddRef() { return ++refs; }
    unsigned long Release() {
        if (refs == 0) {
            ++extraReleases;
            return 0;
        }
        return --refs;
    }
    unsigned long refs = 1;  // the creation reference
    // Number of Release calls made while refs was already 0; every test expects it to stay 0.
    int extraReleases = 0;
};
// Only used to check that a ComPtr of a derived type converts to ComPtr<Counted>.
struct DerivedCounted : Counted {};

// An out-parameter function in the style of the GPU calls: a new reference on `object`.
void GiveReference(Counted* object, Counted** out) {
    // The pointer written to `out` owns this added reference, so each call raises the count by
    // one.
    object->AddRef();
    *out = object;
}

using Kept = std::vector<ComPtr<Counted>>;

// One row of the table: `name` labels failures, and `refsAfterRun` is the count expected right
// after `run`, while `held` and `kept` are still alive.
struct Case {
    const char* name;
    // Works on `held`, which has taken over the creation reference; `kept` holds whatever the
    // case wants to keep until the end.
    std::function<void(ComPtr<Counted>& held, Counted& object, Kept& kept)> run;
    unsigned long refsAfterRun;
};

TEST(ComPtr, CountsStayExactThroughEveryOperation) {
    const Case cases[] = {
        {"copy construction adds one", [](auto& held, auto&, Kept& kept) { kept.push_back(held); },
         2},
        {"copy assignment adds one",
         [](auto& held, auto&, Kept& kept) {
             // Starting from an empty element makes the next line an assignment, not a copy
             // construction.
             kept.emplace_back();
             kept.back() = held;
         },
         2},
        {"copy assignment onto itself changes nothing",
         [](auto& held, auto&, Kept&) {
             // `alias` refers to `held` itself, so this is a true self-assignment; the count must
             // stay 1, and the final extraReleases check catches any release past zero.
             ComPtr<Counted>& alias = held;
             held = alias;
         },
         1},
        {"copy assignment over another object releases that one",
         [](auto& held, auto&, Kept& kept) {
             // `other` starts at 1 and `second` adopts that reference; assigning `held` drops
             // `other` to 0 and raises `object` from 1 to 2.
             Counted other;
             ComPtr<Counted> second(&other);
             second = held;
             EXPECT_EQ(other.refs, 0u);
             kept.push_back(std::move(second));
         },
         2},
        {"move construction hands the reference on",
         [](auto& held, auto&, Kept& kept) {
             kept.push_back(std::move(held));
             // The moved-from pointer is empty, so its destructor releases nothing and the single
             // reference lives in `kept`.
             EXPECT_EQ(held, nullptr);
         },
         1},
        {"move assignment hands the reference on",
         [](auto& held, auto&, Kept& kept) {
             kept.emplace_back();
             kept.back() = std::move(held);
             EXPECT_FALSE(held);
         },
         1},
        {"reset releases", [](auto& held, auto&, Kept&) { held.Reset(); }, 0},
        {"assigning null releases", [](auto& held, auto&, Kept&) { held = nullptr; }, 0},
        {"reset to the same object with its reference keeps one",
         [](auto& held, Counted& object, Kept&) {
             // AddRef makes 2 and supplies the reference Reset adopts; releasing held's old one
             // brings it back to 1, so Reset adds no reference of its own.
             object.AddRef();
             held.Reset(&object);
         },
         1},
        {"attach releases the old reference and takes the new one",
         [](auto& held, Counted& object, Kept&) {
             // Same trace as Reset: 2 after AddRef, 1 once the old reference is released.
             object.AddRef();
             held.Attach(&object);
         },
         1},
        {"detach hands the reference to the caller",
         [](auto& held, Counted& object, Kept&) {
             // Detach returns the pointer without releasing, so the count stays 1 until the manual
             // Release brings it to 0.
             Counted* raw = held.Detach();
             EXPECT_EQ(raw, &object);
             EXPECT_EQ(held, nullptr);
             EXPECT_EQ(object.refs, 1u);
             raw->Release();
         },
         0},
        {"an out-parameter fills an empty pointer",
         [](auto&, Counted& object, Kept& kept) {
             // GiveReference writes into the empty pointer's slot and raises the count from 1 to
             // 2; `out` owns that reference and passes it on to `kept`.
             ComPtr<Counted> out;
             GiveReference(&object, out.GetAddressOf());
             kept.push_back(std::move(out));
         },
         2},
        {"an out-parameter into a full pointer releases the old reference first",
         [](auto& held, Counted& object, Kept&) {
             // held's reference goes before the slot is handed out, so the count runs 1, 0, then 1
             // again; Counted never deletes, so passing through zero is harmless here.
             GiveReference(&object, held.ReleaseAndGetAddressOf());
         },
         1},
        {"retain takes a new reference",
         [](auto&, Counted& object, Kept& kept) {
             // Retain adds a reference instead of adopting one: 1 in `held` plus 1 in `kept`.
             kept.push_back(ComPtr<Counted>::Retain(&object));
         },
         2},
        {"swap moves no count",
         [](auto& held, auto&, Kept& kept) {
             // Swap exchanges pointers only: `other` gets held's reference, `held` ends empty, and
             // the count stays 1.
             ComPtr<Counted> other;
             other.Swap(held);
             kept.push_back(std::move(other));
         },
         1},
    };
    for (const Case& c : cases) {
        Counted object;
        {
            Kept kept;
            ComPtr<Counted> held(&object);
            EXPECT_EQ(object.refs, 1u) << c.name;
            c.run(held, object, kept);
            EXPECT_EQ(object.refs, c.refsAfterRun) << c.name;
        }
        // With `kept` and `held` destroyed, every reference taken in the case must be back, and
        // none may have been released twice.
        EXPECT_EQ(object.refs, 0u) << c.name;
        EXPECT_EQ(object.extraReleases, 0) << c.name;
    }
}

TEST(ComPtr, ConvertsToABaseLikeThePointers) {
    DerivedCounted object;
    {
        // Converting by copy adds a reference (2); the move below hands derived's reference on
        // unchanged and leaves `derived` empty.
        ComPtr<DerivedCounted> derived(&object);
        ComPtr<Counted> copied = derived;
        EXPECT_EQ(object.refs, 2u);
        ComPtr<Counted> moved = std::move(derived);
        EXPECT_EQ(object.refs, 2u);
        EXPECT_EQ(derived, nullptr);
        EXPECT_EQ(copied, moved);
    }
    // `copied` and `moved` each release once at scope end: 2 down to 0.
    EXPECT_EQ(object.refs, 0u);
    EXPECT_EQ(object.extraReleases, 0);
}

TEST(ComPtr, ComparesWithNullAndWithOtherPointers) {
    Counted a;
    Counted b;
    ComPtr<Counted> empty;
    ComPtr<Counted> first(&a);
    // `first` adopts a's creation reference and `again` adds one, which is why a.refs reads 2
    // below.
    ComPtr<Counted> again = first;
    ComPtr<Counted> second(&b);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(nullptr == empty);
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_TRUE(first != nullptr);
    EXPECT_TRUE(static_cast<bool>(first));
    EXPECT_TRUE(first == again);
    EXPECT_TRUE(first != second);
    EXPECT_EQ(first.Get(), &a);
    EXPECT_EQ(first->refs, 2u);
    EXPECT_EQ(&*second, &b);
}

}  // namespace
}  // namespace vemtrax
