// Sessions between game processes through a relay that loses, delays, reorders and duplicates
// datagrams (tests/net/lossy_relay.h): joining and every message kind under loss, a long spell of
// heavy loss, links that die for a while or for good, host migration under loss and a flooding
// member. Each test has its own port and its own 127.0.N.x addresses (mirrored at 127.0.N+100.x).
//
// Timings are asserted only as bounds with their margins; the figures measured go to the test's
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "lossy_relay.h"
#include "peer_process.h"

namespace vemtrax::net_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kAny = LossyRelay::kAny;

std::string Addr(int net, int host) {
    return "127.0." + std::to_string(net) + "." + std::to_string(host);
}

long Ms(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count());
}

void Sleep(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

std::set<std::string> Names(const PeerView& v) {
    std::set<std::string> names;
    for (const SlotView& s : v.slots) names.insert(s.name);
    return names;
}

int Stamped(const PeerView& v, const std::string& name) {
    const SlotView* s = v.ByName(name);
    return s ? s->stamped : -1;
}

// A session of named game processes on 127.0.net.1, .2, ... that reach each other only through
// the relay: the first hosts, the others join its mirror one after the other. The processes are
// started before the relay's thread.
class Party {
  public:
    Party(int net, const std::vector<std::string>& names, const PeerEnv& env,
          std::uint64_t seed = 1)
        : net_(net), port_(27000 + net), names_(names) {
        for (std::size_t i = 0; i < names.size(); ++i)
            peers_.push_back(std::make_unique<PeerProcess>(Addr(net, static_cast<int>(i) + 1),
                                                           "127.0.0.1", env));
        relay_ = std::make_unique<LossyRelay>(net, net + 100, seed);
        relay_->Expose(1, port_);
    }

    LossyRelay& relay() { return *relay_; }
    PeerProcess& operator[](std::size_t i) { return *peers_[i]; }
    std::size_t size() const { return peers_.size(); }
    const std::string& name(std::size_t i) const { return names_[i]; }

    void Host() {
        (*this)[0].Command("host " + names_[0] + " Session 16 " + std::to_string(port_));
    }
    void Join(std::size_t i) {
        (*this)[i].Command("join " + names_[i] + " " + relay_->Mirror(1) + " " +
                           std::to_string(port_));
    }
    // Hosts, and lets the others join one by one, each once the host has it in its table.
    void Gather(int timeout_ms = 15000) {
        Host();
        for (std::size_t i = 1; i < size(); ++i) {
            Join(i);
            (*this)[0].WaitFor([i](const PeerView& v) { return v.count == static_cast<int>(i); },
                               timeout_ms);
        }
    }
    // Every peer of `who` has every other of `who` in its table, and nobody else.
    bool Meshed(const std::vector<std::size_t>& who, int timeout_ms = 15000) {
        for (std::size_t i : who) {
            std::set<std::string> want;
            for (std::size_t k : who)
                if (k != i) want.insert(names_[k]);
            PeerView v = (*this)[i].WaitFor(
                [&](const PeerView& v) {
                    return v.count == static_cast<int>(want.size()) && Names(v) == want;
                },
                timeout_ms);
            if (Names(v) != want) return false;
        }
        return true;
    }
    std::vector<std::size_t> All() const {
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < size(); ++i) all.push_back(i);
        return all;
    }
    void ToAll(const std::string& command) {
        for (auto& p : peers_) p->Command(command);
    }
    void StampAll() {
        for (std::size_t i = 0; i < size(); ++i) (*this)[i].Command("stamp " + names_[i]);
    }

  private:
    int net_;
    int port_;
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<PeerProcess>> peers_;
    std::unique_ptr<LossyRelay> relay_;
};

const PeerEnv kTimeout2s = {{"VEMTRAX_NET_TIMEOUT_MS", "2000"}};
const PeerEnv kDefaultTimeout = {{"VEMTRAX_NET_TIMEOUT_MS", ""}};

