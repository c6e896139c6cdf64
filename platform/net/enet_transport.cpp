/*
 * Runs one ENet host for a session peer, turning ENet's events into calls on the session protocol
 * and carrying out the actions the protocol returns. Service drives everything. It first sets
 * thread-local pointers so the raw-datagram hook can stamp the sender's last-heard time and answer
 * search datagrams. It then drains a bounded number of ENet events, drops silent links, runs the
 * protocol's timer, sends the delayed packets that are due and flushes. Links and ENet peer
 * records are mapped both ways in two maps that Map and Forget keep in step. Arrays indexed by a
 * record's slot hold its last-heard stamp and its reliable bytes awaiting release; most methods
 * return at once while no host is open.
 */
#include "platform/net/enet_transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>

#include "platform/net/dplay8_internal.h"
#include "platform/net/dplay8_wire.h"
#include "platform/net/loopback_guard.h"

namespace vemtrax {

namespace {
// The test delay of every packet this process sends to a peer.
std::atomic<std::uint32_t> g_packet_delay_ms{0};
}  // namespace

void SetNetPacketDelayForTesting(std::uint32_t milliseconds) {
    // Atomic, so a test thread can change it while the worker reads it in Send. It applies only to
    // packets sent after the change; entries already queued keep their due time.
    g_packet_delay_ms = milliseconds;
}

namespace dplay8_detail {

using namespace dplay8_wire;
using session::Link;

namespace {

// Packets are at most 1 MiB; ENet refuses bigger ones on both sides.
constexpr std::size_t kMaxPacketSize = 1u << 20;
// A pass handles at most this many events before moving on to the silence check, timers and
// delayed packets, so a flood cannot keep Service from returning.
constexpr int kServiceBudget = 1000;  // ENet events in one pass, under a flood
// ENet's own time-out, behind the silence check: at least this long, so that its doubling resend
// timer cannot end a connection that is heard from after an outage.
constexpr std::uint32_t kMinBackstopMs = 20000;

// The protocol that answers searches, and the transport that records who was heard, while the
// transport services ENet on this thread.
thread_local const session::Protocol* t_answering = nullptr;
// Set only for the length of a Service pass, because the static Intercept hook receives no user
// pointer. On any other thread, or between passes, both are null and Intercept lets every datagram
// through to ENet.
thread_local EnetTransport* t_servicing = nullptr;

enet_uint32 FirstInterfaceAddress() {
    enet_uint32 found = htonl(INADDR_LOOPBACK);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        enet_uint32 a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if (!IsLoopback(a)) {
            found = a;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

void SetBackstop(ENetPeer* peer, std::uint32_t timeout_ms) {
    // A 5000 ms time-out gives max(20000, 20000) = 20000 ms, and 8000 gives 32000. Passing the
    // backstop as both ENet's minimum and maximum makes ENet give up no earlier and no later than
    // it.
    std::uint32_t backstop = std::max(kMinBackstopMs, 4 * timeout_ms);
    enet_peer_timeout(peer, 32, backstop, backstop);
}

}  // namespace

bool EnetTransport::Open(enet_uint32 bind_host, enet_uint16 port) {
    // Reopening first ends any earlier host's connections and drops its mappings and delayed
    // packets.
    Close();
    ENetAddress address{bind_host, port};
    // kMaxPeers sizes both ENet's peer records and the per-slot arrays, so every Slot index fits
    // heard_ms_ and waiting_. A bandwidth of 0 tells ENet not to throttle.
    host_ = enet_host_create(&address, kMaxPeers, kChannelCount, 0, 0);
    if (!host_) return false;
    timeout_ms_ = static_cast<std::uint32_t>(TimeoutMs());
    loopback_only_ = LoopbackOnly();
    heard_ms_.fill(0);
    host_->maximumPacketSize = kMaxPacketSize;
    // ENet passes every received datagram to this hook before parsing it as its own protocol.
    host_->intercept = &EnetTransport::Intercept;
    return true;
}

void EnetTransport::Close() {
    if (!host_) return;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* p = &host_->peers[i];
        if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, 0);
    }
    // Flushed so the disconnect notices queued just above leave before the socket is destroyed.
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
    // The protocol is not told: Close produces no LinkDown for the links it ends.
    peers_.clear();
    links_.clear();
    delayed_.clear();
}

ENetPeer* EnetTransport::PeerOf(Link link) const {
    auto it = peers_.find(link);
    return it == peers_.end() ? nullptr : it->second;
}

Link EnetTransport::LinkOf(ENetPeer* peer) const {
    auto it = links_.find(peer);
    return it == links_.end() ? session::kNoLink : it->second;
}

void EnetTransport::Map(Link link, ENetPeer* peer) {
    // Without this, the link an earlier connection carried on a reused record would still resolve
    // to it.
    Forget(peer);  // ENet reuses the records of ended connections
    peers_[link] = peer;
    links_[peer] = link;
}

void EnetTransport::Forget(ENetPeer* peer) {
    auto it = links_.find(peer);
    if (it == links_.end()) return;
    peers_.erase(it->second);
    links_.erase(it);
}

void EnetTransport::Send(Link link, std::uint8_t channel, const session::Bytes& bytes,
                         bool reliable) {
    // With a delay set, a copy of the packet is queued with its due time, and a later Service pass
    // sends entries from the front of the queue, in the order they were queued.
    if (std::uint32_t delay = g_packet_delay_ms.load(); delay > 0) {
        delayed_.push_back(
            {Clock::now() + std::chrono::milliseconds(delay), link, channel, reliable, bytes});
        return;
    }
    SendNow(link, channel, bytes, reliable);
}

void EnetTransport::SendNow(Link link, std::uint8_t channel, const session::Bytes& bytes,
                            bool reliable) {
    ENetPeer* peer = PeerOf(link);
    // A link that is unmapped, still connecting or disconnecting drops the packet without a
    // report.
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    if (reliable) {
        // Counted until ENet releases the packet, once every fragment was acknowledged or the
        // connection ended.
        std::size_t& waiting = waiting_[Slot(peer)];
        // Two 1000-byte reliable packets raise the slot's count to 2000; Released subtracts each
        // one as ENet frees it.
        waiting += packet->dataLength;
        packet->userData = &waiting;
        packet->freeCallback = &EnetTransport::Released;
    }
    // A refused packet is destroyed here, which runs Released and takes its bytes off the count
    // again.
    if (enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void EnetTransport::Released(ENetPacket* packet) {
    *static_cast<std::size_t*>(packet->userData) -= packet->dataLength;
}

std::size_t EnetTransport::Slot(const ENetPeer* peer) const {
    // The pointer difference gives the record's index in ENet's peer array, 0 to kMaxPeers - 1.
    return static_cast<std::size_t>(peer - host_->peers);
}

void EnetTransport::Flush() {
    if (host_) enet_host_flush(host_);
}

bool EnetTransport::SendData(Link link, const session::Bytes& bytes, bool reliable) {
    if (!host_) return true;
    ENetPeer* peer = PeerOf(link);
    // With 3.5 MiB already waiting, a 600 KiB reliable send is refused, while an unreliable one
    // still goes. An unmapped link passes this check, and Send then drops the data.
    if (reliable && peer && waiting_[Slot(peer)] + bytes.size() > kMaxWaitingBytes) return false;
    Send(link, kDataChannel, bytes, reliable);
    // Flushed so that application data leaves without waiting for the next Service pass.
    enet_host_flush(host_);
    return true;
}

void EnetTransport::Perform(session::Actions actions, session::Protocol& protocol,
                            std::vector<session::Event>& events) {
    if (!host_) return;
    // Failed dials are reported only after the whole batch has run, so that the actions LinkDown
    // returns follow the ops already queued.
    std::vector<Link> failed;
    for (session::Op& op : actions.ops) {
        switch (op.kind) {
            case session::Op::kSend:
                Send(op.link, op.channel, op.bytes, op.reliable);
                break;
            case session::Op::kSendNow:
                SendNow(op.link, op.channel, op.bytes, op.reliable);
                break;
            case session::Op::kDial: {
                ENetAddress to{op.to.ip, op.to.port};
                // A refused destination counts as a failed dial, the same as ENet having no free
                // peer record.
                ENetPeer* peer = NetDestinationRefused(op.to.ip, loopback_only_)
                                     ? nullptr
                                     : enet_host_connect(host_, &to, kChannelCount, 0);
                if (peer) {
                    Map(op.link, peer);
                    SetBackstop(peer, timeout_ms_);
                    // An unanswered dial ends as soon as a silent connection.
                    heard_ms_[Slot(peer)] = NowMs();
                } else {
                    failed.push_back(op.link);
                }
                break;
            }
            case session::Op::kHangUp:
                // The link stays mapped until ENet reports the disconnection.
                if (ENetPeer* peer = PeerOf(op.link)) enet_peer_disconnect_later(peer, 0);
                break;
            case session::Op::kCut:
                if (ENetPeer* peer = PeerOf(op.link)) {
                    enet_peer_disconnect_now(peer, 0);
                    // Forgotten at once, so no LinkDown reaches the protocol for a link it cut
                    // itself.
                    Forget(peer);
                }
                break;
        }
    }
    for (session::Event& e : actions.events) events.push_back(std::move(e));
    // Recursive: the protocol's reaction to each failed dial is carried out like any other batch.
    for (Link link : failed) Perform(protocol.LinkDown(link), protocol, events);
}

void EnetTransport::Service(session::Protocol& protocol, std::vector<session::Event>& events) {
    if (!host_) return;
    t_answering = &protocol;
    t_servicing = this;
    ENetEvent event;
    int budget = kServiceBudget;
    // A zero wait means service never blocks here; blocking is left to Wait, outside the peer's
    // lock.
    while (budget-- > 0 && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                SetBackstop(event.peer, timeout_ms_);
                heard_ms_[Slot(event.peer)] = NowMs();
                Link link = LinkOf(event.peer);
                if (link == session::kNoLink) {  // accepted: the protocol names it
                    link = protocol.NewLink();
                    Map(link, event.peer);
                }
                session::Endpoint remote{event.peer->address.host, event.peer->address.port};
                // ENet's address is in network byte order, the form the protocol keeps and
                // compares.
                Perform(protocol.LinkUp(link, remote, NowMs()), protocol, events);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                Link link = LinkOf(event.peer);
                if (link != session::kNoLink)
                    Perform(protocol.Received(link, event.channelID, event.packet->data,
                                              event.packet->dataLength, NowMs()),
                            protocol, events);
                // Destroyed whether or not a link claims the packet, so the protocol must copy
                // whatever it keeps.
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                Link link = LinkOf(event.peer);
                // Forgotten before LinkDown, so no action that LinkDown returns can reach the
                // ended record.
                Forget(event.peer);
                if (link != session::kNoLink) Perform(protocol.LinkDown(link), protocol, events);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    t_answering = nullptr;
    t_servicing = nullptr;
    // Runs after the events, so datagrams heard in this pass count before any link is judged
    // silent.
    DropSilent(protocol, events);
    Perform(protocol.Tick(NowMs()), protocol, events);
    auto now = Clock::now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
        Delayed& d = delayed_.front();
        SendNow(d.link, d.channel, d.bytes, d.reliable);
        delayed_.pop_front();
    }
    // Sends everything this pass queued, the protocol's replies included.
    enet_host_flush(host_);
}

void EnetTransport::Wait(int milliseconds) {
    if (!host_) return;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    // Returns early as soon as a datagram can be read.
    enet_socket_wait(host_->socket, &wait, static_cast<enet_uint32>(milliseconds));
}

bool EnetTransport::LocalAddress(enet_uint32* ip, enet_uint16* port) const {
    if (!host_) return false;
    *ip = host_->address.host;
    // Bound to every address: this reports the first non-loopback IPv4 interface, which is not
    // necessarily the one a remote peer reaches.
    if (*ip == ENET_HOST_ANY) *ip = FirstInterfaceAddress();
    *port = host_->address.port;
    return true;
}

bool EnetTransport::LinkStats(Link link, DWORD* rtt_ms, DWORD* in_transit) const {
    ENetPeer* peer = PeerOf(link);
    if (!peer) return false;
    *rtt_ms = peer->roundTripTime;
    *in_transit = peer->reliableDataInTransit;
    return true;
}

void EnetTransport::DropSilent(session::Protocol& protocol, std::vector<session::Event>& events) {
    std::uint32_t now = NowMs();
    std::vector<Link> silent;
    for (auto& [link, peer] : peers_)
        if (now - heard_ms_[Slot(peer)] >= timeout_ms_) silent.push_back(link);
    for (Link link : silent) {
        ENetPeer* peer = PeerOf(link);
        if (!peer) continue;  // ended by what an earlier one set off
        // Told, in case only the other direction is dead: then both ends agree.
        enet_peer_disconnect_now(peer, 0);
        Forget(peer);
        // The protocol may cut other links in response, which is why each later link is looked up
        // again.
        Perform(protocol.LinkDown(link), protocol, events);
    }
}

void EnetTransport::Heard(const ENetAddress& from) {
    // Records in any state except disconnected match, so a dial still connecting is refreshed too.
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        const ENetPeer& p = host_->peers[i];
        if (p.state != ENET_PEER_STATE_DISCONNECTED && p.address.host == from.host &&
            p.address.port == from.port) {
            heard_ms_[i] = NowMs();
            return;
        }
    }
}

// ENet's hook for every raw datagram: its sender was heard from, and a search on the session
// port is answered here.
int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    // Every datagram refreshes its sender, whether or not it turns out to be a search.
    if (t_servicing) t_servicing->Heard(host->receivedAddress);
    if (!t_answering || !t_servicing) return 0;
    session::Endpoint from{host->receivedAddress.host, host->receivedAddress.port};
    session::SearchAnswer answer =
        t_answering->AnswerSearch(host->receivedData, host->receivedDataLength, from);
    // 0 hands the datagram to ENet's own processing; 1 tells ENet it was consumed here.
    if (!answer.ours) return 0;
    if (!answer.reply.empty() && !NetDestinationRefused(from.ip, t_servicing->loopback_only_)) {
        ENetBuffer buffer{answer.reply.data(), answer.reply.size()};
        // Sent straight on the socket to the sender's address, outside any ENet connection.
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
}

}  // namespace dplay8_detail
}  // namespace vemtrax
