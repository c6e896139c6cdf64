// Networking benchmark: round trips and messages per second between two peers on loopback for the
// engine's messages (a ping of 36 bytes, a text of 260, a data block of 1 024), through the
// session service, beside plain ENet in the same run. The second peer is a forked process.
// Everything stays on 127.0.0.1.
#include <enet/enet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/net/net_parse.h"
#include "platform/net/dplay8.h"

using namespace vemtrax;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kStream = 20000;
constexpr enet_uint16 kSessionPort = 27190;
constexpr enet_uint16 kEnetPort = 27191;

// One engine message with one sub-message of the given size.
std::vector<BYTE> EngineMessage(std::size_t sub_size) {
    std::vector<BYTE> m(8 + sub_size, 0);
    std::uint32_t count = 1, size = static_cast<std::uint32_t>(sub_size);
    std::memcpy(m.data(), &count, 4);
    std::memcpy(m.data() + 4, &size, 4);
    std::uint32_t type = sub_size == 36 ? kNetPing : sub_size == 260 ? kNetText : kNetData;
    std::memcpy(m.data() + 8, &type, 4);
    if (type == kNetData) {
        std::uint32_t n = static_cast<std::uint32_t>(sub_size - 8);
        std::memcpy(m.data() + 12, &n, 4);
    }
    return m;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ---- the session service -------------------------------------------------------------------

struct SessionSide {
    std::mutex lock;
    std::condition_variable changed;
    DPNID other = 0;
    long received = 0;
    bool echo = false;  // the child sends every message back
    IDirectPlay8Peer* peer = nullptr;
};
SessionSide g_side;

HRESULT SessionHandler(void*, DWORD type, void* message) {
    if (type == DPN_MSGID_CREATE_PLAYER) {
        auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        DWORD size = 0;
        g_side.peer->GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0);
        std::vector<std::uint64_t> buffer((size + 7) / 8);
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        info->dwSize = kPlayerInfoSize;
        if (SUCCEEDED(g_side.peer->GetPeerInfo(m->dpnidPlayer, info, &size, 0)) &&
            !(info->dwPlayerFlags & DPNPLAYER_LOCAL)) {
            std::lock_guard l(g_side.lock);
            g_side.other = m->dpnidPlayer;
            g_side.changed.notify_all();
        }
    } else if (type == DPN_MSGID_RECEIVE) {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        ParsedNetMessage parsed = ParseNetMessage(m->pReceiveData, m->dwReceiveDataSize);
        (void)parsed;
        if (g_side.echo) {
            DPN_BUFFER_DESC b{m->dwReceiveDataSize, m->pReceiveData};
            g_side.peer->SendTo(m->dpnidSender, &b, 1, 0, nullptr, nullptr,
                                DPNSEND_NOCOMPLETE | DPNSEND_GUARANTEED);
        }
        std::lock_guard l(g_side.lock);
        ++g_side.received;
        g_side.changed.notify_all();
    }
    return DPN_OK;
}

IDirectPlay8Address* PortAddress(const char16_t* host) {
    IDirectPlay8Address* a = nullptr;
    CreateDirectPlay8Address(&a);
    a->SetSP(&CLSID_DP8SP_TCPIP);
    DWORD port = kSessionPort;
    a->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    if (host)
        a->AddComponent(DPNA_KEY_HOSTNAME, host,
                        static_cast<DWORD>((std::char_traits<char16_t>::length(host) + 1) * 2),
                        DPNA_DATATYPE_STRING);
    return a;
}

void StartSession(bool host) {
    CreateDirectPlay8Peer(&g_side.peer);
    g_side.peer->Initialize(nullptr, &SessionHandler, 0);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    if (host) {
        IDirectPlay8Address* device = PortAddress(nullptr);
        g_side.peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
    } else {
        IDirectPlay8Address* address = PortAddress(u"127.0.0.1");
        g_side.peer->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, 0);
        address->Release();
    }
    std::unique_lock l(g_side.lock);
    g_side.changed.wait_for(l, std::chrono::seconds(10), [] { return g_side.other != 0; });
}

