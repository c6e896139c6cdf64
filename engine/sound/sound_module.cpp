// The sound manager as a module: the last table InitDevice makes, opening DirectSound on the main
// window, and deleted last, after the other tables. Its frame step restarts finished looping
// sounds.
#include "engine/shell/lifecycle.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_kinds.h"

namespace vemtrax {

void RegisterSoundModule() {
    RegisterLifecycleModule({
        .name = "Sounds",
        .after = {"StateMachines"},
        .takenDownAfter = {"StateMachines"},
        .create = {"CreateSoundManager", Always(CreateSoundManager)},
        .destroy = {"DeleteSoundManager", Always(DeleteSoundManager)},
        .frame = {"UpdateSounds", Always(UpdateSounds)},
    });
}

}  // namespace vemtrax
