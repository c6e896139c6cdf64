// The umbrella library's one job: register every subsystem linked into the program with the base
// engine's lifecycle, before WinMain runs. The build lists the subsystems it links in
// VEMTRAX_MODULES, as VEMTRAX_MODULE(Register<Name>Module) each; the function is in the
// subsystem's engine/<name>/<name>_module.cpp.
#include "engine/shell/app.h"

#ifndef VEMTRAX_MODULES
#define VEMTRAX_MODULES
#endif

namespace vemtrax {

#define VEMTRAX_MODULE(registerModule) void registerModule();
VEMTRAX_MODULES
#undef VEMTRAX_MODULE

void RegisterEngineModules() {
#define VEMTRAX_MODULE(registerModule) registerModule();
    VEMTRAX_MODULES
#undef VEMTRAX_MODULE
}

}  // namespace vemtrax