void SessionRun(std::size_t sub_size, double* rtt_us, double* per_second) {
    std::vector<BYTE> message = EngineMessage(sub_size);
    DPN_BUFFER_DESC b{static_cast<DWORD>(message.size()), message.data()};
    DWORD flags = DPNSEND_NOCOMPLETE | DPNSEND_GUARANTEED;
    auto wait_for = [](long count) {
        std::unique_lock l(g_side.lock);
        return g_side.changed.wait_for(l, std::chrono::seconds(30),
                                       [&] { return g_side.received >= count; });
    };
    g_side.received = 0;
    auto start = Clock::now();
    for (int i = 1; i <= kRoundTrips; ++i) {
        g_side.peer->SendTo(g_side.other, &b, 1, 0, nullptr, nullptr, flags);
        if (!wait_for(i)) break;
    }
    *rtt_us = Seconds(start, Clock::now()) / kRoundTrips * 1e6;
    // A stream: the echoes come back as fast as they can be sent.
    g_side.received = 0;
    start = Clock::now();
    for (int i = 0; i < kStream; ++i)
        g_side.peer->SendTo(g_side.other, &b, 1, 0, nullptr, nullptr, flags);
    wait_for(kStream);
    *per_second = kStream / Seconds(start, Clock::now());
}

// ---- plain ENet ----------------------------------------------------------------------------

ENetHost* g_enet = nullptr;
ENetPeer* g_enet_peer = nullptr;

void EnetStart(bool server) {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = kEnetPort;
    if (server) {
        g_enet = enet_host_create(&address, 4, 1, 0, 0);
    } else {
        g_enet = enet_host_create(nullptr, 1, 1, 0, 0);
        g_enet_peer = enet_host_connect(g_enet, &address, 1, 0);
    }
    ENetEvent e;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end)
        if (enet_host_service(g_enet, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
            g_enet_peer = e.peer;
            return;
        }
}

// Services the host until `count` messages arrived (0: only what is there now); the echo side
// sends each back.
long EnetPump(long count, bool echo, int time_limit_s = 30) {
    long got = 0;
    ENetEvent e;
    auto end = Clock::now() + std::chrono::seconds(time_limit_s);
    for (;;) {
        int r = enet_host_service(g_enet, &e, count == 0 ? 0 : 1);
        if (r <= 0) {
            if (count == 0 || got >= count || Clock::now() >= end) break;
            continue;
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            ParsedNetMessage parsed = ParseNetMessage(e.packet->data, e.packet->dataLength);
            (void)parsed;
            if (echo) {
                enet_peer_send(e.peer, 0,
                               enet_packet_create(e.packet->data, e.packet->dataLength,
                                                  ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(g_enet);
            }
            enet_packet_destroy(e.packet);
            ++got;
            if (count > 0 && got >= count) break;
        } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            break;
        }
    }
    return got;
}

void EnetRun(std::size_t sub_size, double* rtt_us, double* per_second) {
    std::vector<BYTE> message = EngineMessage(sub_size);
    auto send = [&] {
        enet_peer_send(
            g_enet_peer, 0,
            enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(g_enet);
    };
    auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        send();
        if (EnetPump(1, false) < 1) break;
    }
    *rtt_us = Seconds(start, Clock::now()) / kRoundTrips * 1e6;
    start = Clock::now();
    long got = 0;
    for (int i = 0; i < kStream; ++i) {
        send();
        got += EnetPump(0, false);
    }
    got += EnetPump(kStream - got, false);
    *per_second = static_cast<double>(got) / Seconds(start, Clock::now());
}

const std::size_t kSizes[] = {36, 260, 1024};

}  // namespace

int main() {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.0.1", 1);
    long total = static_cast<long>(std::size(kSizes)) * (kRoundTrips + kStream);
    pid_t child = fork();
    if (child == 0) {
        g_side.echo = true;
        StartSession(false);
        EnetStart(false);
        EnetPump(total, true, 120);
        std::unique_lock l(g_side.lock);
        g_side.changed.wait_for(l, std::chrono::seconds(120),
                                [&] { return g_side.received >= total; });
        l.unlock();
        g_side.peer->Close(0);
        _exit(0);
    }
    StartSession(true);
    EnetStart(true);
    std::printf("Engine messages between two peers on loopback (reliable sends, echoed back)\n");
    std::printf("%-10s %16s %16s %16s %16s\n", "sub-msg", "session rtt us", "ENet rtt us",
                "session msg/s", "ENet msg/s");
    for (std::size_t size : kSizes) {
        double s_rtt = 0, s_rate = 0, e_rtt = 0, e_rate = 0;
        SessionRun(size, &s_rtt, &s_rate);
        EnetRun(size, &e_rtt, &e_rate);
        std::printf("%-10zu %16.1f %16.1f %16.0f %16.0f\n", size, s_rtt, e_rtt, s_rate, e_rate);
    }
    g_side.peer->Close(0);
    enet_host_destroy(g_enet);
    waitpid(child, nullptr, 0);
    return 0;
}