TEST(NetFaults, EveryMessageKindArrivesIntactThroughLossDelayDuplicatesAndReordering) {
    // The default time-out: ENet resends a dial at 0.5, 1.5 and 3.5 s, so a join under loss has
    // four tries.
    Party p(31, {"Alice", "Bob", "Carol"}, kDefaultTimeout, 31);
    Faults bad;
    bad.loss = 0.10;
    bad.delay_ms = 100;
    bad.jitter_ms = 50;
    bad.duplicate = 0.05;
    bad.reorder = 0.05;
    p.relay().Set(kAny, kAny, bad);
    // Joining and the tables: names, host names (each seen at its mirror) and the host's flag.
    p.Gather();
    ASSERT_TRUE(p.Meshed(p.All()));
    PeerView bob = p[1].View();
    ASSERT_NE(bob.ByName("Alice"), nullptr);
    EXPECT_TRUE(bob.ByName("Alice")->host);
    EXPECT_EQ(bob.ByName("Alice")->host_name, p.relay().Mirror(1));
    ASSERT_NE(bob.ByName("Carol"), nullptr);
    EXPECT_EQ(bob.ByName("Carol")->host_name, p.relay().Mirror(3));
    // State messages (text, vector, matrix and data in one) and pings.
    p.ToAll("ping 0.2");
    p.StampAll();
    const int kEnough = 8;
    for (std::size_t r = 0; r < p.size(); ++r) {
        SCOPED_TRACE("at " + p.name(r));
        PeerView v = p[r].WaitFor(
            [&](const PeerView& v) {
                for (const SlotView& s : v.slots)
                    if (s.stamped < kEnough) return false;
                return v.count == 2;
            },
            20000);
        ASSERT_EQ(v.count, 2);
        for (const SlotView& s : v.slots) {
            SCOPED_TRACE("from " + s.name);
            // Each arrived whole, in its sender's slot, and none was applied twice or after a
            // later one, though the relay duplicated and reordered datagrams.
            EXPECT_GE(s.stamped, kEnough);
            EXPECT_EQ(s.damaged, 0);
            EXPECT_EQ(s.repeated, 0);
            // Round trips of about 200 ms (100 ± 50 each way): the design's 0.33 s interval; a
            // starved machine may add its share, so the next step up is let through.
            EXPECT_GE(s.interval, 0.33f);
            EXPECT_LE(s.interval, 0.66f);
            std::printf("[ measured ] %s from %s: %d stamped, interval %.2f s\n", p.name(r).c_str(),
                        s.name.c_str(), s.stamped, s.interval);
        }
    }
    // A direct text is a message of its own, sent once: the sender repeats it, as a game would,
    // until it shows.
    p.ToAll("quiet");
    p.ToAll("ping 1000");
    auto direct = [](const PeerView& v) {
        const SlotView* c = v.ByName("Carol");
        return c && c->texts == std::vector<std::string>{"direct words"};
    };
    bool seen[2] = {false, false};
    for (int tries = 0; tries < 40 && !(seen[0] && seen[1]); ++tries) {
        p[2].Command("sendtext direct words");
        Sleep(150);
        for (int r = 0; r < 2; ++r) seen[r] = seen[r] || direct(p[r].View());
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);
    // The relay did what it was asked.
    LinkCount all = p.relay().Count(kAny, kAny);
    EXPECT_GT(all.dropped, 0);
    EXPECT_GT(all.duplicated, 0);
    std::printf("[ measured ] relay: %ld in, %ld dropped, %ld duplicated\n", all.in, all.dropped,
                all.duplicated);
    // A player who leaves is removed from every table.
    p[2].Command("close");
    EXPECT_EQ(p[0].WaitFor([](const PeerView& v) { return v.count == 1; }, 10000).count, 1);
    EXPECT_EQ(p[1].WaitFor([](const PeerView& v) { return v.count == 1; }, 10000).count, 1);
}

