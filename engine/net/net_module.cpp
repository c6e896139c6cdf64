// Networking as a module: it is started on first use, and WinMain's teardown closes it before the
// device goes.
#include "engine/net/net.h"
#include "engine/shell/lifecycle.h"

namespace vemtrax {

void RegisterNetModule() {
    RegisterLifecycleModule({
        .name = "Network",
        .teardown = {"NetClose", Always(NetClose)},
    });
}

}  // namespace vemtrax
