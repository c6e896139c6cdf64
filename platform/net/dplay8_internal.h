// Internal to the peer-session service: settings, address helpers and the host search.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/dplay8.h"

namespace vemtrax::dplay8_detail {

std::uint32_t NowMs();
bool EnvFlag(const char* name);
// VEMTRAX_NET_LOOPBACK_ONLY=1: nothing is sent outside 127.0.0.0/8.
bool LoopbackOnly();
// ENet keeps IPv4 addresses in network byte order.
bool IsLoopback(enet_uint32 host);
std::string IpText(enet_uint32 host);
bool ParseIp(const std::string& text, enet_uint32* host);
std::string WideToUtf8Host(const std::u16string& s);
std::u16string AsciiToWide(const std::string& s);
GUID RandomGuid();
// The address to bind: the device address's "hostname", the setting, or every address.
enet_uint32 BindHost(IDirectPlay8Address* device);
bool AddressPort(IDirectPlay8Address* address, DWORD* port);
IDirectPlay8Address* MakeAddress(enet_uint32 host, enet_uint16 port);
// VEMTRAX_NET_TIMEOUT_MS: how long a silent peer is kept.
int TimeoutMs();

using ResponseSink = std::function<void(DPNMSG_ENUM_HOSTS_RESPONSE& response)>;

// Asks the host of the address, the configured addresses or the local network, and hands
// every response of the application to the sink (on a thread of its own) until the time-out;
// returns when the search is over.
HRESULT SearchHosts(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, DWORD enum_count, DWORD retry_ms,
                    DWORD time_out_ms, void* user_context, const ResponseSink& deliver);

}  // namespace vemtrax::dplay8_detail