TEST(NetFaults, TenSecondsOfThirtyPercentLossDropNobodyAndTheRateComesBack) {
    Party p(32, {"Alice", "Bob", "Carol"}, kDefaultTimeout, 32);
    p.Gather();
    ASSERT_TRUE(p.Meshed(p.All()));
    p.ToAll("ping 0.5");
    p.StampAll();
    Sleep(1500);  // the intervals follow the first round trips
    // Stamped messages each receiver applied from each sender.
    auto tally = [&] {
        std::vector<int> counts;
        for (std::size_t r = 0; r < p.size(); ++r) {
            PeerView v = p[r].View();
            for (std::size_t s = 0; s < p.size(); ++s)
                if (s != r) counts.push_back(Stamped(v, p.name(s)));
        }
        return counts;
    };
    auto rate = [&](int window_ms) {
        std::vector<int> a = tally();
        auto start = Clock::now();
        Sleep(window_ms);
        std::vector<int> b = tally();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        double least = 1e9;
        for (std::size_t i = 0; i < a.size(); ++i) least = std::min(least, (b[i] - a[i]) / seconds);
        return least;  // the slowest pair's messages a second
    };
    double before = rate(2000);
    Faults lossy;
    lossy.loss = 0.30;
    p.relay().Set(kAny, kAny, lossy);
    auto end = Clock::now() + std::chrono::seconds(10);
    int fewest = 2;
    std::vector<int> at_start = tally();
    while (Clock::now() < end) {
        for (std::size_t r = 0; r < p.size(); ++r) fewest = std::min(fewest, p[r].View().count);
        Sleep(200);
    }
    std::vector<int> at_end = tally();
    p.relay().Unset(kAny, kAny);
    double after = rate(2000);
    EXPECT_EQ(fewest, 2);  // nobody was dropped, from anybody's table
    for (std::size_t i = 0; i < at_start.size(); ++i) EXPECT_GT(at_end[i], at_start[i]);
    // The same send intervals as before the loss: a bound with room for a busy machine.
    EXPECT_GE(after, 0.7 * before);
    LinkCount c = p.relay().Count(kAny, kAny);
    std::printf(
        "[ measured ] slowest pair: %.1f messages/s before, %.1f after; relay %ld in, "
        "%ld dropped\n",
        before, after, c.in, c.dropped);
}

struct DeadLinkCase {
    const char* name;
    int net;
    PeerEnv env;
    int timeout_ms;
    int dead_ms;  // -1: for good
};

