// The lifecycle steps of the engine's own tables and device resources. Subsystems built on top
// register theirs between these, at the places lifecycle.h gives.
#include "engine/core/file_streams.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/state_machines.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/text.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/lifecycle.h"

namespace vemtrax {

namespace {

// Wraps a step that cannot fail.
template <typename F>
LifecycleStep Always(F f) {
    // Captures the function by value and returns true after calling it, so the wrapped step never
    // reports failure.
    return [f] {
        f();
        return true;
    };
}

}  // namespace

// Creates the engine's tables when the device is created, deletes them at shutdown, and brackets a
// device reset with releasing and rebuilding render-image textures and fonts. Each place constant
// fixes where a step sits among the steps other subsystems register.
void RegisterBaseLifecycleSteps() {
    namespace created = lifecycle_place::created;
    namespace shutdown = lifecycle_place::shutdown;
    namespace reset = lifecycle_place::reset;
    using E = LifecycleEvent;

    RegisterLifecycleStep(E::DeviceCreated, created::kFontTable, "CreateFontTable",
                          Always(CreateFontTable));
    // Until this step runs, every memory-block call answers 0 or null.
    RegisterLifecycleStep(E::DeviceCreated, created::kMemoryBlockTable, "CreateMemoryBlockTable",
                          Always(CreateMemoryBlockTable));
    RegisterLifecycleStep(E::DeviceCreated, created::kFileTable, "CreateFileTable",
                          Always(CreateFileTable));
    RegisterLifecycleStep(E::DeviceCreated, created::kImageTable, "CreateImageTable",
                          Always(CreateImageTable));
    RegisterLifecycleStep(E::DeviceCreated, created::kStateMachineTable, "CreateStateMachineTable",
                          Always(CreateStateMachineTable));

    // Display modes have no creation step here, only this freeing one at shutdown.
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kDisplayModes, "FreeDisplayModeList",
                          Always(FreeDisplayModeList));
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kFontTable, "DeleteFontTable",
                          Always(DeleteFontTable));
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kMemoryBlockTable, "DeleteMemoryBlockTable",
                          Always(DeleteMemoryBlockTable));
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kFileTable, "DeleteFileTable",
                          Always(DeleteFileTable));
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kImageTable, "DeleteImageTable",
                          Always(DeleteImageTable));
    RegisterLifecycleStep(E::DeviceShutdown, shutdown::kStateMachineTable,
                          "DeleteStateMachineTable", Always(DeleteStateMachineTable));

    // The release steps share the places reset::kRenderImages and reset::kFonts with the rebuild
    // steps below, pairing each release with its rebuild.
    RegisterLifecycleStep(E::ReleaseForReset, reset::kRenderImages, "ReleaseRenderImageTextures",
                          Always(ReleaseRenderImageTextures));
    RegisterLifecycleStep(E::ReleaseForReset, reset::kFonts, "ReleaseFonts", Always(ReleaseFonts));
    // The scene drivers' reset and the re-made render-target textures; fails when one can't be
    // made, and the restore is tried again at the next frame.
    RegisterLifecycleStep(E::RebuildAfterReset, reset::kRenderImages, "RebuildRenderImageTextures",
                          [] { return RebuildRenderImageTextures() != 0; });
    // Fonts rebuild in a step that cannot fail, unlike the render-image textures above.
    RegisterLifecycleStep(E::RebuildAfterReset, reset::kFonts, "RebuildFonts",
                          Always(RebuildFonts));
}

}  // namespace vemtrax
