// The umbrella library's one job: register every subsystem linked into the program with the base
// engine's lifecycle, before WinMain runs. A subsystem adds its line here.
#include "engine/shell/app.h"

namespace vemtrax {

void RegisterEngineModules() {}

}  // namespace vemtrax
