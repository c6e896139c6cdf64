// A UDP relay for tests that puts a bad network between game processes on the loopback range: it
// drops, delays (with jitter), reorders and duplicates datagrams by a seeded schedule, with
// settings per direction that a test may change while it runs (a link dead for a while, a link
// dead for good).
//
// It mirrors one /24 of the loopback range onto another: the real endpoint 127.0.R.x:p is reached
// at 127.0.M.x:p, and what it sends arrives from there. A game that joins the host's mirror talks
// only through the relay, and so does every member: the host names each at the address it saw,
// its mirror.
//
// Loopback only: it binds 127.0.M.x only, forwards only to 127.0.R.x and drops datagrams from
// anywhere else. Bounded: it stops forwarding after a time and a number of datagrams, and holds
// at most a number of datagrams at once (more are dropped).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vemtrax::net_test {

// What happens to the datagrams of one direction.
struct Faults {
    double loss = 0;       // share dropped
    int delay_ms = 0;      // every datagram waits this long,
    int jitter_ms = 0;     // give or take up to this much
    double duplicate = 0;  // share sent twice, each copy with its own delay
    double reorder = 0;    // share held back by reorder_ms more, so that later ones pass them
    int reorder_ms = 30;
    bool dead = false;  // everything dropped
};

struct RelayLimits {
    int seconds = 300;           // forwarding stops after this long
    long datagrams = 4'000'000;  // or after this many arrived
    std::size_t held = 100'000;  // datagrams waiting at once
};

// What one direction saw (sums over every pair a kAny stands for).
struct LinkCount {
    long in = 0;
    long dropped = 0;
    long duplicated = 0;
    long delivered = 0;
    std::chrono::steady_clock::time_point last_delivered{};
};

class LossyRelay {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kAny = 0;

    // real_net, mirror_net: the third octets of the two /24s. seed: the schedule's.
    LossyRelay(int real_net, int mirror_net, std::uint64_t seed, RelayLimits limits = {});
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // "127.0.M.host": where the relay answers for a real host.
    std::string Mirror(int host) const;
    // Opens the mirror of a real endpoint before it sent anything (a host's session port).
    bool Expose(int host, int port);
    // The faults from host `from` to host `to` (last octets; kAny for every one). The most
    // specific setting applies: from and to, then from and any, any and to, any and any.
    void Set(int from, int to, const Faults& faults);
    void Unset(int from, int to);
    LinkCount Count(int from, int to);
    // False once a bound ended forwarding.
    bool Running() const { return !stopped_; }

  private:
    struct Socket {
        int fd = -1;
        int host = 0;
        std::uint16_t port = 0;
    };
    struct Held {
        Clock::time_point due;
        std::uint64_t order;
        std::size_t from_socket;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
        int from, dest;
        bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    using Pair = std::pair<int, int>;

    void Loop();
    // The socket mirroring the real endpoint, opened on first use; SIZE_MAX when it cannot be.
    std::size_t MirrorSocket(int host, std::uint16_t port);
    void Arrived(std::size_t at, const sockaddr_in& from, const std::uint8_t* data, std::size_t n);
    void Deliver(const Held& h);
    Faults FaultsOf(int from, int to) const;

    const int real_net_;
    const int mirror_net_;
    const std::uint64_t seed_;
    const RelayLimits limits_;
    const Clock::time_point end_;

    std::mutex mutex_;  // sockets_, settings_, counts_, rngs_
    std::vector<Socket> sockets_;
    std::map<Pair, Faults> settings_;
    std::map<Pair, LinkCount> counts_;
    std::map<Pair, std::mt19937_64> rngs_;
    long arrived_ = 0;
    std::uint64_t order_ = 0;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held_;  // loop thread only

    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace vemtrax::net_test
