// The base engine's modules: the tables InitDevice makes, the display-mode list, and what a
// device reset destroys. The core tables (memory blocks, files, state machines) are described
// here too, since the core library sits beneath the shell's registry.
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

void RegisterBaseLifecycleModules() {
    // Render-target textures live in the device's default pool: a reset loses them. They are
    // released first and come back first, the scene drivers reset with them; the restore is
    // tried again at the next frame when one can't be made.
    RegisterLifecycleModule({
        .name = "RenderImages",
        .release = {"ReleaseRenderImageTextures", Always(ReleaseRenderImageTextures)},
        .rebuild = {"RebuildRenderImageTextures", [] { return RebuildRenderImageTextures() != 0; }},
    });
    // The first table, with the default font 1. The font objects are released after the render
    // images as they are rebuilt after them: the minimize release and the restore share one
    // order.
    RegisterLifecycleModule({
        .name = "Fonts",
        .after = {"RenderImages"},
        .takenDownAfter = {"RenderImages"},
        .create = {"CreateFontTable", Always(CreateFontTable)},
        .destroy = {"DeleteFontTable", Always(DeleteFontTable)},
        .release = {"ReleaseFonts", Always(ReleaseFonts)},
        .rebuild = {"RebuildFonts", Always(RebuildFonts)},
    });
    // The other tables follow, and they are deleted in the order they were made, not the
    // reverse: nothing in one refers to another.
    RegisterLifecycleModule({
        .name = "MemoryBlocks",
        .after = {"Fonts"},
        .takenDownAfter = {"Fonts"},
        .create = {"CreateMemoryBlockTable", Always(CreateMemoryBlockTable)},
        .destroy = {"DeleteMemoryBlockTable", Always(DeleteMemoryBlockTable)},
    });
    RegisterLifecycleModule({
        .name = "Files",
        .after = {"MemoryBlocks"},
        .takenDownAfter = {"MemoryBlocks"},
        .create = {"CreateFileTable", Always(CreateFileTable)},
        .destroy = {"DeleteFileTable", Always(DeleteFileTable)},
    });
    RegisterLifecycleModule({
        .name = "Images",
        .after = {"Files"},
        .takenDownAfter = {"Files"},
        .create = {"CreateImageTable", Always(CreateImageTable)},
        .destroy = {"DeleteImageTable", Always(DeleteImageTable)},
    });
    RegisterLifecycleModule({
        .name = "StateMachines",
        .after = {"Images"},
        .takenDownAfter = {"Images"},
        .create = {"CreateStateMachineTable", Always(CreateStateMachineTable)},
        .destroy = {"DeleteStateMachineTable", Always(DeleteStateMachineTable)},
    });
    // The adapter's mode list, made with the device before the tables; freed before them.
    RegisterLifecycleModule({
        .name = "DisplayModes",
        .takenDownBefore = {"Fonts"},
        .destroy = {"FreeDisplayModeList", Always(FreeDisplayModeList)},
    });
}

}  // namespace vemtrax
