// Networking benchmark: engine messages with one sub-message of 36 bytes (a ping), 260 (a text)
// and 1 024 (a data block) between two processes, through the session service and through plain
// ENet with the same reliability (every message guaranteed), each echoed back by the second
// process. Per case: the round trip of single messages (p50 and p99 of every round's samples) and
// the messages per second of an echoed stream that keeps at most kWindow messages unanswered, as
// a game that does not want to queue without bound would (best round). The two paths take turns,
// in three rounds. Twice: on a clean loopback, and through the fault-injecting relay of the tests
// at 5 % loss each way. Everything stays on 127.0.90.x (and its mirror 127.0.190.x).
#include <enet/enet.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/net_parse.h"
#include "lossy_relay.h"
#include "platform/net/dplay8.h"

using namespace vemtrax;
using Clock = std::chrono::steady_clock;

namespace {

constexpr enet_uint16 kSessionPort = 27190;
constexpr enet_uint16 kEnetPort = 27191;
constexpr int kNet = 90;      // the two processes: 127.0.90.1 (measures) and .2 (echoes)
constexpr int kMirror = 190;  // the relay answers for them at 127.0.190.x
const std::size_t kSizes[] = {36, 260, 1024};

constexpr int kRounds = 3;
constexpr long kWindow = 128;  // messages of a stream sent and not yet echoed, at most

struct Mode {
    const char* name;
    bool relay;
    double loss;
    int round_trips;  // per round
    int stream;       // per round
};
const Mode kModes[] = {
    {"clean", false, 0.0, 1000, 10000},
    {"5 % loss", true, 0.05, 300, 3000},
};

std::string Ip(int net, int host) {
    return "127.0." + std::to_string(net) + "." + std::to_string(host);
}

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

// One path's figures for one size: the round trips of every round, the best stream rate.
struct Result {
    std::vector<double> rtt_us;
    double per_second = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// ---- the session service -------------------------------------------------------------------

struct SessionSide {
    std::mutex lock;
    std::condition_variable changed;
    DPNID other = 0;
    long received = 0;
    bool echo = false;  // the second process sends every message back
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
            // A full queue (4 MiB waiting) refuses the send: wait for it to drain.
            while (g_side.peer->SendTo(m->dpnidSender, &b, 1, 0, nullptr, nullptr,
                                       DPNSEND_NOCOMPLETE | DPNSEND_GUARANTEED) ==
                   DPNERR_OUTOFMEMORY)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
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

void StartSession(const std::string& host_ip) {
    CreateDirectPlay8Peer(&g_side.peer);
    g_side.peer->Initialize(nullptr, &SessionHandler, 0);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    if (host_ip.empty()) {
        IDirectPlay8Address* device = PortAddress(nullptr);
        g_side.peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
    } else {
        std::u16string wide(host_ip.begin(), host_ip.end());
        IDirectPlay8Address* address = PortAddress(wide.c_str());
        g_side.peer->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, 0);
        address->Release();
    }
}

bool WaitSessionPeer() {
    std::unique_lock l(g_side.lock);
    return g_side.changed.wait_for(l, std::chrono::seconds(20), [] { return g_side.other != 0; });
}

void SessionRun(std::size_t sub_size, const Mode& mode, Result* r) {
    std::vector<BYTE> message = EngineMessage(sub_size);
    DPN_BUFFER_DESC b{static_cast<DWORD>(message.size()), message.data()};
    DWORD flags = DPNSEND_NOCOMPLETE | DPNSEND_GUARANTEED;
    auto send = [&] {
        while (g_side.peer->SendTo(g_side.other, &b, 1, 0, nullptr, nullptr, flags) ==
               DPNERR_OUTOFMEMORY)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    auto wait_for = [](long count) {
        std::unique_lock l(g_side.lock);
        return g_side.changed.wait_for(l, std::chrono::seconds(60),
                                       [&] { return g_side.received >= count; });
    };
    auto restart = [] {
        std::lock_guard l(g_side.lock);
        g_side.received = 0;
    };
    restart();
    for (int i = 1; i <= mode.round_trips; ++i) {
        auto sent = Clock::now();
        send();
        if (!wait_for(i)) break;
        r->rtt_us.push_back(Seconds(sent, Clock::now()) * 1e6);
    }
    // A stream: the echoes come back as fast as they can be sent, within the window.
    restart();
    auto start = Clock::now();
    for (long i = 0; i < mode.stream; ++i) {
        if (!wait_for(i - kWindow + 1)) break;
        send();
    }
    wait_for(mode.stream);
    double rate = static_cast<double>(g_side.received) / Seconds(start, Clock::now());
    r->per_second = std::max(r->per_second, rate);
}

// ---- plain ENet ----------------------------------------------------------------------------

ENetHost* g_enet = nullptr;
ENetPeer* g_enet_peer = nullptr;

void EnetStart(const std::string& bind_ip, const std::string& server_ip) {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, bind_ip.c_str());
    if (server_ip.empty()) {
        bind.port = kEnetPort;
        g_enet = enet_host_create(&bind, 4, 1, 0, 0);
    } else {
        g_enet = enet_host_create(&bind, 1, 1, 0, 0);
        ENetAddress server{};
        enet_address_set_host_ip(&server, server_ip.c_str());
        server.port = kEnetPort;
        g_enet_peer = enet_host_connect(g_enet, &server, 1, 0);
    }
}

bool EnetWaitConnected() {
    ENetEvent e;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end)
        if (enet_host_service(g_enet, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
            g_enet_peer = e.peer;
            return true;
        }
    return false;
}

// Services the host until `count` messages arrived (0: only what is there now); the echo side
// sends each back.
long EnetPump(long count, bool echo, int time_limit_s = 60) {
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

void EnetRun(std::size_t sub_size, const Mode& mode, Result* r) {
    std::vector<BYTE> message = EngineMessage(sub_size);
    auto send = [&] {
        enet_peer_send(
            g_enet_peer, 0,
            enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(g_enet);
    };
    for (int i = 0; i < mode.round_trips; ++i) {
        auto sent = Clock::now();
        send();
        if (EnetPump(1, false) < 1) break;
        r->rtt_us.push_back(Seconds(sent, Clock::now()) * 1e6);
    }
    auto start = Clock::now();
    long got = 0;
    for (long i = 0; i < mode.stream; ++i) {
        while (i - got >= kWindow) {
            long n = EnetPump(1, false);
            if (n == 0) break;
            got += n;
        }
        send();
        got += EnetPump(0, false);
    }
    got += EnetPump(mode.stream - got, false);
    double rate = static_cast<double>(got) / Seconds(start, Clock::now());
    r->per_second = std::max(r->per_second, rate);
}

// ---- the two processes ---------------------------------------------------------------------

// The echoing process: joins both, the relay's mirror when the mode has one, once told to, and
// echoes until the measuring process closes its end of the pipe.
[[noreturn]] void Echo(const Mode& mode, int pipe) {
    char byte;
    if (read(pipe, &byte, 1) != 1) _exit(1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", Ip(kNet, 2).c_str(), 1);
    std::string host = Ip(mode.relay ? kMirror : kNet, 1);
    g_side.echo = true;
    StartSession(host);
    EnetStart(Ip(kNet, 2), host);
    if (!WaitSessionPeer() || !EnetWaitConnected()) _exit(1);
    for (;;) {
        EnetPump(0, true);
        pollfd p[2] = {{g_enet->socket, POLLIN, 0}, {pipe, POLLIN, 0}};
        if (poll(p, 2, 1) > 0 && p[1].revents) break;  // ENet resends only when serviced
    }
    g_side.peer->Close(0);
    _exit(0);
}

void Measure(const Mode& mode) {
    int go[2];
    if (pipe(go) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        Echo(mode, go[0]);
    }
    close(go[0]);
    setenv("VEMTRAX_NET_BIND_ADDRESS", Ip(kNet, 1).c_str(), 1);
    g_side.other = 0;
    g_side.received = 0;
    StartSession("");
    EnetStart(Ip(kNet, 1), "");
    std::unique_ptr<net_test::LossyRelay> relay;
    if (mode.relay) {
        relay = std::make_unique<net_test::LossyRelay>(kNet, kMirror, 90);
        net_test::Faults lossy;
        lossy.loss = mode.loss;
        relay->Set(net_test::LossyRelay::kAny, net_test::LossyRelay::kAny, lossy);
        relay->Expose(1, kSessionPort);
        relay->Expose(1, kEnetPort);
    }
    [[maybe_unused]] ssize_t n = write(go[1], "g", 1);
    if (!WaitSessionPeer() || !EnetWaitConnected()) {
        std::printf("%-9s: the second process did not connect\n", mode.name);
    } else {
        for (std::size_t size : kSizes) {
            Result s, e;
            for (int round = 0; round < kRounds; ++round) {
                if (round % 2 == 0) {
                    SessionRun(size, mode, &s);
                    EnetRun(size, mode, &e);
                } else {
                    EnetRun(size, mode, &e);
                    SessionRun(size, mode, &s);
                }
            }
            std::printf(
                "| %-8s | %7zu | %11.0f | %11.0f | %8.0f | %8.0f | %13.0f | %10.0f | %5.2f |\n",
                mode.name, size, Percentile(s.rtt_us, 0.5), Percentile(s.rtt_us, 0.99),
                Percentile(e.rtt_us, 0.5), Percentile(e.rtt_us, 0.99), s.per_second, e.per_second,
                e.per_second > 0 ? s.per_second / e.per_second : 0.0);
            std::fflush(stdout);
        }
    }
    close(go[1]);
    waitpid(child, nullptr, 0);
    g_side.peer->Close(0);
    g_side.peer->Release();
    enet_host_destroy(g_enet);
    g_enet = nullptr;
    g_enet_peer = nullptr;
}

}  // namespace

int main() {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    enet_initialize();
    std::printf(
        "Engine messages between two processes, every one guaranteed and echoed back; round "
        "trips in microseconds (every round's), messages a second (best of %d rounds)\n\n",
        kRounds);
    std::printf(
        "| path     | sub-msg | session p50 | session p99 | ENet p50 | ENet p99 | session "
        "msg/s | ENet msg/s | ratio |\n");
    std::printf(
        "|----------|--------:|------------:|------------:|---------:|---------:|--------"
        "------:|-----------:|------:|\n");
    for (const Mode& mode : kModes) Measure(mode);
    enet_deinitialize();
    return 0;
}
