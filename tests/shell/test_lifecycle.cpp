// The lifecycle modules: the engine's modules run each event in the designed order, and the
// registry derives its orders from the modules' relations, undoes a failed creation, runs frame
// steps of created modules only, refuses cycles and runs a frame without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/app.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/lifecycle.h"
#include "engine/shell/window.h"
#include "tests/support/counting_allocator.h"

namespace vemtrax {
namespace {

using E = LifecycleEvent;
using Names = std::vector<std::string>;

// Watches what a registry runs.
class Trace {
  public:
    LifecycleTrace Observer() {
        return [this](E event, const std::string& name) { ran_.push_back({event, name}); };
    }
    // The names that ran for one event, in order.
    Names Ran(E event) const {
        Names names;
        for (const auto& [e, name] : ran_)
            if (e == event) names.push_back(name);
        return names;
    }
    void Clear() { ran_.clear(); }
    const std::vector<std::pair<E, std::string>>& All() const { return ran_; }

  private:
    std::vector<std::pair<E, std::string>> ran_;
};

// A module whose create, destroy and frame steps are named after it ("CreateA", "DeleteA",
// "FrameA"); `fails` makes its create step fail while it is true.
LifecycleModule Probe(const std::string& name, Names after = {}, const bool* fails = nullptr) {
    LifecycleModule module;
    module.name = name;
    module.after = std::move(after);
    module.create = {"Create" + name, [fails] { return fails == nullptr || !*fails; }};
    module.destroy = {"Delete" + name, [] { return true; }};
    module.frame = {"Frame" + name, [] { return true; }};
    return module;
}

// ---------------------------------------------------------------------------------------------
// The engine's modules

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        RegisterEngineModules();
        SetLifecycleTrace(trace_.Observer());
    }
    void TearDown() override { SetLifecycleTrace({}); }
    Trace trace_;
};

