/*
 * Runs the relay's one background thread, which polls every mirror socket, passes each datagram
 * through the seeded fault schedule of its direction, and then either forwards it at once from the
 * sender's mirror socket or parks it in a queue ordered by due time. The constructor starts Loop,
 * and the destructor stops and joins it before closing the sockets. Public calls from the test
 * thread and Arrived and Deliver on the loop thread share sockets_, settings_, counts_ and rngs_
 * under mutex_. Mirror sockets are only appended, so an index into sockets_ stays valid. Loop ends
 * for good at the time or datagram bound, and Running then reports false.
 */
#include "lossy_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/net/loopback_guard.h"

namespace vemtrax::net_test {

namespace {

// The index returned by MirrorSocket on every failure.
constexpr std::size_t kNone = SIZE_MAX;
constexpr int kReadsPerSocket = 64;  // per pass, so that one busy socket cannot hold up the rest

// Builds 127.0.net.host in network byte order, e.g. Ip(5, 3) is 127.0.5.3.
std::uint32_t Ip(int net, int host) {
    return htonl(0x7F000000u | (static_cast<std::uint32_t>(net) << 8) |
                 static_cast<std::uint32_t>(host));
}

}  // namespace

// end_ is fixed here, so the time bound counts from construction. The thread starts in the body,
// after every member it reads is set.
LossyRelay::LossyRelay(int real_net, int mirror_net, std::uint64_t seed, RelayLimits limits)
    : real_net_(real_net),
      mirror_net_(mirror_net),
      seed_(seed),
      limits_(limits),
      end_(Clock::now() + std::chrono::seconds(limits.seconds)) {
    thread_ = std::thread([this] { Loop(); });
}

// The loop sees stop_ within one poll wait of at most 20 ms. Joining before close keeps the loop
// from polling a closed descriptor.
LossyRelay::~LossyRelay() {
    stop_ = true;
    thread_.join();
    for (Socket& s : sockets_) close(s.fd);
}

std::string LossyRelay::Mirror(int host) const {
    return "127.0." + std::to_string(mirror_net_) + "." + std::to_string(host);
}

// Finds or opens the socket under the lock. It fails when the host is outside 1..254, the address
// is refused, or socket or bind fails.
bool LossyRelay::Expose(int host, int port) {
    std::lock_guard lock(mutex_);
    return MirrorSocket(host, static_cast<std::uint16_t>(port)) != kNone;
}

// Replaces any earlier setting of the same pair. Only datagrams arriving later use it, and ones
// already held keep their due time.
void LossyRelay::Set(int from, int to, const Faults& faults) {
    std::lock_guard lock(mutex_);
    settings_[{from, to}] = faults;
}

// With the key gone, FaultsOf falls back to the less specific keys.
void LossyRelay::Unset(int from, int to) {
    std::lock_guard lock(mutex_);
    settings_.erase({from, to});
}

// kAny matches every value on its side, so Count(3, kAny) sums all directions from host 3. Only
// pairs that saw a datagram have entries.
LinkCount LossyRelay::Count(int from, int to) {
    std::lock_guard lock(mutex_);
    LinkCount sum;
    for (auto& [pair, c] : counts_) {
        if ((from != kAny && pair.first != from) || (to != kAny && pair.second != to)) continue;
        sum.in += c.in;
        sum.dropped += c.dropped;
        sum.duplicated += c.duplicated;
        sum.delivered += c.delivered;
        sum.last_delivered = std::max(sum.last_delivered, c.last_delivered);
    }
    return sum;
}

// Takes no lock, because its caller Arrived holds mutex_. With no setting found, it returns
// default Faults, which pass every datagram at once.
Faults LossyRelay::FaultsOf(int from, int to) const {
    for (Pair key : {Pair{from, to}, Pair{from, kAny}, Pair{kAny, to}, Pair{kAny, kAny}})
        if (auto it = settings_.find(key); it != settings_.end()) return it->second;
    return {};
}

// The search comes before the range check, so an open socket is reused for a repeated host and
// port.
std::size_t LossyRelay::MirrorSocket(int host, std::uint16_t port) {
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        if (sockets_[i].host == host && sockets_[i].port == port) return i;
    if (host < 1 || host > 254) return kNone;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = Ip(mirror_net_, host);
    if (NetDestinationRefused(at.sin_addr.s_addr, true)) return kNone;  // loopback only
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNone;
    int buffer = 4 << 20;  // room for a flood between two passes
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // On failure the descriptor is closed, and nothing is added.
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return kNone;
    }
    sockets_.push_back({fd, host, port});
    return sockets_.size() - 1;
}

