// Animations as a module: they draw into images, so they close first when the device goes,
// before the display-mode list and the tables.
#include "engine/shell/lifecycle.h"
#include "engine/video/video.h"

namespace vemtrax {

void RegisterVideoModule() {
    RegisterLifecycleModule({
        .name = "Animations",
        .takenDownBefore = {"DisplayModes"},
        .destroy = {"CloseAllAnimations", Always(CloseAllAnimations)},
    });
}

}  // namespace vemtrax
