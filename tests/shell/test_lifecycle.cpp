// The lifecycle steps run in the designed orders, with the later subsystems' steps (stood in for by
// probes registered at their places) falling between the engine's own.
#include <gtest/gtest.h>

#include <cstdlib>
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

namespace vemtrax {
namespace {

namespace place = lifecycle_place;
using E = LifecycleEvent;
using Names = std::vector<std::string>;

struct Probe {
    E event;
    int place;
    const char* name;
};

// Where the 3D layer, sound, networking and video put their steps.
const Probe kProbes[] = {
    {E::DeviceCreated, place::created::kSoundManager, "CreateSoundManager"},
    {E::SceneReset, place::scene::kScene3D, "ResetScene3D"},
    {E::DeviceShutdown, place::shutdown::kAnimations, "CloseAllAnimations"},
    {E::DeviceShutdown, place::shutdown::kObjectTable, "DeleteObjectTable"},
    {E::DeviceShutdown, place::shutdown::kTerrainTable, "DeleteTerrainTable"},
    {E::DeviceShutdown, place::shutdown::kSoundManager, "DeleteSoundManager"},
    {E::ReleaseForReset, place::reset::kCameras, "SaveCameraTransforms"},
    {E::RebuildAfterReset, place::reset::kCameras, "RestoreCameraTransforms"},
    {E::FrameUpdate, place::frame::kSounds, "UpdateSounds"},
    {E::Teardown, place::teardown::kNetwork, "NetClose"},
};

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        for (const Probe& p : kProbes)
            RegisterLifecycleStep(p.event, p.place, p.name, [] { return true; });
        SetLifecycleTrace([this](E event, const std::string& name) {
            ran_.push_back({event, name});
        });
    }
    void TearDown() override {
        SetLifecycleTrace({});
        for (const Probe& p : kProbes) UnregisterLifecycleStep(p.event, p.name);
    }
    // The names that ran for one event, in order.
    Names Ran(E event) const {
        Names names;
        for (const auto& [e, name] : ran_)
            if (e == event) names.push_back(name);
        return names;
    }
    std::vector<std::pair<E, std::string>> ran_;
};

TEST_F(LifecycleTest, StepsAreOrderedByTheirPlaces) {
    const struct {
        E event;
        Names names;
    } cases[] = {
        {E::DeviceCreated,
         {"CreateFontTable", "CreateMemoryBlockTable", "CreateFileTable", "CreateImageTable",
          "CreateStateMachineTable", "CreateSoundManager"}},
        {E::SceneReset, {"ResetScene3D"}},
        {E::DeviceShutdown,
         {"CloseAllAnimations", "FreeDisplayModeList", "DeleteObjectTable", "DeleteTerrainTable",
          "DeleteFontTable", "DeleteMemoryBlockTable", "DeleteFileTable", "DeleteImageTable",
          "DeleteStateMachineTable", "DeleteSoundManager"}},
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

TEST_F(LifecycleTest, RegisteringANameAgainReplacesItAndEqualPlacesKeepTheirOrder) {
    RegisterLifecycleStep(E::Teardown, place::teardown::kNetwork, "Second", [] { return true; });
    RegisterLifecycleStep(E::Teardown, place::teardown::kNetwork, "NetClose", [] { return true; });
    EXPECT_EQ(LifecycleStepNames(E::Teardown), (Names{"Second", "NetClose"}));
    UnregisterLifecycleStep(E::Teardown, "Second");
    EXPECT_EQ(LifecycleStepNames(E::Teardown), Names{"NetClose"});
}

TEST_F(LifecycleTest, ADeviceRunsTheStepsInOrderAndAFailedRebuildEndsTheRestore) {
    ASSERT_EQ(SetGraphicMode(320, 240, 32, 2, 0), 1);
    // The first device: its own shutdown (nothing to reset yet), then the tables and one frame.
    EXPECT_EQ(Ran(E::SceneReset), Names{});
    EXPECT_EQ(Ran(E::DeviceCreated), LifecycleStepNames(E::DeviceCreated));
    EXPECT_EQ(Ran(E::FrameUpdate), Names{"UpdateSounds"});

    ran_.clear();
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    // A camera that can't come back fails the rebuild: the frame reports 0 and the restore stays
    // pending for the next frame.
    bool camerasBack = false;
    RegisterLifecycleStep(E::RebuildAfterReset, place::reset::kCameras, "RestoreCameraTransforms",
                          [&] { return camerasBack; });
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(RestorePending, 1);
    EXPECT_EQ(Ran(E::ReleaseForReset), LifecycleStepNames(E::ReleaseForReset));
    camerasBack = true;
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(RestorePending, 0);
    const Names rebuild = LifecycleStepNames(E::RebuildAfterReset);
    Names twice = rebuild;
    twice.insert(twice.end(), rebuild.begin(), rebuild.end());
    EXPECT_EQ(Ran(E::RebuildAfterReset), twice);
    // The restore frame does not run the per-frame steps; the next one does.
    EXPECT_EQ(Ran(E::FrameUpdate), Names{});

    ran_.clear();
    ShutdownDevice();
    EXPECT_EQ(Ran(E::SceneReset), Names{"ResetScene3D"});
    EXPECT_EQ(Ran(E::DeviceShutdown), LifecycleStepNames(E::DeviceShutdown));
    // Each event runs as one block: the scene reset comes before the tables go.
    ASSERT_FALSE(ran_.empty());
    EXPECT_EQ(ran_.front().first, E::SceneReset);
}

}  // namespace
}  // namespace vemtrax