// A datagram arrived at the mirror of a real endpoint: it goes there, from the sender's mirror.
void LossyRelay::Arrived(std::size_t at, const sockaddr_in& from, const std::uint8_t* data,
                         std::size_t n) {
    std::uint32_t source = ntohl(from.sin_addr.s_addr);
    // source >> 8 is the first three octets, compared with 127.0.R. Datagrams from elsewhere are
    // ignored and not counted.
    if ((source >> 8) != (0x7F0000u | static_cast<std::uint32_t>(real_net_))) return;  // a stranger
    int sender = static_cast<int>(source & 0xFF);
    std::lock_guard lock(mutex_);
    // The sender's own mirror is opened on its first datagram. The copy is sent from it, so the
    // receiver sees the mirror and answers through the relay.
    std::size_t via = MirrorSocket(sender, ntohs(from.sin_port));
    if (via == kNone) return;
    const Socket& target = sockets_[at];
    Pair pair{sender, target.host};
    LinkCount& count = counts_[pair];
    ++count.in;
    // Each direction gets its own generator, seeded from seed_ and both hosts, so one direction's
    // traffic does not shift another's schedule.
    auto rng = rngs_.find(pair);
    if (rng == rngs_.end()) {
        std::seed_seq seq{seed_, static_cast<std::uint64_t>(sender),
                          static_cast<std::uint64_t>(target.host)};
        rng = rngs_.emplace(pair, std::mt19937_64(seq)).first;
    }
    // The same number of draws for every datagram, so that the schedule of a direction depends
    // only on the seed and on how many datagrams went before.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double lose = unit(rng->second), twice = unit(rng->second);
    double spread[2] = {unit(rng->second), unit(rng->second)};
    double late[2] = {unit(rng->second), unit(rng->second)};
    Faults f = FaultsOf(sender, target.host);
    // With loss 0.25, a draw of 0.1 is dropped and a draw of 0.6 passes.
    if (f.dead || lose < f.loss) {
        ++count.dropped;
        return;
    }
    int copies = twice < f.duplicate ? 2 : 1;
    if (copies == 2) ++count.duplicated;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target.port);
    to.sin_addr.s_addr = Ip(real_net_, target.host);
    for (int c = 0; c < copies; ++c) {
        // The spread draw is mapped from 0..1 to -1..1. With delay 50, jitter 10 and spread 0.25,
        // the delay is 50 - 5 = 45.
        int delay = f.delay_ms + static_cast<int>((spread[c] * 2 - 1) * f.jitter_ms);
        if (late[c] < f.reorder) delay += f.reorder_ms;
        // order_ breaks ties in due time, so copies due at the same moment leave in arrival order.
        Held h{Clock::now() + std::chrono::milliseconds(std::max(delay, 0)),
               order_++,
               via,
               to,
               std::vector<std::uint8_t>(data, data + n),
               sender,
               target.host};
        // A copy with no delay is sent at once and never counts against the held limit.
        if (delay <= 0) {
            Deliver(h);
        } else if (held_.size() >= limits_.held) {
            ++count.dropped;
        } else {
            held_.push(std::move(h));
        }
    }
}

// Under the lock.
void LossyRelay::Deliver(const Held& h) {
    // A refused or failed send is not counted as delivered. Held copies are counted when they
    // leave, not when they arrive.
    if (NetDestinationRefused(h.to.sin_addr.s_addr, true)) return;  // never leaves the machine
    ssize_t sent = sendto(sockets_[h.from_socket].fd, h.bytes.data(), h.bytes.size(), 0,
                          reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
    if (sent < 0) return;
    LinkCount& count = counts_[{h.from, h.dest}];
    ++count.delivered;
    count.last_delivered = Clock::now();
}

void LossyRelay::Loop() {
    std::vector<pollfd> fds;
    std::uint8_t buffer[65536];
    while (!stop_) {
        if (Clock::now() >= end_ || arrived_ >= limits_.datagrams) break;
        // The wait is shortened when the earliest held datagram comes due sooner than 20 ms, and
        // it is 0 if that datagram is already overdue.
        int wait_ms = 20;
        if (!held_.empty()) {
            auto until = std::chrono::duration_cast<std::chrono::milliseconds>(held_.top().due -
                                                                               Clock::now());
            wait_ms = static_cast<int>(std::clamp<long long>(until.count(), 0, 20));
        }
        {
            std::lock_guard lock(mutex_);
            // The list is rebuilt each pass, because Expose and Arrived may add sockets. Index i
            // matches sockets_, since sockets are only appended.
            fds.clear();
            for (const Socket& s : sockets_) fds.push_back({s.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), wait_ms) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                // The sockets are non-blocking, so recvfrom fails once a socket is empty, which
                // ends its reads.
                for (int k = 0; k < kReadsPerSocket; ++k) {
                    sockaddr_in from{};
                    socklen_t size = sizeof from;
                    ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
                    if (n < 0) break;
                    // Every datagram read counts toward the bound, strangers included.
                    ++arrived_;
                    Arrived(i, from, buffer, static_cast<std::size_t>(n));
                }
            }
        }
        std::lock_guard lock(mutex_);
        // now is taken once, so a datagram that comes due during this drain waits for the next
        // pass.
        for (auto now = Clock::now(); !held_.empty() && held_.top().due <= now;) {
            Deliver(held_.top());
            held_.pop();
        }
    }
    // Datagrams still held when a bound ends the loop are never sent.
    stopped_ = true;
}

}  // namespace vemtrax::net_test
