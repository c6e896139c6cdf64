// The session stand-in's own contracts: address components and peer information with their
// two-step size protocol, the code page conversions, loopback-only mode (the decision as a table,
// and the peer's refusals in a network of their own), and the limit of guaranteed data waiting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/dplay8.h"
#include "platform/net/loopback_guard.h"

namespace vemtrax {
namespace {

// The port has to be exactly 4 bytes; a size of 3 is refused.
TEST(Dplay8Address, ComponentsAnswerTheirSizeFirst) {
    IDirectPlay8Address* a = nullptr;
    ASSERT_EQ(CreateDirectPlay8Address(&a), DPN_OK);
    DWORD port = 2701;
    EXPECT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD), DPN_OK);
    EXPECT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, 3, DPNA_DATATYPE_DWORD), DPNERR_INVALIDPARAM);
    // A string without its terminator gets one.
    EXPECT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, u"abc", 6, DPNA_DATATYPE_STRING), DPN_OK);
    // With no buffer, the call reports the size needed: 3 characters plus the terminator, at 2
    // bytes each, make 8.
    DWORD size = 0, type = 0;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type),
              DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, DPNA_DATATYPE_STRING);
    // Exactly the 8 bytes reported.
    WCHAR text[4];
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_HOSTNAME, text, &size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(text), u"abc");
    DWORD got = 0;
    // The size is reset, since the previous call left it at 8.
    size = 4;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_PORT, &got, &size, &type), DPN_OK);
    EXPECT_EQ(got, 2701u);
    EXPECT_EQ(a->GetComponentByName(u"missing", &got, &size, &type), DPNERR_DOESNOTEXIST);
    a->Release();
}

