// The sound manager as a module: the last table InitDevice makes, opening DirectSound on the main
// window, and deleted last, after the other tables. Its frame step restarts finished looping
// sounds. The module holds the current sound system.
#include <memory>
#include <utility>

#include "engine/shell/lifecycle.h"
#include "engine/shell/window.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_system.h"

namespace vemtrax {

namespace {

std::unique_ptr<SoundSystem>& Current() {
    // Never destroyed, like the mixer: a system left open at exit is not released while SDL's
    // audio thread may still be pulling.
    static auto& current = *new std::unique_ptr<SoundSystem>;
    return current;
}

}  // namespace

SoundSystem* CurrentSoundSystem() {
    return Current().get();
}

void CreateSoundManager() {
    std::unique_ptr<SoundSystem>& current = Current();
    if (current == nullptr) {
        current = std::make_unique<SoundSystem>(GetMainWindow());
        return;
    }
    // Made again over a live table: a fresh table on the device already open.
    current->FreeAll();
    current->OpenDevice(GetMainWindow());
}

void DeleteSoundManager() {
    // Taken out before it is torn down, so that nothing reached during the teardown finds a
    // half-deleted table through the sound functions.
    std::unique_ptr<SoundSystem> doomed = std::move(Current());
    doomed.reset();
}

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
