// The umbrella library's one job: register every subsystem linked into the program with the base
// engine's lifecycle, before WinMain runs. The build defines VEMTRAX_<NAME> for each subsystem
// it links.
#include "engine/shell/app.h"

namespace vemtrax {

#if VEMTRAX_3D
void Register3DModule();
#endif
#if VEMTRAX_SOUND
void RegisterSoundModule();
#endif
#if VEMTRAX_NET
void RegisterNetModule();
#endif
#if VEMTRAX_VIDEO
void RegisterVideoModule();
#endif

void RegisterEngineModules() {
#if VEMTRAX_3D
    Register3DModule();
#endif
#if VEMTRAX_SOUND
    RegisterSoundModule();
#endif
#if VEMTRAX_NET
    RegisterNetModule();
#endif
#if VEMTRAX_VIDEO
    RegisterVideoModule();
#endif
}

}  // namespace vemtrax