TEST(Dplay8Text, AnsiCodePageBothWays) {
    WCHAR wide[8];
    // A length of −1 means the input is terminated. The count returned excludes the terminator. In
    // this code page 0x80 maps to U+20AC.
    EXPECT_EQ(AnsiToWide("a\xE9\x80", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u20AC");
    char back[8];
    EXPECT_EQ(WideToAnsi(wide, -1, back, 8), 3);
    EXPECT_STREQ(back, "a\xE9\x80");
    // Cut to the buffer, always terminated; characters outside the code page become '?'.
    EXPECT_EQ(WideToAnsi(u"\u4E2Dxyz", -1, back, 3), 2);
    EXPECT_STREQ(back, "?x");
}

// 1 marks "no connection completed yet". The handler overwrites it with the result code.
std::atomic<HRESULT> g_connect_result{1};

// Records only connection completions; every other message is accepted and ignored.
HRESULT Recorder(void*, DWORD type, void* message) {
    if (type == DPN_MSGID_CONNECT_COMPLETE)
        g_connect_result = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
    return DPN_OK;
}

TEST(Dplay8Peer, PeerInformationOfTheLocalHost) {
    // Set before the peer is created, since the address under test must equal the bind address.
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.23.1", 1);
    IDirectPlay8Peer* peer = nullptr;
    ASSERT_EQ(CreateDirectPlay8Peer(&peer), DPN_OK);
    ASSERT_EQ(peer->Initialize(nullptr, &Recorder, 0), DPN_OK);
    std::u16string name = u"Host";
    DPN_PLAYER_INFO info{};
    info.dwSize = kPlayerInfoSize;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = name.data();
    // The sync flag makes the name take effect before the call returns, ahead of hosting.
    ASSERT_EQ(peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC), DPN_OK);
    IDirectPlay8Address* device = nullptr;
    CreateDirectPlay8Address(&device);
    DWORD port = 27123;
    device->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    desc.dwFlags = DPNSESSION_MIGRATE_HOST;
    ASSERT_EQ(peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), DPN_OK);
    DWORD size = 0;
    // The host takes id 1. The first call asks for the size.
    ASSERT_EQ(peer->GetPeerInfo(1, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    // Aligned buffer rounded up to whole 8-byte words, as in SelfHost.
    std::vector<std::uint64_t> buffer((size + 7) / 8);
    auto* record = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    record->dwSize = kPlayerInfoSize;
    ASSERT_EQ(peer->GetPeerInfo(1, record, &size, 0), DPN_OK);
    EXPECT_EQ(std::u16string(record->pwszName), u"Host");
    // The local host carries exactly these two flags and no others.
    EXPECT_EQ(record->dwPlayerFlags, DPNPLAYER_LOCAL | DPNPLAYER_HOST);
    IDirectPlay8Address* address = nullptr;
    // The local player has no peer address; its addresses come from GetLocalHostAddresses.
    EXPECT_EQ(peer->GetPeerAddress(1, &address, 0), DPNERR_PLAYERISLOCAL);
    DWORD count = 0;
    // A call with no array reports how many addresses exist: one, the bind address.
    EXPECT_EQ(peer->GetLocalHostAddresses(nullptr, &count, 0), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(peer->GetLocalHostAddresses(&address, &count, 0), DPN_OK);
    WCHAR host[32];
    DWORD host_size = sizeof host, type = 0;
    ASSERT_EQ(address->GetComponentByName(DPNA_KEY_HOSTNAME, host, &host_size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(host), u"127.0.23.1");
    address->Release();
    // An id no player holds is rejected even on the size query.
    EXPECT_EQ(peer->GetPeerInfo(77, nullptr, &size, 0), DPNERR_INVALIDPLAYER);
    device->Release();
    peer->Close(0);
    peer->Release();
}

struct GuardCase {
    const char* address;
    bool loopback_only;
    bool refused;
};

TEST(NetGuard, LoopbackOnlyModeRefusesEveryAddressOutside127) {
    const GuardCase cases[] = {
        {"127.0.0.1", true, false},       {"127.0.0.0", true, false},
        {"127.255.255.255", true, false}, {"127.0.131.2", true, false},
        {"192.0.2.1", true, true},        {"198.51.100.7", true, true},
        {"126.255.255.255", true, true},  {"128.0.0.1", true, true},
        {"10.0.0.1", true, true},         {"0.0.0.0", true, true},
        {"255.255.255.255", true, true},  {"224.0.0.1", true, true},
        {"192.0.2.1", false, false},      {"255.255.255.255", false, false},
        {"127.0.0.1", false, false},
    };
    for (const GuardCase& c : cases) {
        in_addr a{};
        // inet_pton answers 1 on success and stores s_addr in network byte order.
        ASSERT_EQ(inet_pton(AF_INET, c.address, &a), 1) << c.address;
        EXPECT_EQ(NetDestinationRefused(a.s_addr, c.loopback_only), c.refused)
            << c.address << (c.loopback_only ? " (loopback only)" : "");
    }
}

// Runs checks in a child process in a network namespace of its own, with only its loopback
// interface: even if the guard failed, nothing could leave the machine, and the namespace's
// count of datagrams that found no route tells whether one was attempted. Each check answers ""
// when it holds, else what went wrong. Returns the failures, or sets *skip when no namespace can
// be made here.
struct IsolatedCheck {
    const char* name;
    std::function<std::string()> run;
};

// /proc/net/snmp pairs a line of names with a line of values for each protocol, matched by
// position. The answer is −1 when no Ip counter is found.
long OutNoRoutes() {
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("Ip:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        for (std::string name, value; n >> name && v >> value;)
            if (name == "OutNoRoutes") return std::atol(value.c_str());
    }
    return -1;
}

// unshare needs CAP_SYS_ADMIN, which is why the test is skipped without it. A new namespace starts
// with lo down, so its flags are read and written back with IFF_UP.
std::string IsolateNetwork() {
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("skip: no network namespace of its own (unshare -n: ") +
               std::strerror(errno) + "); run as root to have this test";
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    up = up && ioctl(s, SIOCSIFFLAGS, &lo) == 0;
    if (s >= 0) close(s);
    if (!up) return "the loopback interface of the namespace cannot be brought up";
    std::string others;
    // Any interface besides lo fails the isolation.
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i)
            if (std::string(i->if_name) != "lo") others += std::string(" ") + i->if_name;
        if_freenameindex(list);
    }
    return others.empty() ? "" : "the namespace has other interfaces:" + others;
}

// The fork keeps the unshare in the child, so the test process keeps its own network.
std::vector<std::string> RunIsolated(const std::vector<IsolatedCheck>& checks, std::string* skip) {
    int fds[2];
    if (pipe(fds) != 0) return {"no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        auto say = [&](std::string line) {
            // Newlines become spaces so that each report stays one line for the parent to split.
            std::replace(line.begin(), line.end(), '\n', ' ');
            line += "\n";
            [[maybe_unused]] ssize_t n = write(fds[1], line.data(), line.size());
        };
        std::string isolated = IsolateNetwork();
        if (!isolated.empty()) {
            say(isolated.rfind("skip", 0) == 0 ? isolated : "fail " + isolated);
            _exit(0);
        }
        // Read inside the namespace, so the counter counts only what the checks tried.
        long before = OutNoRoutes();
        for (const IsolatedCheck& c : checks)
            if (std::string failure = c.run(); !failure.empty())
                say(std::string("fail ") + c.name + ": " + failure);
        long after = OutNoRoutes();
        // An unreadable counter fails as well, since nothing could then be proven.
        if (before < 0 || after != before)
            say("fail datagrams without a route were attempted: " + std::to_string(after - before));
        _exit(0);
    }
    close(fds[1]);
    std::string all;
    char chunk[1024];
    // Reads until end of file, which comes once the child, the only writer left, exits.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        all.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> failures;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("skip", 0) == 0)
            *skip = line;
        else
            failures.push_back(line);
    }
    // A crash or a nonzero exit fails even when every line reported success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures.push_back("the isolated child ended abnormally");
    return failures;
}