TEST(NetFaults, ALinkDeadForLessThanTheTimeoutRemovesNobodyOneDeadForGoodWithinIt) {
    const DeadLinkCase cases[] = {
        {"dead for 3 s, default time-out", 33, kDefaultTimeout, 5000, 3000},
        {"dead for good, default time-out", 34, kDefaultTimeout, 5000, -1},
        {"dead for good, VEMTRAX_NET_TIMEOUT_MS=2000", 35, kTimeout2s, 2000, -1},
    };
    for (const DeadLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Party p(c.net, {"Alice", "Bob", "Carol"}, c.env, static_cast<std::uint64_t>(c.net));
        p.Gather();
        ASSERT_TRUE(p.Meshed(p.All()));
        p.StampAll();
        Sleep(300);
        // Carol's links all die: nothing from her or to her passes.
        Faults dead;
        dead.dead = true;
        p.relay().Set(3, kAny, dead);
        p.relay().Set(kAny, 3, dead);
        auto cut = Clock::now();
        if (c.dead_ms >= 0) {
            int fewest = 2;
            bool revived = false;
            while (Clock::now() < cut + milliseconds(c.timeout_ms + 1500)) {
                if (!revived && Clock::now() >= cut + milliseconds(c.dead_ms)) {
                    p.relay().Unset(3, kAny);
                    p.relay().Unset(kAny, 3);
                    revived = true;
                }
                for (std::size_t r = 0; r < p.size(); ++r)
                    fewest = std::min(fewest, p[r].View().count);
                Sleep(50);
            }
            EXPECT_EQ(fewest, 2);
            // And Carol's messages flow again.
            int before = Stamped(p[0].View(), "Carol");
            PeerView v =
                p[0].WaitFor([&](const PeerView& v) { return Stamped(v, "Carol") > before + 3; });
            EXPECT_GT(Stamped(v, "Carol"), before + 3);
            continue;
        }
        // Gone for good: measured from the last datagram of hers each one was handed.
        Clock::time_point gone[2] = {};
        while ((gone[0] == Clock::time_point{} || gone[1] == Clock::time_point{}) &&
               Clock::now() < cut + milliseconds(c.timeout_ms * 3)) {
            for (int r = 0; r < 2; ++r) {
                if (gone[r] != Clock::time_point{}) continue;
                PeerView v = p[r].View();
                if (v.count == 1 && !v.ByName("Carol")) gone[r] = Clock::now();
            }
        }
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(p.name(r));
            ASSERT_NE(gone[r], Clock::time_point{});
            long removal = Ms(gone[r] - p.relay().Count(3, r + 1).last_delivered);
            std::printf(
                "[ measured ] %s: Carol removed %ld ms after her last datagram "
                "(time-out %d ms)\n",
                p.name(r).c_str(), removal, c.timeout_ms);
            EXPECT_GE(removal, c.timeout_ms - 5);  // not before the time-out
            EXPECT_LE(removal, c.timeout_ms + 500);
        }
    }
}

