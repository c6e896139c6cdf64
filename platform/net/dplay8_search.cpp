// Searching for sessions: search datagrams to the session port of each address asked (or a
// broadcast on the local network), and the responses handed to the peer's handler.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/net/dplay8_internal.h"
#include "platform/net/dplay8_wire.h"
#include "platform/net/loopback_guard.h"

namespace vemtrax::dplay8_detail {

using namespace dplay8_wire;
using Clock = std::chrono::steady_clock;

namespace {
// A search answers at most this many responses; a flood beyond is dropped.
constexpr int kMaxEnumResponses = 1000;
}  // namespace

HRESULT SearchHosts(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, DWORD enum_count, DWORD retry_ms,
                    DWORD time_out_ms, void* user_context, const ResponseSink& deliver) {
    DWORD port = 0;
    // The host address must carry a port in 1..65535, and every search datagram goes to that port.
    if (!AddressPort(host, &port) || port == 0 || port > 0xFFFF) return DPNERR_INVALIDHOSTADDRESS;
    // Whom to ask: the address's host, the configured list, or the whole local network.
    std::vector<enet_uint32> targets;
    bool broadcast = false;
    WCHAR name[256] = {};
    DWORD size = sizeof name, type = 0;
    // A hostname that cannot be resolved fails the search, and no other source of addresses is
    // tried.
    if (host->GetComponentByName(DPNA_KEY_HOSTNAME, name, &size, &type) == DPN_OK) {
        ENetAddress a{};
        if (enet_address_set_host(&a, WideToUtf8Host(name).c_str()) != 0)
            return DPNERR_INVALIDHOSTADDRESS;
        targets.push_back(a.host);
    } else if (const char* list = std::getenv("VEMTRAX_NET_ENUM_ADDRESSES"); list && *list) {
        std::string all = list;
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t comma = all.find(',', start);
            if (comma == std::string::npos) comma = all.size();
            enet_uint32 ip;
            if (ParseIp(all.substr(start, comma - start), &ip)) targets.push_back(ip);
            start = comma + 1;
        }
    } else if (LoopbackOnly()) {
        targets.push_back(htonl(INADDR_LOOPBACK));
    } else {
        targets.push_back(ENET_HOST_BROADCAST);
        broadcast = true;
    }
    const bool loopback_only = LoopbackOnly();
    // Destinations the guard refuses are removed. If none remain, the search reports success with
    // no responses.
    targets.erase(
        std::remove_if(targets.begin(), targets.end(),
                       [&](enet_uint32 ip) { return NetDestinationRefused(ip, loopback_only); }),
        targets.end());
    if (targets.empty()) return DPN_OK;
    // Zero arguments fall back to 3 sends, 150 ms apart, and a 500 ms wait after the last send.
    if (enum_count == 0) enum_count = 3;
    if (retry_ms == 0) retry_ms = 150;
    if (time_out_ms == 0) time_out_ms = 500;
    GUID app = desc->guidApplication;
    enet_uint32 bind = BindHost(device);

    // The search runs on a thread of the module, which calls the handler; the caller waits.
    std::thread search([&] {
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (s == ENET_SOCKET_NULL) return;
        ENetAddress local{bind, 0};
        if (enet_socket_bind(s, &local) != 0) {
            enet_socket_destroy(s);
            return;
        }
        if (broadcast) enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
        // Each search uses a random token, and a response must echo it, so answers to earlier or
        // other searches are ignored.
        std::uint32_t token = static_cast<std::uint32_t>(std::random_device{}());
        Writer request;
        request.Raw(kEnumRequestMagic, sizeof kEnumRequestMagic);
        request.Guid(app);
        request.U32(token);
        auto start = Clock::now();
        // The last send goes out at retry_ms * (enum_count - 1), and the time-out runs from there.
        // With the defaults that is 150 * 2 + 500 = 800 ms.
        auto end = start + std::chrono::milliseconds(retry_ms * (enum_count - 1) + time_out_ms);
        DWORD sent = 0;
        int answers = 0;
        std::uint32_t sent_ms = NowMs();
        while (Clock::now() < end && answers < kMaxEnumResponses) {
            // Send round n is due at start + retry_ms * n, so a late loop turn sends at most one
            // round, not a burst.
            auto next_send = start + std::chrono::milliseconds(retry_ms * sent);
            if (sent < enum_count && Clock::now() >= next_send) {
                for (enet_uint32 ip : targets) {
                    // Each destination is checked again at send time, as well as when the list was
                    // built.
                    if (NetDestinationRefused(ip, loopback_only)) continue;
                    ENetAddress to{ip, static_cast<enet_uint16>(port)};
                    ENetBuffer b{const_cast<std::uint8_t*>(request.Bytes().data()),
                                 request.Bytes().size()};
                    enet_socket_send(s, &to, &b, 1);
                }
                sent_ms = NowMs();
                ++sent;
            }
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            // Each turn waits at most 10 ms for a datagram, so the send schedule and the deadline
            // are rechecked often.
            if (enet_socket_wait(s, &wait, 10) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
            std::uint8_t data[2048];
            ENetBuffer in{data, sizeof data};
            ENetAddress from{};
            int got = enet_socket_receive(s, &from, &in, 1);
            // Datagrams no longer than the magic, or starting with anything else, are dropped
            // without a look at their contents.
            if (got <= static_cast<int>(sizeof kEnumResponseMagic) ||
                std::memcmp(data, kEnumResponseMagic, sizeof kEnumResponseMagic) != 0)
                continue;
            Reader r(data + sizeof kEnumResponseMagic,
                     static_cast<std::size_t>(got) - sizeof kEnumResponseMagic);
            std::uint32_t their_token = r.U32();
            DPN_APPLICATION_DESC found{};
            found.dwSize = kApplicationDescSize;
            found.guidInstance = r.Guid();
            found.guidApplication = r.Guid();
            found.dwFlags = r.U32();
            found.dwMaxPlayers = r.U32();
            found.dwCurrentPlayers = r.U32();
            std::u16string session = r.Text();
            // Truncated or malformed fields make the reader fail. A wrong token or an application
            // other than the one searched for is also dropped and not counted.
            if (!r.Ok() || their_token != token || !(found.guidApplication == app)) continue;
            ++answers;
            // The name points into a local string that lives only through this turn of the loop,
            // so the sink must copy what it keeps.
            found.pwszSessionName = session.data();
            const ComPtr<IDirectPlay8Address> sender(MakeAddress(from.host, from.port));
            const ComPtr<IDirectPlay8Address> dev(MakeAddress(bind, 0));
            DPNMSG_ENUM_HOSTS_RESPONSE m{sizeof m, sender.Get(), dev.Get(),        &found, nullptr,
                                         0,        user_context, NowMs() - sent_ms};
            deliver(m);
        }
        enet_socket_destroy(s);
    });
    search.join();
    return DPN_OK;
}

}  // namespace vemtrax::dplay8_detail