IDirectPlay8Address* PortAddress(DWORD port, const char16_t* host = nullptr) {
    IDirectPlay8Address* a = nullptr;
    CreateDirectPlay8Address(&a);
    a->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    if (host)
        a->AddComponent(DPNA_KEY_HOSTNAME, host,
                        static_cast<DWORD>((std::char_traits<char16_t>::length(host) + 1) * 2),
                        DPNA_DATATYPE_STRING);
    return a;
}

// A peer with the recorder as its handler; "" when the call answered what it should.
std::string ConnectRefused(const char16_t* where) {
    IDirectPlay8Peer* peer = nullptr;
    CreateDirectPlay8Peer(&peer);
    peer->Initialize(nullptr, &Recorder, 0);
    IDirectPlay8Address* host = PortAddress(27124, where);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    // Reset so that a completion left by an earlier check is not mistaken for this one.
    g_connect_result = 1;
    HRESULT hr = peer->Connect(&desc, host, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                               nullptr, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!FAILED(hr) && g_connect_result == 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host->Release();
    peer->Close(0);
    peer->Release();
    if (FAILED(hr)) return "Connect failed at once";
    if (g_connect_result != DPNERR_INVALIDHOSTADDRESS)
        return "the connection ended with " + std::to_string(g_connect_result.load());
    return "";
}

// A synchronous search with zero counts and time-outs. The no-route counter in RunIsolated shows
// whether it tried to reach any address.
std::string SearchAsksNobody(const char* addresses) {
    if (addresses)
        setenv("VEMTRAX_NET_ENUM_ADDRESSES", addresses, 1);
    else
        unsetenv("VEMTRAX_NET_ENUM_ADDRESSES");
    IDirectPlay8Peer* peer = nullptr;
    CreateDirectPlay8Peer(&peer);
    peer->Initialize(nullptr, &Recorder, 0);
    IDirectPlay8Address* search = PortAddress(27124);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    HRESULT hr = peer->EnumHosts(&desc, search, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr,
                                 DPNENUMHOSTS_SYNC);
    search->Release();
    peer->Close(0);
    peer->Release();
    return hr == DPN_OK ? "" : "EnumHosts answered " + std::to_string(hr);
}

// Set in the parent so the forked child inherits them. All checks run in order in that one child.
TEST(Dplay8Peer, LoopbackOnlyModeRefusesOtherAddresses) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.24.1", 1);
    // Documentation addresses: never reached, and here they cannot be.
    const std::vector<IsolatedCheck> checks = {
        {"a join of an outside host", [] { return ConnectRefused(u"192.0.2.1"); }},
        {"a join of an outside host by a second name",
         [] { return ConnectRefused(u"198.51.100.7"); }},
        {"a search given only outside addresses",
         [] { return SearchAsksNobody("192.0.2.1,198.51.100.7"); }},
        {"a search given no address (no broadcast)", [] { return SearchAsksNobody(nullptr); }},
    };
    std::string skip;
    std::vector<std::string> failures = RunIsolated(checks, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// A receiver that stops taking packets (its handler holds its only thread) lets guaranteed data
// pile up at the sender: past 4 MiB waiting for that player a guaranteed send is refused, while
// other sends still go; once the receiver catches up, guaranteed sends are taken again.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool joined = false;
    // The test sets hold. Holding reports that the handler is actually blocked by it.
    bool hold = false;
    bool holding = false;
    int received = 0;
};

// On a receive while hold is set, the handler blocks inside the wait, which releases the lock so
// the test can clear hold. The receiver's thread then takes no more packets.
HRESULT GateHandler(void* context, DWORD type, void* message) {
    auto* g = static_cast<Gate*>(context);
    std::unique_lock l(g->lock);
    if (type == DPN_MSGID_CONNECT_COMPLETE) {
        g->joined = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == DPN_OK;
    } else if (type == DPN_MSGID_RECEIVE) {
        ++g->received;
        g->holding = g->hold;
        g->changed.notify_all();
        g->changed.wait(l, [g] { return !g->hold; });
        g->holding = false;
    }
    // Wakes the waiters after every message, so the test sees joined and the received counts
    // change.
    g->changed.notify_all();
    return DPN_OK;
}

TEST(Dplay8Peer, GuaranteedSendsPastTheWaitingLimitAreRefusedUntilItDrains) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.25.1", 1);
    // Longer than the 1 s default, so the held receiver is not dropped as vanished while it
    // stalls.
    setenv("VEMTRAX_NET_TIMEOUT_MS", "5000", 1);
    Gate host_gate, joiner_gate;
    IDirectPlay8Peer *host = nullptr, *joiner = nullptr;
    CreateDirectPlay8Peer(&host);
    CreateDirectPlay8Peer(&joiner);
    host->Initialize(&host_gate, &GateHandler, 0);
    joiner->Initialize(&joiner_gate, &GateHandler, 0);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    IDirectPlay8Address* device = PortAddress(27125);
    ASSERT_EQ(host->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), DPN_OK);
    IDirectPlay8Address* address = PortAddress(27125, u"127.0.25.1");
    joiner->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                    nullptr, 0);
    {
        std::unique_lock l(joiner_gate.lock);
        ASSERT_TRUE(joiner_gate.changed.wait_for(l, std::chrono::seconds(5),
                                                 [&] { return joiner_gate.joined; }));
    }
    const DPNID to_host = 1;  // the host's id
    std::vector<BYTE> small(16, 1), big(1000000, 2);
    DPN_BUFFER_DESC small_buffer{static_cast<DWORD>(small.size()), small.data()};
    DPN_BUFFER_DESC big_buffer{static_cast<DWORD>(big.size()), big.data()};
    {
        std::lock_guard l(host_gate.lock);
        // Set before the first send, so its receipt already blocks the host.
        host_gate.hold = true;
    }
    ASSERT_EQ(joiner->SendTo(to_host, &small_buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED),
              DPN_OK);
    {
        // Waits until the host is blocked; from then on, guaranteed data piles up at the joiner.
        std::unique_lock l(host_gate.lock);
        ASSERT_TRUE(host_gate.changed.wait_for(l, std::chrono::seconds(5),
                                               [&] { return host_gate.holding; }));
    }
    // Four of 1 000 000 bytes fit in 4 MiB; the fifth does not.
    std::vector<HRESULT> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(
            joiner->SendTo(to_host, &big_buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED));
    // 4 MiB is 4 194 304 bytes: 4 000 000 fit, and a fifth million does not.
    EXPECT_EQ(results, (std::vector<HRESULT>{DPN_OK, DPN_OK, DPN_OK, DPN_OK, DPNERR_OUTOFMEMORY}));
    // A send without DPNSEND_GUARANTEED is still taken at the limit.
    EXPECT_EQ(joiner->SendTo(to_host, &small_buffer, 1, 0, nullptr, nullptr, 0), DPN_OK);
    {
        std::lock_guard l(host_gate.lock);
        host_gate.hold = false;
    }
    // The notification comes after the lock is released; the blocked handler rechecks hold and
    // returns.
    host_gate.changed.notify_all();
    {
        std::unique_lock l(host_gate.lock);
        // Five receipts are the small message and the four large ones that were accepted.
        EXPECT_TRUE(host_gate.changed.wait_for(l, std::chrono::seconds(10),
                                               [&] { return host_gate.received >= 5; }));
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    HRESULT again = DPNERR_OUTOFMEMORY;
    // The backlog takes time to drain, so the send is retried every 10 ms for up to 10 seconds.
    while (again == DPNERR_OUTOFMEMORY && std::chrono::steady_clock::now() < end) {
        again = joiner->SendTo(to_host, &big_buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED);
        if (again == DPNERR_OUTOFMEMORY) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(again, DPN_OK);
    address->Release();
    device->Release();
    joiner->Close(0);
    host->Close(0);
    joiner->Release();
    host->Release();
    // Restores the 1 s time-out for later tests in this same process.
    setenv("VEMTRAX_NET_TIMEOUT_MS", "1000", 1);
}

}  // namespace
}  // namespace vemtrax