// The session of two cases: the host is killed while 10 % of packets are lost, and then also
// while the newest joiner is still meeting a member (their link slow: 600 ms each way), so that
// the host goes before that hello is answered. Bob joined first: every peer left must see him,
// and only him, as the host, through the engine's own state, and the game's messages must go on.
// The players join before the loss starts: a dial has only three tries within the 2 s time-out.
TEST(NetFaults, AHostKilledUnderLossLeavesOneHostThatEveryPeerAgreesOn) {
    struct Case {
        const char* name;
        int net;
        bool slow_hello;
    } cases[] = {
        {"host killed", 36, false},
        {"host killed while the newest joiner meets a member", 37, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Party p(c.net, {"Alice", "Bob", "Carol", "Dave"}, kTimeout2s,
                static_cast<std::uint64_t>(c.net));
        p.Host();
        for (std::size_t i = 1; i < 3; ++i) {
            p.Join(i);
            p[0].WaitFor([i](const PeerView& v) { return v.count == static_cast<int>(i); });
        }
        ASSERT_TRUE(p.Meshed({0, 1, 2}));
        if (c.slow_hello) {
            Faults slow;
            slow.delay_ms = 600;
            p.relay().Set(2, 4, slow);
            p.relay().Set(4, 2, slow);
        }
        p.Join(3);
        if (!c.slow_hello) {
            ASSERT_TRUE(p.Meshed(p.All()));
        }
        ASSERT_EQ(p[0].WaitFor([](const PeerView& v) { return v.count == 3; }).count, 3);
        p.StampAll();
        Faults lossy;
        lossy.loss = 0.10;
        lossy.delay_ms = 5;
        lossy.jitter_ms = 5;
        p.relay().Set(kAny, kAny, lossy);
        p[0].Kill();
        if (c.slow_hello) {
            // The host went before Dave and Bob were through with their introduction.
            PeerView dave = p[3].View();
            EXPECT_EQ(dave.ByName("Bob"), nullptr);
        }
        const std::vector<std::size_t> left = {1, 2, 3};
        auto settled = [&](std::size_t i) {
            return [&, i](const PeerView& v) {
                if (v.count != 2 || v.ByName("Alice")) return false;
                return i == 1 ? v.self_host
                              : (!v.self_host && v.ByName("Bob") && v.ByName("Bob")->host);
            };
        };
        int hosts = 0;
        for (std::size_t i : left) {
            SCOPED_TRACE(p.name(i));
            PeerView v = p[i].WaitFor(settled(i), 15000);
            EXPECT_TRUE(settled(i)(v));
            hosts += v.self_host;
            for (const SlotView& s : v.slots) EXPECT_EQ(s.host, s.name == "Bob") << s.name;
        }
        EXPECT_EQ(hosts, 1);
        // The game's messages go on between everyone left.
        std::vector<PeerView> before;
        for (std::size_t i : left) before.push_back(p[i].View());
        for (std::size_t k = 0; k < left.size(); ++k) {
            for (std::size_t s : left) {
                if (s == left[k]) continue;
                int was = Stamped(before[k], p.name(s));
                PeerView v = p[left[k]].WaitFor(
                    [&](const PeerView& v) { return Stamped(v, p.name(s)) > was + 2; });
                EXPECT_GT(Stamped(v, p.name(s)), was + 2) << p.name(s) << " at " << p.name(left[k]);
                EXPECT_EQ(v.ByName(p.name(s))->damaged, 0);
            }
        }
    }
}

// Carol sends 10 000 direct texts a second to each of the others, for four seconds. Bob's
// messages still reach Alice at their rate, and nobody's memory keeps growing: a receiver applies
// at most one message per sender and frame (a newer one replaces one waiting), ENet reads at most
// 256 datagrams ahead, and the kernel drops what its socket buffer cannot hold.
TEST(NetFaults, AFloodingMemberStarvesNobodyAndGrowsNoMemory) {
    Party p(38, {"Alice", "Bob", "Carol"}, kTimeout2s, 38);
    p.Gather();
    ASSERT_TRUE(p.Meshed(p.All()));
    p.ToAll("ping 0.5");
    p[0].Command("stamp Alice");
    p[1].Command("stamp Bob");
    Sleep(1500);
    auto bob_rate = [&](int window_ms) {
        int a = Stamped(p[0].View(), "Bob");
        auto start = Clock::now();
        Sleep(window_ms);
        int b = Stamped(p[0].View(), "Bob");
        return (b - a) / std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto memory = [&] {
        std::vector<long> kib;
        for (std::size_t i = 0; i < p.size(); ++i) kib.push_back(p[i].View().rss_kib);
        return kib;
    };
    double before = bob_rate(2000);
    std::vector<long> mem_before = memory();
    p[2].Command("flood 10000");
    Sleep(1000);
    std::vector<long> mem_early = memory();
    long carol_in = p.relay().Count(3, kAny).in;
    auto start = Clock::now();
    double during = bob_rate(2000);
    Sleep(1000);
    double flood_rate = (p.relay().Count(3, kAny).in - carol_in) /
                        std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<long> mem_late = memory();
    p[2].Command("flood 0");
    std::printf(
        "[ measured ] Bob at Alice: %.1f messages/s before, %.1f during a flood of %.0f "
        "datagrams/s from Carol\n",
        before, during, flood_rate);
    // The flood was one (10 000 a second to each of two, with room for a busy machine).
    EXPECT_GT(flood_rate, 5000);
    EXPECT_GE(during, 0.5 * before);
    for (std::size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(p.name(i));
        std::printf("[ measured ] %s: %ld KiB before, %ld after 1 s of flood, %ld after 3 s\n",
                    p.name(i).c_str(), mem_before[i], mem_early[i], mem_late[i]);
        EXPECT_GT(mem_late[i], 0);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer keeps freed memory in its quarantine (up to 256 MiB), so a process
        // that frees as much as it takes still grows there: the bound holds in the plain build.
        EXPECT_LT(mem_late[i] - mem_early[i], 16 * 1024);
        EXPECT_LT(mem_late[i] - mem_before[i], 32 * 1024);
#endif
    }
    EXPECT_EQ(p[0].View().count, 2);
}

// How long a killed peer stays in the others' tables. In the suite: 5 peers, once, with a 2 s
// time-out. By hand, VEMTRAX_TEST_REMOVAL="peers,runs,timeout ms" (e.g. "20,20,5000"; 0 for the
// default time-out) runs more and prints every figure.
TEST(NetFaults, AKilledPeerLeavesEveryTableWithinTheTimeout) {
    int peers = 5, runs = 1, timeout_ms = 2000;
    if (const char* v = std::getenv("VEMTRAX_TEST_REMOVAL"))
        std::sscanf(v, "%d,%d,%d", &peers, &runs, &timeout_ms);
    peers = std::clamp(peers, 3, 40);
    PeerEnv env = {{"VEMTRAX_NET_TIMEOUT_MS", timeout_ms > 0 ? std::to_string(timeout_ms) : ""}};
    const int expected_ms = timeout_ms > 0 ? timeout_ms : 5000;
    long worst = 0, best = 1L << 30;
    int measured = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int net = 39;
        const int port = 27039 + run % 20;
        std::vector<std::unique_ptr<PeerProcess>> ps;
        for (int i = 0; i < peers; ++i)
            ps.push_back(std::make_unique<PeerProcess>(Addr(net, i + 1), "127.0.0.1", env));
        ps[0]->Command("host P0 Session 64 " + std::to_string(port));
        for (int i = 1; i < peers; ++i) {
            ps[static_cast<std::size_t>(i)]->Command("join P" + std::to_string(i) + " " +
                                                     Addr(net, 1) + " " + std::to_string(port));
            ps[0]->WaitFor([i](const PeerView& v) { return v.count == std::min(i, 10); });
        }
        // Every table full (ten slots at most), then P1 is killed.
        const int full = std::min(peers - 1, 10);
        for (auto& q : ps) q->WaitFor([full](const PeerView& v) { return v.count == full; }, 20000);
        std::vector<bool> had(static_cast<std::size_t>(peers), false);
        for (int i = 0; i < peers; ++i)
            if (i != 1)
                had[static_cast<std::size_t>(i)] =
                    ps[static_cast<std::size_t>(i)]->View().ByName("P1");
        ps[1]->Kill();
        auto killed = Clock::now();
        std::vector<long> removal(static_cast<std::size_t>(peers), -1);
        for (bool waiting = true;
             waiting && Clock::now() < killed + milliseconds(expected_ms * 3);) {
            waiting = false;
            // Everyone is asked at once, so that a round takes about one frame however many.
            std::vector<std::size_t> asked;
            for (std::size_t k = 0; k < ps.size(); ++k)
                if (had[k] && removal[k] < 0) {
                    ps[k]->Command("report");
                    asked.push_back(k);
                }
            for (std::size_t k : asked) {
                PeerView v = ParseView(ps[k]->ReadLine(2000));
                if (v.count >= 0 && !v.ByName("P1"))
                    removal[k] = Ms(Clock::now() - killed);
                else
                    waiting = true;
            }
        }
        for (int i = 0; i < peers; ++i) {
            auto k = static_cast<std::size_t>(i);
            if (!had[k]) continue;
            SCOPED_TRACE("P" + std::to_string(i));
            EXPECT_GE(removal[k], 0);
            EXPECT_LE(removal[k], expected_ms + 500);
            if (removal[k] < 0) continue;
            worst = std::max(worst, removal[k]);
            best = std::min(best, removal[k]);
            ++measured;
        }
    }
    std::printf(
        "[ measured ] %d removals in %d runs of %d peers, time-out %d ms: %ld to %ld ms "
        "after the kill\n",
        measured, runs, peers, expected_ms, best, worst);
}

}  // namespace
}  // namespace vemtrax::net_test