TEST_F(LifecycleTest, TheEngineRunsEachEventInTheDesignedOrder) {
    const struct {
        E event;
        Names names;
    } cases[] = {
        {E::DeviceCreated,
         {"CreateFontTable", "CreateMemoryBlockTable", "CreateFileTable", "CreateImageTable",
          "CreateStateMachineTable", "CreateSoundManager"}},
        {E::SceneReset, {"ResetScene3D"}},
        // Not the reverse of the making: the tables go in the order they were made, after the
        // animations, the mode list and the 3D tables, as the modules declare.
        {E::DeviceShutdown,
         {"CloseAllAnimations", "FreeDisplayModeList", "DeleteObjectTable", "DeleteTerrainTable",
          "DeleteFontTable", "DeleteMemoryBlockTable", "DeleteFileTable", "DeleteImageTable",
          "DeleteStateMachineTable", "DeleteSoundManager"}},
        // The release goes in the rebuild's order, not its reverse: declared too.
        {E::ReleaseForReset,
         {"ReleaseRenderImageTextures", "ReleaseFonts", "SaveCameraTransforms"}},
        {E::RebuildAfterReset,
         {"RebuildRenderImageTextures", "RebuildFonts", "RestoreCameraTransforms"}},
        {E::FrameUpdate, {"UpdateSounds"}},
        {E::Teardown, {"NetClose"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LifecycleStepNames(c.event), c.names) << static_cast<int>(c.event);
}

TEST_F(LifecycleTest, ADeviceRunsTheStepsInOrderAndAFailedRebuildEndsTheRestore) {
    // A camera that can't come back fails the rebuild: a module after the cameras stands in.
    bool camerasBack = false;
    LifecycleModule cameraProbe;
    cameraProbe.name = "CameraProbe";
    cameraProbe.after = {"Cameras"};
    cameraProbe.rebuild = {"CameraProbe", [&] { return camerasBack; }};
    ASSERT_TRUE(RegisterLifecycleModule(cameraProbe));

    ASSERT_EQ(SetGraphicMode(320, 240, 32, 2, 0), 1);
    // The first device: its own shutdown (nothing to reset yet), then the tables and one frame.
    EXPECT_EQ(trace_.Ran(E::SceneReset), Names{});
    EXPECT_EQ(trace_.Ran(E::DeviceCreated), LifecycleStepNames(E::DeviceCreated));
    EXPECT_EQ(trace_.Ran(E::FrameUpdate), Names{"UpdateSounds"});

    trace_.Clear();
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    // The frame reports 0 and the restore stays pending for the next frame.
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(RestorePending, 1);
    EXPECT_EQ(trace_.Ran(E::ReleaseForReset), LifecycleStepNames(E::ReleaseForReset));
    camerasBack = true;
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(RestorePending, 0);
    const Names rebuild = LifecycleStepNames(E::RebuildAfterReset);
    EXPECT_EQ(rebuild.back(), "CameraProbe");
    Names twice = rebuild;
    twice.insert(twice.end(), rebuild.begin(), rebuild.end());
    EXPECT_EQ(trace_.Ran(E::RebuildAfterReset), twice);
    // The restore frame does not run the per-frame steps; the next one does.
    EXPECT_EQ(trace_.Ran(E::FrameUpdate), Names{});

    trace_.Clear();
    ShutdownDevice();
    UnregisterLifecycleModule("CameraProbe");
    EXPECT_EQ(trace_.Ran(E::SceneReset), Names{"ResetScene3D"});
    EXPECT_EQ(trace_.Ran(E::DeviceShutdown), LifecycleStepNames(E::DeviceShutdown));
    // Each event runs as one block: the scene reset comes before the tables go.
    ASSERT_FALSE(trace_.All().empty());
    EXPECT_EQ(trace_.All().front().first, E::SceneReset);
    // Without a device no module is created: no frame step runs.
    trace_.Clear();
    RunLifecycleEvent(E::FrameUpdate);
    EXPECT_EQ(trace_.All().size(), 0u);
}

TEST_F(LifecycleTest, AFrameAllocatesNothing) {
    if (!kCountsAllocations) GTEST_SKIP() << "AddressSanitizer owns operator new in this build";
    LifecycleRegistry registry;
    registry.Register(Probe("A"));
    registry.Register(Probe("B", {"A"}));
    ASSERT_TRUE(registry.Run(E::DeviceCreated));
    Trace trace;
    registry.SetTrace(trace.Observer());
    registry.Run(E::FrameUpdate);
    ASSERT_EQ(trace.Ran(E::FrameUpdate), (Names{"FrameA", "FrameB"}));
    registry.SetTrace({});
    SetLifecycleTrace({});

    g_allocations = 0;
    g_countAllocations = true;
    for (int i = 0; i < 10; ++i) {
        registry.Run(E::FrameUpdate);
        RunLifecycleEvent(E::FrameUpdate);
    }
    g_countAllocations = false;
    EXPECT_EQ(g_allocations, 0);
}

// ---------------------------------------------------------------------------------------------
// The registry's rules, on registries of probes

TEST(LifecycleRegistryTest, TheOrderComesFromTheRelationsWhateverTheRegistrationOrder) {
    const Names names = {"A", "B", "C", "D", "E"};
    const std::vector<Names> after = {{}, {"A"}, {"B", "A"}, {"C"}, {"D", "B"}};
    std::vector<int> turn = {0, 1, 2, 3, 4};
    do {
        LifecycleRegistry registry;
        for (int i : turn) ASSERT_TRUE(registry.Register(Probe(names[i], after[i])));
        ASSERT_EQ(registry.StepNames(E::DeviceCreated),
                  (Names{"CreateA", "CreateB", "CreateC", "CreateD", "CreateE"}));
        // Taken down in the exact reverse.
        ASSERT_EQ(registry.StepNames(E::DeviceShutdown),
                  (Names{"DeleteE", "DeleteD", "DeleteC", "DeleteB", "DeleteA"}));
    } while (std::next_permutation(turn.begin(), turn.end()));
}

TEST(LifecycleRegistryTest, ADeclaredTakeDownOrderReplacesTheReverse) {
    const struct {
        const char* what;
        Names takenDownBefore;  // of B
        Names takenDownAfter;   // of B
        Names destroyed;
    } cases[] = {
        {"reverse", {}, {}, {"DeleteC", "DeleteB", "DeleteA"}},
        // B after A both ways; the rest keeps to the reverse.
        {"B after A", {}, {"A"}, {"DeleteC", "DeleteA", "DeleteB"}},
        // B before C when taken down, although C is made after B.
        {"B before C", {"C"}, {}, {"DeleteB", "DeleteC", "DeleteA"}},
    };
    for (const auto& c : cases) {
        LifecycleRegistry registry;
        LifecycleModule b = Probe("B", {"A"});
        b.takenDownBefore = c.takenDownBefore;
        b.takenDownAfter = c.takenDownAfter;
        ASSERT_TRUE(registry.Register(Probe("A")));
        ASSERT_TRUE(registry.Register(b));
        ASSERT_TRUE(registry.Register(Probe("C", {"B"})));
        EXPECT_EQ(registry.StepNames(E::DeviceCreated), (Names{"CreateA", "CreateB", "CreateC"}))
            << c.what;
        EXPECT_EQ(registry.StepNames(E::DeviceShutdown), c.destroyed) << c.what;
    }
}

TEST(LifecycleRegistryTest, AFailedCreateTakesDownWhatWasMadeInReverse) {
    LifecycleRegistry registry;
    bool fails = true;
    registry.Register(Probe("A"));
    registry.Register(Probe("B", {"A"}));
    registry.Register(Probe("C", {"B"}, &fails));
    registry.Register(Probe("D", {"C"}));
    Trace trace;
    registry.SetTrace(trace.Observer());

    EXPECT_FALSE(registry.Run(E::DeviceCreated));
    // C's own destroy does not run, and D is never made.
    EXPECT_EQ(trace.Ran(E::DeviceCreated),
              (Names{"CreateA", "CreateB", "CreateC", "DeleteB", "DeleteA"}));
}

TEST(LifecycleRegistryTest, FrameStepsRunOnlyForCreatedModules) {
    LifecycleRegistry registry;
    bool fails = true;
    registry.Register(Probe("A"));
    registry.Register(Probe("B", {"A"}, &fails));
    Trace trace;
    registry.SetTrace(trace.Observer());
    auto frame = [&] {
        trace.Clear();
        registry.Run(E::FrameUpdate);
        return trace.Ran(E::FrameUpdate);
    };

    EXPECT_EQ(frame(), Names{}) << "never created";
    registry.Run(E::DeviceCreated);
    EXPECT_EQ(frame(), Names{}) << "B failed, A undone";
    fails = false;
    ASSERT_TRUE(registry.Run(E::DeviceCreated));
    EXPECT_EQ(frame(), (Names{"FrameA", "FrameB"}));
    registry.Register(Probe("C"));  // registered after the creation: made with the next device
    EXPECT_EQ(frame(), (Names{"FrameA", "FrameB"}));
    registry.Run(E::DeviceShutdown);
    EXPECT_EQ(frame(), Names{}) << "after the shutdown";
}

TEST(LifecycleRegistryTest, RegisteringANameAgainReplacesItInItsPlace) {
    LifecycleRegistry registry;
    registry.Register(Probe("A"));
    registry.Register(Probe("B"));
    LifecycleModule again = Probe("A");
    again.create.name = "CreateAgain";
    registry.Register(again);
    EXPECT_EQ(registry.StepNames(E::DeviceCreated), (Names{"CreateAgain", "CreateB"}));
    registry.Unregister("A");
    EXPECT_EQ(registry.ModuleOrder(), Names{"B"});
}

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LifecycleRegistryTest, ACycleIsRefusedWithItsModulesInDebugLog) {
    // A, B, C each related to the next; C's relation to A closes the circle.
    const struct {
        const char* what;
        Names LifecycleModule::*relation;
        bool toNext;  // A relation to the next module (takenDownBefore), or to the one before
        const char* logged;
    } cases[] = {
        {"making", &LifecycleModule::after, false,
         "Lifecycle module C refused: the making order closes a cycle: A after C after B after A"},
        {"taking down", &LifecycleModule::takenDownBefore, true,
         "Lifecycle module C refused: the take-down order closes a cycle: A after C after B after "
         "A"},
    };
    for (const auto& c : cases) {
        LifecycleRegistry registry;
        const Names names = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            LifecycleModule module = Probe(names[i]);
            module.*c.relation = {names[(i + (c.toNext ? 1 : 2)) % 3]};
            EXPECT_EQ(registry.Register(module), i < 2) << c.what;
        }
        EXPECT_NE(ReadText("debug.log").find(c.logged), std::string::npos) << c.what << "\n"
                                                                           << ReadText("debug.log");
        // The registry stays as it was.
        EXPECT_EQ(registry.ModuleOrder(), (Names{"A", "B"})) << c.what;
    }
}

}  // namespace
}  // namespace vemtrax
