// The message handler and the inbox: on the session's threads each message is read into a
// NetEvent (peer information, addresses and round trips asked for right then) and handed over;
// the game thread applies them to its tables.
#include <cstring>
#include <thread>

#include "engine/net/net_internal.h"
#include "platform/com_ptr.h"

namespace vemtrax {

namespace {

// A peer's information may still be on its way; ask again a bounded number of times.
constexpr int kPeerInfoTries = 50;

template <std::size_t N>
void CopyWide(char (&field)[N], const WCHAR* text, int length) {
    WideToAnsi(text, length, field, static_cast<int>(N));
}

struct PeerInfo {
    bool ok = false;
    DWORD flags = 0;
    std::u16string name;
};

PeerInfo ReadPeerInfo(IDirectPlay8Peer* peer, DPNID id) {
    PeerInfo info;
    DWORD size = 0;
    HRESULT hr = DPNERR_CONNECTING;
    for (int i = 0; i < kPeerInfoTries && hr == DPNERR_CONNECTING; ++i) {
        if (i) std::this_thread::yield();
        hr = peer->GetPeerInfo(id, nullptr, &size, 0);
    }
    if (hr != DPNERR_BUFFERTOOSMALL || size < sizeof(DPN_PLAYER_INFO)) return info;
    std::vector<std::uint64_t> buffer((size + 7) / 8);  // aligned for the record
    auto* record = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    record->dwSize = kPlayerInfoSize;
    if (FAILED(peer->GetPeerInfo(id, record, &size, 0))) return info;
    info.ok = true;
    info.flags = record->dwPlayerFlags;
    if ((record->dwInfoFlags & DPNINFO_NAME) && record->pwszName) info.name = record->pwszName;
    return info;
}

// An address's "hostname" component, asked for its size first; empty when it has none.
template <std::size_t N>
void ReadAddressHost(IDirectPlay8Address* address, char (&field)[N]) {
    field[0] = 0;
    DWORD size = 0, type = 0;
    if (!address ||
        address->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type) !=
            DPNERR_BUFFERTOOSMALL ||
        type != DPNA_DATATYPE_STRING)
        return;
    std::vector<WCHAR> text(size / 2 + 1, 0);
    if (SUCCEEDED(address->GetComponentByName(DPNA_KEY_HOSTNAME, text.data(), &size, &type)))
        CopyWide(field, text.data(), static_cast<int>(size / 2));
}

// The host name of a player's address (the local host's for the local player).
void ReadHostName(IDirectPlay8Peer* peer, DPNID id, char (&field)[16]) {
    field[0] = 0;
    ComPtr<IDirectPlay8Address> address;
    HRESULT hr = peer->GetPeerAddress(id, address.GetAddressOf(), 0);
    if (hr == DPNERR_PLAYERISLOCAL) {
        DWORD count = 1;
        hr = peer->GetLocalHostAddresses(address.ReleaseAndGetAddressOf(), &count, 0);
    }
    if (FAILED(hr) || !address) return;
    ReadAddressHost(address.Get(), field);
}

bool SameSlot(const NetEvent& a, const NetEvent& b) {
    return a.kind == b.kind && a.id == b.id;
}

bool Ends(const NetEvent& e, DPNID id) {
    return (e.kind == NetEvent::Kind::kPlayerJoined || e.kind == NetEvent::Kind::kPlayerLeft) &&
           e.id == id;
}

}  // namespace

void NetInbox::Push(NetEvent event) {
    std::lock_guard lock(mutex_);
    bool merges =
        event.kind == NetEvent::Kind::kReceived || event.kind == NetEvent::Kind::kPlayerRenamed;
    // Back to the sender's joining or leaving at most: a later player under the same id is
    // another player.
    for (auto it = events_.rbegin(); merges && it != events_.rend() && !Ends(*it, event.id); ++it) {
        if (!SameSlot(*it, event)) continue;
        if (event.kind == NetEvent::Kind::kReceived) {
            // Applying both in turn would leave the newer contents, the older text's timer reset
            // and the newer round trip, else the older one.
            event.texts_arrived = event.texts_arrived || it->texts_arrived;
            if (!event.latency_measured) {
                event.latency_measured = it->latency_measured;
                event.latency = it->latency;
            }
        }
        *it = std::move(event);
        return;
    }
    events_.push_back(std::move(event));
}

std::vector<NetEvent> NetInbox::Take() {
    std::lock_guard lock(mutex_);
    std::vector<NetEvent> taken;
    taken.swap(events_);
    return taken;
}

void NetInbox::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void NetInbox::SetPeer(IDirectPlay8Peer* peer) {
    std::lock_guard lock(mutex_);
    peer_ = peer;
}

IDirectPlay8Peer* NetInbox::Peer() {
    std::lock_guard lock(mutex_);
    return peer_;
}

void NetInbox::SetLocalName(const std::u16string& name) {
    std::lock_guard lock(mutex_);
    local_name_ = name;
}

std::u16string NetInbox::LocalName() {
    std::lock_guard lock(mutex_);
    return local_name_;
}

