// The ENet side of a peer: one ENet host whose connections carry the session protocol's links,
// the test delay on outgoing packets, and the answers to search datagrams on the session port.
// Not thread-safe: the peer calls it under its own lock (Wait excepted).
//
// A connection ends when nothing at all was heard from the other end for the time-out: every
// datagram counts, whatever it carries. ENet's own time-out waits for a resend timer that doubles
// at each try, so it fires anywhere up to twice the time-out late (and, after a long outage, may
// end a connection that is alive again); it stays only as a distant backstop.
#pragma once

#include <enet/enet.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/net/session_protocol.h"

namespace vemtrax::dplay8_detail {

class EnetTransport {
  public:
    EnetTransport() = default;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;
    ~EnetTransport() { Close(); }

    // Binds the host (port 0: any). False when the address cannot be bound, e.g. a port in use.
    bool Open(enet_uint32 bind_host, enet_uint16 port);
    bool IsOpen() const { return host_ != nullptr; }
    // Ends every connection at once and destroys the host.
    void Close();

    // Carries out the protocol's steps in order and appends its events. A dial that cannot start
    // goes back to the protocol as its link going down, and what that produces is carried out too.
    void Perform(session::Actions actions, session::Protocol& protocol,
                 std::vector<session::Event>& events);
    // Hands what ENet received to the protocol (connections up and down, packets, searches),
    // then runs its timers, sends the delayed packets that are due and flushes.
    void Service(session::Protocol& protocol, std::vector<session::Event>& events);
    // Sends what is queued now rather than at the end of the next service pass.
    void Flush();
    // Application data to a link, flushed at once. False, and nothing sent, when the data is
    // reliable and the link already has kMaxWaitingBytes of reliable data not yet acknowledged.
    bool SendData(session::Link link, const session::Bytes& bytes, bool reliable);
    // Waits up to the time for the socket to receive something; outside the peer's lock, while
    // the host stays (the peer destroys it only after its worker ended).
    void Wait(int milliseconds);

    bool LocalAddress(enet_uint32* ip, enet_uint16* port) const;
    // ENet's own round trip and the reliable packets in transit on a link.
    bool LinkStats(session::Link link, DWORD* rtt_ms, DWORD* in_transit) const;

    // Guaranteed data that may wait for one link, queued or in transit: a sender faster than
    // the link is refused beyond it instead of growing without bound.
    static constexpr std::size_t kMaxWaitingBytes = 4u << 20;
    // Connections of one peer: bounds the session size.
    static constexpr std::size_t kMaxPeers = 64;

  private:
    using Clock = std::chrono::steady_clock;
    struct Delayed {
        Clock::time_point due;
        session::Link link;
        std::uint8_t channel;
        bool reliable;
        session::Bytes bytes;
    };

    ENetPeer* PeerOf(session::Link link) const;
    session::Link LinkOf(ENetPeer* peer) const;
    void Map(session::Link link, ENetPeer* peer);
    void Forget(ENetPeer* peer);
    void Send(session::Link link, std::uint8_t channel, const session::Bytes& bytes, bool reliable);
    void SendNow(session::Link link, std::uint8_t channel, const session::Bytes& bytes,
                 bool reliable);
    std::size_t Slot(const ENetPeer* peer) const;
    // Ends the links that were silent for the time-out.
    void DropSilent(session::Protocol& protocol, std::vector<session::Event>& events);
    void Heard(const ENetAddress& from);
    static int Intercept(ENetHost* host, ENetEvent* event);
    static void Released(ENetPacket* packet);

    ENetHost* host_ = nullptr;
    std::uint32_t timeout_ms_ = 5000;
    bool loopback_only_ = false;
    // Per ENet peer record: when it was last heard from (NowMs), and its reliable application
    // bytes not yet released by ENet.
    std::array<std::uint32_t, kMaxPeers> heard_ms_{};
    std::array<std::size_t, kMaxPeers> waiting_{};
    std::map<session::Link, ENetPeer*> peers_;
    std::map<ENetPeer*, session::Link> links_;
    std::deque<Delayed> delayed_;
};

}  // namespace vemtrax::dplay8_detail
