// The peer-session service in a browser: a page can send no UDP datagrams, so no session object
// can be made, and the engine's calls end on their own failure path (NetHost and NetFindHosts
// answer 0, NetJoin fails) with a line in the debug log saying why. Addresses and the code page
// conversions (dplay8_address.cpp) are the native ones.
#include <cstdint>

#include "engine/shell/debug_log.h"
#include "platform/net/dplay8.h"

namespace vemtrax {

HRESULT CreateDirectPlay8Peer(IDirectPlay8Peer** out) {
    if (out == nullptr) return DPNERR_INVALIDPARAM;
    *out = nullptr;
    DebugLog("net: no UDP sessions in a web browser");
    return DPNERR_GENERIC;
}

void SetNetPacketDelayForTesting(std::uint32_t /*milliseconds*/) {}

}  // namespace vemtrax
