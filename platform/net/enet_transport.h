// The ENet side of a peer: one ENet host whose connections carry the session protocol's links,
// the test delay on outgoing packets, and the answers to search datagrams on the session port.
// Not thread-safe: the peer calls it under its own lock (Wait excepted).
#pragma once

#include <enet/enet.h>

#include <chrono>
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
    // Application data to a link, flushed at once.
    void SendData(session::Link link, const session::Bytes& bytes, bool reliable);
    // Waits up to the time for the socket to receive something; outside the peer's lock, while
    // the host stays (the peer destroys it only after its worker ended).
    void Wait(int milliseconds);

    bool LocalAddress(enet_uint32* ip, enet_uint16* port) const;
    // ENet's own round trip and the reliable packets in transit on a link.
    bool LinkStats(session::Link link, DWORD* rtt_ms, DWORD* in_transit) const;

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
    static int Intercept(ENetHost* host, ENetEvent* event);

    ENetHost* host_ = nullptr;
    std::map<session::Link, ENetPeer*> peers_;
    std::map<ENetPeer*, session::Link> links_;
    std::deque<Delayed> delayed_;
};

}  // namespace vemtrax::dplay8_detail
