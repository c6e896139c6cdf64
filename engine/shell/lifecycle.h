// Lifecycle steps: what each part of the engine does when the device is made and taken down,
// around a device reset, once per frame and at teardown. The shell and graphics run the events;
// every part registers its own steps at a fixed place, so the orders stay as designed and the
// shell never names a subsystem that is built on top of it. Internal to the engine.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vemtrax {

enum class LifecycleEvent {
    DeviceCreated,      // InitDevice, after the device exists: the engine's tables
    SceneReset,         // ShutdownDevice while a device exists, before the state caches reset
    DeviceShutdown,     // ShutdownDevice: animations, the mode list, then the tables
    ReleaseForReset,    // a minimize: what a device reset would destroy
    RebuildAfterReset,  // after a reset: the same things again; a failing step ends the restore
    FrameUpdate,        // UpdateFrame, after the input devices are read
    Teardown,           // WinMain, after GameMain returned and before ShutdownDevice
};

// Places of the steps within their event; steps run in increasing place. Gaps leave room.
namespace lifecycle_place {
namespace created {
inline constexpr int kFontTable = 100;
inline constexpr int kMemoryBlockTable = 200;
inline constexpr int kFileTable = 300;
inline constexpr int kImageTable = 400;
inline constexpr int kStateMachineTable = 500;
inline constexpr int kSoundManager = 600;
}  // namespace created
namespace scene {
inline constexpr int kScene3D = 100;
}  // namespace scene
namespace shutdown {
inline constexpr int kAnimations = 100;
inline constexpr int kDisplayModes = 200;
inline constexpr int kObjectTable = 300;
inline constexpr int kTerrainTable = 350;
inline constexpr int kFontTable = 400;
inline constexpr int kMemoryBlockTable = 500;
inline constexpr int kFileTable = 600;
inline constexpr int kImageTable = 700;
inline constexpr int kStateMachineTable = 800;
inline constexpr int kSoundManager = 900;
}  // namespace shutdown
// The release on minimize and the rebuild after the reset share one order.
namespace reset {
inline constexpr int kRenderImages = 100;
inline constexpr int kFonts = 200;
inline constexpr int kCameras = 300;
}  // namespace reset
namespace frame {
inline constexpr int kSounds = 100;
}  // namespace frame
namespace teardown {
inline constexpr int kNetwork = 100;
}  // namespace teardown
}  // namespace lifecycle_place

// A step answers false when it failed; only RebuildAfterReset stops at a failure.
using LifecycleStep = std::function<bool()>;

// Registers a step; a second registration under the same event and name replaces the first, so a
// subsystem may register each time it starts.
void RegisterLifecycleStep(LifecycleEvent event, int place, const char* name, LifecycleStep step);
void UnregisterLifecycleStep(LifecycleEvent event, const char* name);

// Runs the event's steps in place order (equal places in registration order). Returns false when
// a step of RebuildAfterReset failed; the steps after it do not run.
bool RunLifecycleEvent(LifecycleEvent event);

// The names of the event's steps in the order they run.
std::vector<std::string> LifecycleStepNames(LifecycleEvent event);

// Called with each step's event and name just before it runs (tests watch the orders with it).
// An empty function removes the observer.
using LifecycleTrace = std::function<void(LifecycleEvent event, const std::string& name)>;
void SetLifecycleTrace(LifecycleTrace trace);

// The steps of the shell and graphics themselves; the registry adds them before its first use.
void RegisterBaseLifecycleSteps();

}  // namespace vemtrax