HRESULT NetMessageHandler(void*, DWORD type, void* message) {
    NetInbox& inbox = Net().inbox;
    // The session object stays until the session's threads have ended (NetClose closes it
    // before releasing it), so it may be used here after the inbox let go of its lock.
    IDirectPlay8Peer* peer = inbox.Peer();
    if (!message || !peer) return 0;
    NetEvent e;
    switch (type) {
        case DPN_MSGID_CREATE_PLAYER: {
            e.kind = NetEvent::Kind::kPlayerJoined;
            e.id = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
            PeerInfo info = ReadPeerInfo(peer, e.id);
            if (info.flags & DPNPLAYER_LOCAL) return 0;  // the table holds remote players
            e.host = (info.flags & DPNPLAYER_HOST) != 0;
            // A host's name comes with the connect reply or its peer information.
            if (info.ok && info.flags == 0) CopyWide(e.name, info.name.c_str(), -1);
            ReadHostName(peer, e.id, e.host_name);
            break;
        }
        case DPN_MSGID_DESTROY_PLAYER:
            e.kind = NetEvent::Kind::kPlayerLeft;
            e.id = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer;
            break;
        case DPN_MSGID_HOST_MIGRATE:
            e.kind = NetEvent::Kind::kHostMigrated;
            e.id = static_cast<DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost;
            break;
        case DPN_MSGID_PEER_INFO: {
            e.kind = NetEvent::Kind::kPlayerRenamed;
            e.id = static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer;
            PeerInfo info = ReadPeerInfo(peer, e.id);
            if (!info.ok) return 0;
            CopyWide(e.name, info.name.c_str(), -1);
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE: {
            auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
            if (FAILED(m->hResultCode)) {
                e.kind = NetEvent::Kind::kConnectFailed;
                e.result = m->hResultCode;
                break;
            }
            if (!m->pvApplicationReplyData) return 0;
            e.kind = NetEvent::Kind::kConnected;
            // The reply is the host's name as wide text; read no further than it.
            CopyWide(e.name, static_cast<const WCHAR*>(m->pvApplicationReplyData),
                     static_cast<int>(m->dwApplicationReplyDataSize / sizeof(WCHAR)));
            break;
        }
        case DPN_MSGID_INDICATE_CONNECT: {
            // Answered at once: accepted, with the local name as the reply, which the session
            // copies when the handler returns.
            thread_local std::u16string reply;
            reply = inbox.LocalName();
            auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
            m->pvReplyData = reply.data();
            m->dwReplyDataSize = static_cast<DWORD>(2 * (reply.size() + 1));
            return 0;
        }
        case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
            auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
            if (!m->pApplicationDescription) return 0;
            e.kind = NetEvent::Kind::kHostFound;
            ReadAddressHost(m->pAddressSender, e.found.host_name);
            CopyWide(e.found.session_name, m->pApplicationDescription->pwszSessionName, -1);
            e.found.instance = m->pApplicationDescription->guidInstance;
            break;
        }
        case DPN_MSGID_RECEIVE: {
            auto* m = static_cast<DPNMSG_RECEIVE*>(message);
            e.kind = NetEvent::Kind::kReceived;
            e.id = m->dpnidSender;
            e.message = ParseNetMessage(m->pReceiveData, m->dwReceiveDataSize);
            e.texts_arrived = !e.message.texts.empty();
            if (e.message.ping) {
                // The sender's round trip decides how often it gets the state messages.
                DPN_CONNECTION_INFO info{};
                info.dwSize = kConnectionInfoSize;
                if (SUCCEEDED(peer->GetConnectionInfo(e.id, &info, 0))) {
                    e.latency_measured = true;
                    e.latency = static_cast<float>(info.dwRoundTripLatencyMS) * 0.001f;
                }
            }
            break;
        }
        default:
            return 0;
    }
    inbox.Push(std::move(e));
    return 0;
}

void NetState::ApplyInbox() {
    for (NetEvent& e : inbox.Take()) Apply(e);
}

void NetState::Apply(NetEvent& e) {
    switch (e.kind) {
        case NetEvent::Kind::kPlayerJoined: {
            if (SlotOf(e.id)) return;  // already entered: one slot per player
            for (NetPlayer& p : players) {
                if (p.in_use) continue;
                p.received_texts.clear();
                p.received_vectors.clear();
                p.received_matrices.clear();
                p.received_data.reset();
                p.received_data_size = 0;
                p.host = e.host ? 1 : 0;
                p.in_use = 1;
                p.player_id = e.id;
                std::memcpy(p.name, e.name, sizeof p.name);
                std::memcpy(p.host_name, e.host_name, sizeof p.host_name);
                p.send_timer = 0;
                p.send_interval = 0.33f;
                p.text_lifetime = 10.0f;
                p.text_timer = 0;
                p.messages_applied = 0;
                ++player_count;
                return;
            }
            return;  // no free slot: not entered
        }
        case NetEvent::Kind::kPlayerLeft:
            if (NetPlayer* p = SlotOf(e.id)) {
                p->in_use = 0;
                --player_count;
            }
            return;
        case NetEvent::Kind::kHostMigrated:
            if (NetPlayer* p = SlotOf(e.id)) p->host = 1;
            return;
        case NetEvent::Kind::kPlayerRenamed:
            if (NetPlayer* p = SlotOf(e.id)) std::memcpy(p->name, e.name, sizeof p->name);
            return;
        case NetEvent::Kind::kConnected:
            for (NetPlayer& p : players)
                if (p.in_use && p.host) {
                    std::memcpy(p.name, e.name, sizeof p.name);
                    return;
                }
            return;
        case NetEvent::Kind::kConnectFailed:
            NetLogFailure("NetJoin", "the connection", e.result);
            return;
        case NetEvent::Kind::kHostFound:
            for (int i = 0; i < found_host_count; ++i)
                if (std::memcmp(&found_hosts[i].instance, &e.found.instance, 16) == 0) return;
            // The table holds 20 sessions; responses from further ones are ignored.
            if (found_host_count >= kNetMaxFoundHosts) return;
            found_hosts[found_host_count++] = e.found;
            return;
        case NetEvent::Kind::kReceived:
            Receive(e);
            return;
    }
}

}  // namespace vemtrax
