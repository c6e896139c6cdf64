#include "platform/net/enet_transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>

#include "platform/net/dplay8_internal.h"
#include "platform/net/dplay8_wire.h"

namespace vemtrax {

namespace {
// The test delay of every packet this process sends to a peer.
std::atomic<std::uint32_t> g_packet_delay_ms{0};
}  // namespace

void SetNetPacketDelayForTesting(std::uint32_t milliseconds) {
    g_packet_delay_ms = milliseconds;
}

namespace dplay8_detail {

using namespace dplay8_wire;
using session::Link;

namespace {

// Packets are at most 1 MiB; ENet refuses bigger ones on both sides.
constexpr std::size_t kMaxPacketSize = 1u << 20;
constexpr std::size_t kMaxEnetPeers = 64;  // connections of one peer: bounds the session size
constexpr int kServiceBudget = 1000;       // ENet events in one pass, under a flood

// The protocol that answers searches while its transport services ENet on this thread.
thread_local const session::Protocol* t_answering = nullptr;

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

void LimitSilence(ENetPeer* peer) {
    int timeout = TimeoutMs();
    enet_peer_timeout(peer, 32, static_cast<enet_uint32>(timeout),
                      static_cast<enet_uint32>(timeout));
}

}  // namespace

bool EnetTransport::Open(enet_uint32 bind_host, enet_uint16 port) {
    Close();
    ENetAddress address{bind_host, port};
    host_ = enet_host_create(&address, kMaxEnetPeers, kChannelCount, 0, 0);
    if (!host_) return false;
    host_->maximumPacketSize = kMaxPacketSize;
    host_->intercept = &EnetTransport::Intercept;
    return true;
}

void EnetTransport::Close() {
    if (!host_) return;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* p = &host_->peers[i];
        if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, 0);
    }
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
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
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet && enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void EnetTransport::Flush() {
    if (host_) enet_host_flush(host_);
}

void EnetTransport::SendData(Link link, const session::Bytes& bytes, bool reliable) {
    if (!host_) return;
    Send(link, kDataChannel, bytes, reliable);
    enet_host_flush(host_);
}

void EnetTransport::Perform(session::Actions actions, session::Protocol& protocol,
                            std::vector<session::Event>& events) {
    if (!host_) return;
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
                if (ENetPeer* peer = enet_host_connect(host_, &to, kChannelCount, 0)) {
                    Map(op.link, peer);
                    LimitSilence(peer);  // an unanswered dial ends as soon as a silent peer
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
                    Forget(peer);
                }
                break;
        }
    }
    for (session::Event& e : actions.events) events.push_back(std::move(e));
    for (Link link : failed) Perform(protocol.LinkDown(link), protocol, events);
}

void EnetTransport::Service(session::Protocol& protocol, std::vector<session::Event>& events) {
    if (!host_) return;
    t_answering = &protocol;
    ENetEvent event;
    int budget = kServiceBudget;
    while (budget-- > 0 && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                LimitSilence(event.peer);
                Link link = LinkOf(event.peer);
                if (link == session::kNoLink) {  // accepted: the protocol names it
                    link = protocol.NewLink();
                    Map(link, event.peer);
                }
                session::Endpoint remote{event.peer->address.host, event.peer->address.port};
                Perform(protocol.LinkUp(link, remote, NowMs()), protocol, events);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                Link link = LinkOf(event.peer);
                if (link != session::kNoLink)
                    Perform(protocol.Received(link, event.channelID, event.packet->data,
                                              event.packet->dataLength, NowMs()),
                            protocol, events);
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                Link link = LinkOf(event.peer);
                Forget(event.peer);
                if (link != session::kNoLink) Perform(protocol.LinkDown(link), protocol, events);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    t_answering = nullptr;
    Perform(protocol.Tick(NowMs()), protocol, events);
    auto now = Clock::now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
        Delayed& d = delayed_.front();
        SendNow(d.link, d.channel, d.bytes, d.reliable);
        delayed_.pop_front();
    }
    enet_host_flush(host_);
}

void EnetTransport::Wait(int milliseconds) {
    if (!host_) return;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host_->socket, &wait, static_cast<enet_uint32>(milliseconds));
}

bool EnetTransport::LocalAddress(enet_uint32* ip, enet_uint16* port) const {
    if (!host_) return false;
    *ip = host_->address.host;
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

// ENet's hook for raw datagrams: a search on the session port is answered here.
int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    if (!t_answering) return 0;
    session::Endpoint from{host->receivedAddress.host, host->receivedAddress.port};
    session::SearchAnswer answer =
        t_answering->AnswerSearch(host->receivedData, host->receivedDataLength, from);
    if (!answer.ours) return 0;
    if (!answer.reply.empty()) {
        ENetBuffer buffer{answer.reply.data(), answer.reply.size()};
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
}

}  // namespace dplay8_detail
}  // namespace vemtrax
