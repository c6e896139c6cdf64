// The peer object on ENet. One ENet host per session, serviced by the peer's worker thread; the
// worker collects what happened under the peer's lock and calls the message handler after
// releasing it, so that the handler may call back into the peer and the game thread's calls
// (sends, look-ups) only ever wait for a short critical section, never for the network.
//
// The session is a full mesh: the host accepts a joiner, tells it every member and tells every
// member about it; the joiner then connects to each member directly. Player ids grow in join
// order, so when the host leaves every remaining peer picks the same new host: the lowest id.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/dplay8.h"
#include "platform/net/dplay8_internal.h"
#include "platform/net/dplay8_records.h"
#include "platform/net/dplay8_wire.h"

namespace vemtrax {
namespace {

using namespace dplay8_wire;
using namespace dplay8_detail;
using namespace dplay8_records;

std::atomic<std::uint32_t> g_packet_delay_ms{0};

// Packets are at most 1 MiB; ENet refuses bigger ones on both sides.
constexpr std::size_t kMaxPacketSize = 1u << 20;
constexpr std::size_t kMaxEnetPeers = 64;  // connections of one peer: bounds the session size
constexpr int kProbeIntervalMs = 500;

thread_local class Peer* t_servicing = nullptr;

class Peer final : public IDirectPlay8Peer {
  public:
    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override {
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD) override {
        std::lock_guard lock(mutex_);
        if (!handler) return DPNERR_INVALIDPARAM;
        if (handler_) return DPNERR_ALREADYINITIALIZED;
        if (enet_initialize() != 0) return DPNERR_GENERIC;
        enet_initialized_ = true;
        context_ = context;
        handler_ = handler;
        return DPN_OK;
    }

    HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void*, DPNHANDLE*, DWORD) override {
        if (!info || info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (info->dwInfoFlags & DPNINFO_NAME) {
            local_name_ = info->pwszName ? info->pwszName : u"";
            if (local_name_.size() > kMaxWireText) local_name_.resize(kMaxWireText);
            Writer w;
            w.U8(kPeerInfo);
            w.Text(local_name_);
            for (auto& [id, p] : players_)
                if (p.created) Send(p.peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
        }
        return DPN_OK;
    }

    HRESULT GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override {
        if (!size) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        std::u16string name;
        DWORD flags = 0;
        if (in_session_ && id == local_id_) {
            name = local_name_;
            flags = DPNPLAYER_LOCAL | (is_host_ ? DPNPLAYER_HOST : 0);
        } else {
            auto it = players_.find(id);
            if (it == players_.end() || !it->second.created) return DPNERR_INVALIDPLAYER;
            name = it->second.name;
            flags = it->second.host ? DPNPLAYER_HOST : 0;
        }
        DWORD needed = static_cast<DWORD>(sizeof(DPN_PLAYER_INFO) + (name.size() + 1) * 2);
        if (!info || *size < needed) {
            *size = needed;
            return DPNERR_BUFFERTOOSMALL;
        }
        if (info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
        auto* text = reinterpret_cast<WCHAR*>(info + 1);
        std::memcpy(text, name.c_str(), (name.size() + 1) * 2);
        info->dwInfoFlags = DPNINFO_NAME;
        info->pwszName = text;
        info->pvData = nullptr;
        info->dwDataSize = 0;
        info->dwPlayerFlags = flags;
        *size = needed;
        return DPN_OK;
    }

    HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD count,
                 void*, void*, void*, DWORD) override {
        if (!desc || desc->dwSize != kApplicationDescSize || !devices || count < 1 || !devices[0])
            return DPNERR_INVALIDPARAM;
        std::unique_lock lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (host_) return DPNERR_ALREADYCONNECTED;
        DWORD port = 0;
        AddressPort(devices[0], &port);
        if (port > 0xFFFF) return DPNERR_INVALIDDEVICEADDRESS;
        if (!CreateHost(BindHost(devices[0]), static_cast<enet_uint16>(port)))
            return DPNERR_INVALIDDEVICEADDRESS;
        app_ = desc->guidApplication;
        instance_ = RandomGuid();
        session_flags_ = desc->dwFlags;
        max_players_ = desc->dwMaxPlayers;
        session_name_ = desc->pwszSessionName ? desc->pwszSessionName : u"";
        if (session_name_.size() > kMaxWireText) session_name_.resize(kMaxWireText);
        local_id_ = 1;
        next_id_ = 2;
        is_host_ = true;
        in_session_ = true;
        Event e;
        e.type = DPN_MSGID_CREATE_PLAYER;
        e.id = local_id_;
        events_.push_back(std::move(e));
        StartWorker();
        return DPN_OK;
    }

    HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, void*, void*, const void* data, DWORD data_size,
                    void*, void*, DPNHANDLE*, DWORD) override {
        if (!desc || desc->dwSize != kApplicationDescSize || !host || (!data && data_size))
            return DPNERR_INVALIDPARAM;
        WCHAR name[256] = {};
        DWORD size = sizeof name, type = 0;
        DWORD port = 0;
        if (host->GetComponentByName(DPNA_KEY_HOSTNAME, name, &size, &type) != DPN_OK ||
            type != DPNA_DATATYPE_STRING || !AddressPort(host, &port) || port == 0 || port > 0xFFFF)
            return DPNERR_INVALIDHOSTADDRESS;
        std::unique_lock lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (host_) return DPNERR_ALREADYCONNECTED;
        if (!CreateHost(BindHost(device), 0)) return DPNERR_INVALIDDEVICEADDRESS;
        app_ = desc->guidApplication;
        connect_host_name_ = WideToUtf8Host(name);
        connect_port_ = static_cast<enet_uint16>(port);
        connect_data_.assign(static_cast<const std::uint8_t*>(data),
                             static_cast<const std::uint8_t*>(data) + data_size);
        connecting_ = true;
        StartWorker();
        return DPNSUCCESS_PENDING;
    }

    HRESULT EnumHosts(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                      IDirectPlay8Address* device, const void*, DWORD, DWORD enum_count,
                      DWORD retry_ms, DWORD time_out_ms, void* user_context, DPNHANDLE*,
                      DWORD flags) override {
        if (!desc || desc->dwSize != kApplicationDescSize || !host) return DPNERR_INVALIDPARAM;
        if (!(flags & DPNENUMHOSTS_SYNC)) return DPNERR_INVALIDPARAM;  // only the waiting form
        {
            std::lock_guard lock(mutex_);
            if (!handler_) return DPNERR_UNINITIALIZED;
        }
        return SearchHosts(desc, host, device, enum_count, retry_ms, time_out_ms, user_context,
                           [this](DPNMSG_ENUM_HOSTS_RESPONSE& m) {
                               PFNDPNMESSAGEHANDLER handler;
                               void* context;
                               {
                                   std::lock_guard lock(mutex_);
                                   handler = handler_;
                                   context = context_;
                               }
                               if (handler) handler(context, DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
                           });
    }

    HRESULT SendTo(DPNID id, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, void*, DPNHANDLE*,
                   DWORD flags) override {
        if (!buffers && count) return DPNERR_INVALIDPARAM;
        Bytes bytes;
        for (DWORD i = 0; i < count; ++i) {
            if (!buffers[i].pBufferData && buffers[i].dwBufferSize) return DPNERR_INVALIDPARAM;
            bytes.insert(bytes.end(), buffers[i].pBufferData,
                         buffers[i].pBufferData + buffers[i].dwBufferSize);
        }
        if (bytes.size() > kMaxPacketSize - 64) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (!in_session_) return DPNERR_NOCONNECTION;
        auto it = players_.find(id);
        if (it == players_.end() || !it->second.created) return DPNERR_INVALIDPLAYER;
        // ENet has no priorities; high-priority sends simply go out at once like the others.
        Send(it->second.peer, kDataChannel, bytes,
             (flags & DPNSEND_GUARANTEED) ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_host_flush(host_);
        return DPN_OK;
    }

    HRESULT GetConnectionInfo(DPNID id, DPN_CONNECTION_INFO* info, DWORD) override {
        if (!info || info->dwSize != kConnectionInfoSize) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        if (it == players_.end() || !it->second.created) return DPNERR_INVALIDPLAYER;
        const Player& p = it->second;
        std::memset(reinterpret_cast<char*>(info) + 4, 0, sizeof *info - 4);
        info->dwRoundTripLatencyMS = p.has_rtt ? p.rtt_ms : p.peer->roundTripTime;
        info->dwPacketsSentGuaranteed = p.peer->reliableDataInTransit;
        return DPN_OK;
    }

    HRESULT GetPeerAddress(DPNID id, IDirectPlay8Address** out, DWORD) override {
        if (!out) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (in_session_ && id == local_id_) return DPNERR_PLAYERISLOCAL;
        auto it = players_.find(id);
        if (it == players_.end() || !it->second.created) return DPNERR_INVALIDPLAYER;
        *out = MakeAddress(it->second.ip, it->second.port);
        return DPN_OK;
    }

    HRESULT GetLocalHostAddresses(IDirectPlay8Address** out, DWORD* count, DWORD) override {
        if (!count) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (!host_) return DPNERR_NOCONNECTION;
        if (!out || *count < 1) {
            *count = 1;
            return DPNERR_BUFFERTOOSMALL;
        }
        enet_uint32 ip = host_->address.host;
        if (ip == ENET_HOST_ANY) ip = FirstInterfaceAddress();
        out[0] = MakeAddress(ip, host_->address.port);
        *count = 1;
        return DPN_OK;
    }

    HRESULT DestroyPeer(DPNID id, const void*, DWORD, DWORD) override {
        std::lock_guard lock(mutex_);
        if (!in_session_) return DPNERR_NOCONNECTION;
        if (!is_host_) return DPNERR_NOTHOST;
        auto it = players_.find(id);
        if (it == players_.end()) return DPNERR_INVALIDPLAYER;
        Writer kick;
        kick.U8(kKick);
        SendNow(it->second.peer, kControlChannel, kick.Bytes(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_disconnect_later(it->second.peer, 0);
        Writer remove;
        remove.U8(kRemovePlayer);
        remove.U32(id);
        for (auto& [other, p] : players_)
            if (other != id)
                Send(p.peer, kControlChannel, remove.Bytes(), ENET_PACKET_FLAG_RELIABLE);
        DropPlayer(it, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
        enet_host_flush(host_);
        return DPN_OK;
    }

    HRESULT Close(DWORD) override {
        {
            std::lock_guard lock(mutex_);
            if (host_) {
                for (std::size_t i = 0; i < host_->peerCount; ++i) {
                    ENetPeer* p = &host_->peers[i];
                    if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, 0);
                }
                enet_host_flush(host_);
            }
            running_ = false;
        }
        if (worker_.joinable()) {
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
        std::lock_guard lock(mutex_);
        if (host_) enet_host_destroy(host_);
        host_ = nullptr;
        players_.clear();
        pending_.clear();
        announced_.clear();
        outgoing_.clear();
        delayed_.clear();
        events_.clear();
        in_session_ = is_host_ = connecting_ = false;
        handler_ = nullptr;
        return DPN_OK;
    }

    // ENet's hook for raw datagrams: answers searches on the session port.
    static int Intercept(ENetHost* host, ENetEvent*) {
        return t_servicing ? t_servicing->AnswerSearch(host) : 0;
    }

  private:
    ~Peer() override {
        Close(0);
        if (enet_initialized_) enet_deinitialize();
    }

    bool CreateHost(enet_uint32 bind_host, enet_uint16 port) {
        ENetAddress address{bind_host, port};
        host_ = enet_host_create(&address, kMaxEnetPeers, kChannelCount, 0, 0);
        if (!host_) return false;
        host_->maximumPacketSize = kMaxPacketSize;
        host_->intercept = &Peer::Intercept;
        return true;
    }

    void StartWorker() {
        running_ = true;
        worker_ = std::thread([this] { Work(); });
    }

    static enet_uint32 FirstInterfaceAddress() {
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

    // Sends now or, with the test delay, when it is due. Under the lock.
    void Send(ENetPeer* peer, std::uint8_t channel, const Bytes& bytes, enet_uint32 flags) {
        if (!peer) return;
        if (std::uint32_t delay = g_packet_delay_ms.load(); delay > 0) {
            delayed_.push_back(
                {Clock::now() + std::chrono::milliseconds(delay), peer, channel, flags, bytes});
            return;
        }
        SendNow(peer, channel, bytes, flags);
    }

    static void SendNow(ENetPeer* peer, std::uint8_t channel, const Bytes& bytes,
                        enet_uint32 flags) {
        if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
        if (packet && enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
    }

    void Work();
    void Service();
    void HandleReceive(ENetPeer* peer, std::uint8_t channel, const Bytes& bytes);
    void HandleControl(ENetPeer* peer, const Bytes& bytes);
    void HandleDisconnect(ENetPeer* peer);
    void FinishIndicate(Event& e, HRESULT accept, const Bytes& reply);
    void CompleteHello(ENetPeer* peer, DPNID id, const std::u16string& name);
    void DropPlayer(std::map<DPNID, Player>::iterator it, DWORD reason);
    void EndSession();
    void Deliver(Event& e);
    int AnswerSearch(ENetHost* host);
    void StartConnect();

    Player* PlayerOf(ENetPeer* peer) {
        for (auto& [id, p] : players_)
            if (p.peer == peer) return &p;
        return nullptr;
    }

    void QueueCreate(Player& p) {
        if (p.created) return;
        p.created = true;
        Event e;
        e.type = DPN_MSGID_CREATE_PLAYER;
        e.id = p.id;
        events_.push_back(std::move(e));
    }

    std::atomic<DWORD> refs_{1};
    std::mutex mutex_;
    bool enet_initialized_ = false;
    void* context_ = nullptr;
    PFNDPNMESSAGEHANDLER handler_ = nullptr;
    ENetHost* host_ = nullptr;
    std::thread worker_;
    std::atomic<bool> running_{false};

    std::u16string local_name_;
    DPNID local_id_ = 0;
    DPNID next_id_ = 2;
    bool is_host_ = false;
    bool in_session_ = false;
    GUID app_{};
    GUID instance_{};
    DWORD session_flags_ = 0;
    DWORD max_players_ = 0;
    std::u16string session_name_;

    bool connecting_ = false;
    std::string connect_host_name_;
    enet_uint16 connect_port_ = 0;
    Bytes connect_data_;
    ENetPeer* host_peer_ = nullptr;  // while joining: the connection to the host

    std::map<DPNID, Player> players_;
    std::map<ENetPeer*, Pending> pending_;
    std::map<DPNID, Player> announced_;     // members announced by the host, not yet met
    std::map<ENetPeer*, Player> outgoing_;  // members this joiner is connecting to
    std::deque<Delayed> delayed_;
    std::vector<Event> events_;
    std::uint32_t last_probe_ms_ = 0;
};

void Peer::Work() {
    if (connecting_) StartConnect();
    while (running_) {
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host_->socket, &wait, 5);
        Service();
        // Deliver in order; the handler may add more (an accepted connection's players).
        for (;;) {
            std::vector<Event> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(events_);
            }
            if (batch.empty() || !running_) break;
            for (Event& e : batch) Deliver(e);
        }
    }
}

void Peer::StartConnect() {
    ENetAddress address{};
    bool resolved = enet_address_set_host(&address, connect_host_name_.c_str()) == 0;
    std::lock_guard lock(mutex_);
    address.port = connect_port_;
    HRESULT failure = DPN_OK;
    if (!resolved) failure = DPNERR_INVALIDHOSTADDRESS;
    // Tests and examples may reach only the loopback range.
    else if (LoopbackOnly() && !IsLoopback(address.host))
        failure = DPNERR_INVALIDHOSTADDRESS;
    else if (!(host_peer_ = enet_host_connect(host_, &address, kChannelCount, 0)))
        failure = DPNERR_NOCONNECTION;
    if (failure != DPN_OK) {
        connecting_ = false;
        Event e;
        e.type = DPN_MSGID_CONNECT_COMPLETE;
        e.result = failure;
        events_.push_back(std::move(e));
        return;
    }
    int timeout = TimeoutMs();
    enet_peer_timeout(host_peer_, 32, timeout, timeout);
}

void Peer::Service() {
    std::lock_guard lock(mutex_);
    if (!host_) return;
    t_servicing = this;
    ENetEvent event;
    int budget = 1000;  // bounds one pass under a flood
    while (budget-- > 0 && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                int timeout = TimeoutMs();
                enet_peer_timeout(event.peer, 32, timeout, timeout);
                if (event.peer == host_peer_) {
                    Writer w;
                    w.U8(kConnectRequest);
                    w.Guid(app_);
                    w.Text(local_name_);
                    w.Blob(connect_data_.data(), connect_data_.size());
                    Send(event.peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
                } else if (auto it = outgoing_.find(event.peer); it != outgoing_.end()) {
                    Writer w;
                    w.U8(kHello);
                    w.Guid(instance_);
                    w.U32(local_id_);
                    w.Text(local_name_);
                    Send(event.peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
                } else {
                    {
                        Pending fresh;
                        fresh.since = Clock::now();
                        pending_[event.peer] = fresh;
                    }
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                Bytes bytes(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                HandleReceive(event.peer, event.channelID, bytes);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                HandleDisconnect(event.peer);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    t_servicing = nullptr;
    // Introductions that never completed are dropped.
    auto now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.since > std::chrono::milliseconds(TimeoutMs())) {
            enet_peer_disconnect_now(it->first, 0);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    std::uint32_t ms = NowMs();
    if (in_session_ && ms - last_probe_ms_ >= kProbeIntervalMs) {
        last_probe_ms_ = ms;
        Writer w;
        w.U8(kPing);
        w.U32(ms);
        for (auto& [id, p] : players_)
            if (p.created) Send(p.peer, kProbeChannel, w.Bytes(), 0);
    }
    while (!delayed_.empty() && delayed_.front().due <= now) {
        Delayed& d = delayed_.front();
        SendNow(d.peer, d.channel, d.bytes, d.flags);
        delayed_.pop_front();
    }
    enet_host_flush(host_);
}

void Peer::HandleReceive(ENetPeer* peer, std::uint8_t channel, const Bytes& bytes) {
    if (channel == kDataChannel) {
        Player* p = PlayerOf(peer);
        if (!p || !p->created) return;  // data only from players of the session
        Event e;
        e.type = DPN_MSGID_RECEIVE;
        e.id = p->id;
        e.data = bytes;
        events_.push_back(std::move(e));
        return;
    }
    if (channel == kProbeChannel) {
        Reader r(bytes.data(), bytes.size());
        std::uint8_t kind = r.U8();
        std::uint32_t stamp = r.U32();
        if (!r.Ok()) return;
        if (kind == kPing) {
            Writer w;
            w.U8(kPong);
            w.U32(stamp);
            Send(peer, kProbeChannel, w.Bytes(), 0);
        } else if (kind == kPong) {
            Player* p = PlayerOf(peer);
            std::uint32_t sample = NowMs() - stamp;
            if (!p || sample > 60000) return;
            p->rtt_ms = p->has_rtt ? (p->rtt_ms * 3 + sample) / 4 : sample;
            p->has_rtt = true;
        }
        return;
    }
    if (channel == kControlChannel) HandleControl(peer, bytes);
}

void Peer::HandleControl(ENetPeer* peer, const Bytes& bytes) {
    Reader r(bytes.data(), bytes.size());
    std::uint8_t kind = r.U8();
    Player* from = PlayerOf(peer);
    bool from_host = from && from->host && from->created;
    switch (kind) {
        case kConnectRequest: {
            GUID app = r.Guid();
            std::u16string name = r.Text();
            Bytes data = r.Blob();
            if (!r.Ok() || !pending_.count(peer)) return;
            HRESULT refuse = DPN_OK;
            if (!is_host_ || !in_session_ || !(app == app_))
                refuse = DPNERR_INVALIDAPPLICATION;
            else if (max_players_ && players_.size() + 1 >= max_players_)
                refuse = DPNERR_SESSIONFULL;
            if (refuse != DPN_OK) {
                Writer w;
                w.U8(kConnectReject);
                w.U32(static_cast<std::uint32_t>(refuse));
                SendNow(peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
                enet_peer_disconnect_later(peer, 0);
                pending_.erase(peer);
                return;
            }
            pending_[peer].since = Clock::now() + std::chrono::hours(1);  // the handler decides
            Event e;
            e.type = DPN_MSGID_INDICATE_CONNECT;
            e.peer = peer;
            e.name = name;
            e.data = std::move(data);
            events_.push_back(std::move(e));
            return;
        }
        case kConnectAccept: {
            if (peer != host_peer_ || !connecting_) return;
            DPNID mine = r.U32(), host_id = r.U32();
            GUID instance = r.Guid(), app = r.Guid();
            DWORD flags = r.U32(), max = r.U32();
            std::u16string session = r.Text(), host_name = r.Text();
            Bytes reply = r.Blob();
            std::uint32_t members = r.U32();
            std::vector<Player> list;
            while (r.Ok() && members-- > 0 && r.Left() > 0) {
                Player m;
                m.id = r.U32();
                m.ip = r.U32();
                m.port = r.U16();
                m.name = r.Text();
                if (r.Ok()) list.push_back(std::move(m));
            }
            if (!r.Ok() || mine == host_id) return;
            connecting_ = false;
            in_session_ = true;
            local_id_ = mine;
            instance_ = instance;
            app_ = app;
            session_flags_ = flags;
            max_players_ = max;
            session_name_ = session;
            Event local;
            local.type = DPN_MSGID_CREATE_PLAYER;
            local.id = mine;
            events_.push_back(std::move(local));
            Player& h = players_[host_id];
            h.id = host_id;
            h.name = host_name;
            h.peer = peer;
            h.ip = peer->address.host;
            h.port = peer->address.port;
            h.host = true;
            QueueCreate(h);
            Event done;
            done.type = DPN_MSGID_CONNECT_COMPLETE;
            done.id = mine;
            done.data = std::move(reply);
            events_.push_back(std::move(done));
            for (Player& m : list) {
                if (m.id == mine || m.id == host_id || players_.count(m.id)) continue;
                if (LoopbackOnly() && !IsLoopback(m.ip)) continue;
                ENetAddress a{m.ip, m.port};
                if (ENetPeer* out = enet_host_connect(host_, &a, kChannelCount, 0))
                    outgoing_[out] = std::move(m);
            }
            return;
        }
        case kConnectReject: {
            HRESULT result = static_cast<HRESULT>(r.U32());
            if (peer != host_peer_ || !connecting_) return;
            connecting_ = false;
            host_peer_ = nullptr;
            enet_peer_disconnect_now(peer, 0);
            Event e;
            e.type = DPN_MSGID_CONNECT_COMPLETE;
            e.result = FAILED(result) ? result : DPNERR_HOSTREJECTEDCONNECTION;
            events_.push_back(std::move(e));
            return;
        }
        case kAddPlayer: {
            Player m;
            m.id = r.U32();
            m.ip = r.U32();
            m.port = r.U16();
            m.name = r.Text();
            if (!r.Ok() || !from_host || m.id == local_id_ || players_.count(m.id)) return;
            next_id_ = std::max(next_id_, m.id + 1);
            for (auto& [p, pend] : pending_)
                if (pend.hello && pend.id == m.id) {
                    ENetPeer* joiner = p;
                    std::u16string name = pend.name;
                    pending_.erase(joiner);
                    CompleteHello(joiner, m.id, name);
                    return;
                }
            announced_[m.id] = std::move(m);
            return;
        }
        case kHello: {
            GUID instance = r.Guid();
            DPNID id = r.U32();
            std::u16string name = r.Text();
            auto it = pending_.find(peer);
            if (!r.Ok() || it == pending_.end() || !in_session_ || !(instance == instance_) ||
                id == local_id_ || players_.count(id))
                return;
            if (announced_.count(id)) {
                announced_.erase(id);
                pending_.erase(it);
                CompleteHello(peer, id, name);
            } else {
                // The host's announcement may still be on its way.
                it->second.hello = true;
                it->second.id = id;
                it->second.name = name;
            }
            return;
        }
        case kHelloAck: {
            DPNID id = r.U32();
            std::u16string name = r.Text();
            auto it = outgoing_.find(peer);
            if (!r.Ok() || it == outgoing_.end() || id != it->second.id || players_.count(id))
                return;
            Player& p = players_[id];
            p = std::move(it->second);
            p.name = name;
            p.peer = peer;
            outgoing_.erase(it);
            QueueCreate(p);
            return;
        }
        case kPeerInfo: {
            std::u16string name = r.Text();
            if (!r.Ok() || !from || !from->created) return;
            from->name = name;
            Event e;
            e.type = DPN_MSGID_PEER_INFO;
            e.id = from->id;
            events_.push_back(std::move(e));
            return;
        }
        case kRemovePlayer: {
            DPNID id = r.U32();
            if (!r.Ok() || !from_host) return;
            auto it = players_.find(id);
            if (it == players_.end() || it->second.host) return;
            enet_peer_disconnect_now(it->second.peer, 0);
            DropPlayer(it, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
            return;
        }
        case kKick:
            if (from_host) EndSession();
            return;
        default:
            return;
    }
}

void Peer::CompleteHello(ENetPeer* peer, DPNID id, const std::u16string& name) {
    Player& p = players_[id];
    p.id = id;
    p.name = name;
    p.peer = peer;
    p.ip = peer->address.host;
    p.port = peer->address.port;
    Writer w;
    w.U8(kHelloAck);
    w.U32(local_id_);
    w.Text(local_name_);
    Send(peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
    QueueCreate(p);
}

void Peer::DropPlayer(std::map<DPNID, Player>::iterator it, DWORD reason) {
    bool was_host = it->second.host;
    if (it->second.created) {
        Event e;
        e.type = DPN_MSGID_DESTROY_PLAYER;
        e.id = it->first;
        e.reason = reason;
        events_.push_back(std::move(e));
    }
    players_.erase(it);
    if (!was_host || !in_session_) return;
    if (!(session_flags_ & DPNSESSION_MIGRATE_HOST)) return EndSession();
    // Everyone picks the member that joined earliest: the lowest id.
    DPNID next = local_id_;
    for (auto& [id, p] : players_)
        if (p.created && id < next) next = id;
    if (next == local_id_) {
        is_host_ = true;
        for (auto& [id, p] : players_) next_id_ = std::max(next_id_, id + 1);
        next_id_ = std::max(next_id_, local_id_ + 1);
    } else {
        players_[next].host = true;
    }
    Event e;
    e.type = DPN_MSGID_HOST_MIGRATE;
    e.id = next;
    events_.push_back(std::move(e));
}

void Peer::EndSession() {
    for (auto it = players_.begin(); it != players_.end(); it = players_.begin()) {
        if (it->second.peer) enet_peer_disconnect_now(it->second.peer, 0);
        it->second.host = false;  // no migration while the session ends
        DropPlayer(it, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
    }
    in_session_ = false;
}

void Peer::HandleDisconnect(ENetPeer* peer) {
    pending_.erase(peer);
    outgoing_.erase(peer);
    if (peer == host_peer_ && connecting_) {
        connecting_ = false;
        host_peer_ = nullptr;
        Event e;
        e.type = DPN_MSGID_CONNECT_COMPLETE;
        e.result = DPNERR_NOCONNECTION;
        events_.push_back(std::move(e));
        return;
    }
    for (auto it = players_.begin(); it != players_.end(); ++it)
        if (it->second.peer == peer) return DropPlayer(it, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
}

void Peer::FinishIndicate(Event& e, HRESULT accept, const Bytes& reply) {
    std::lock_guard lock(mutex_);
    if (!pending_.count(e.peer) || !in_session_ || !is_host_) return;
    pending_.erase(e.peer);
    if (accept != DPN_OK) {
        Writer w;
        w.U8(kConnectReject);
        w.U32(static_cast<std::uint32_t>(DPNERR_HOSTREJECTEDCONNECTION));
        SendNow(e.peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_disconnect_later(e.peer, 0);
        return;
    }
    DPNID id = next_id_++;
    Writer w;
    w.U8(kConnectAccept);
    w.U32(id);
    w.U32(local_id_);
    w.Guid(instance_);
    w.Guid(app_);
    w.U32(session_flags_);
    w.U32(max_players_);
    w.Text(session_name_);
    w.Text(local_name_);
    w.Blob(reply.data(), reply.size());
    std::uint32_t members = 0;
    for (auto& [other, p] : players_) members += p.created;
    w.U32(members);
    Writer add;
    add.U8(kAddPlayer);
    add.U32(id);
    add.U32(e.peer->address.host);
    add.U16(e.peer->address.port);
    add.Text(e.name);
    for (auto& [other, p] : players_) {
        if (!p.created) continue;
        w.U32(other);
        w.U32(p.ip);
        w.U16(p.port);
        w.Text(p.name);
        Send(p.peer, kControlChannel, add.Bytes(), ENET_PACKET_FLAG_RELIABLE);
    }
    Send(e.peer, kControlChannel, w.Bytes(), ENET_PACKET_FLAG_RELIABLE);
    Player& p = players_[id];
    p.id = id;
    p.name = e.name;
    p.peer = e.peer;
    p.ip = e.peer->address.host;
    p.port = e.peer->address.port;
    QueueCreate(p);
    enet_host_flush(host_);
}

void Peer::Deliver(Event& e) {
    PFNDPNMESSAGEHANDLER handler;
    void* context;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
        context = context_;
    }
    if (!handler) return;
    switch (e.type) {
        case DPN_MSGID_CREATE_PLAYER: {
            DPNMSG_CREATE_PLAYER m{sizeof m, e.id, nullptr};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_DESTROY_PLAYER: {
            DPNMSG_DESTROY_PLAYER m{sizeof m, e.id, nullptr, e.reason};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_HOST_MIGRATE: {
            DPNMSG_HOST_MIGRATE m{sizeof m, e.id, nullptr};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_PEER_INFO: {
            DPNMSG_PEER_INFO m{sizeof m, e.id, nullptr};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE: {
            DPNMSG_CONNECT_COMPLETE m{sizeof m,
                                      0,
                                      nullptr,
                                      e.result,
                                      e.data.empty() ? nullptr : e.data.data(),
                                      static_cast<DWORD>(e.data.size()),
                                      e.id};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_RECEIVE: {
            DPNMSG_RECEIVE m{
                sizeof m, e.id, nullptr, e.data.data(), static_cast<DWORD>(e.data.size()), 0};
            handler(context, e.type, &m);
            break;
        }
        case DPN_MSGID_INDICATE_CONNECT: {
            IDirectPlay8Address* player = MakeAddress(e.peer->address.host, e.peer->address.port);
            DPNMSG_INDICATE_CONNECT m{};
            m.dwSize = sizeof m;
            m.pvUserConnectData = e.data.empty() ? nullptr : e.data.data();
            m.dwUserConnectDataSize = static_cast<DWORD>(e.data.size());
            m.pAddressPlayer = player;
            HRESULT accept = handler(context, e.type, &m);
            player->Release();
            Bytes reply;
            if (m.pvReplyData && m.dwReplyDataSize && m.dwReplyDataSize <= kMaxPacketSize / 2) {
                const auto* p = static_cast<const std::uint8_t*>(m.pvReplyData);
                reply.assign(p, p + m.dwReplyDataSize);
            }
            FinishIndicate(e, accept, reply);
            break;
        }
        default:
            break;
    }
}

int Peer::AnswerSearch(ENetHost* host) {
    const std::uint8_t* data = host->receivedData;
    std::size_t size = host->receivedDataLength;
    if (size < sizeof kEnumRequestMagic ||
        std::memcmp(data, kEnumRequestMagic, sizeof kEnumRequestMagic) != 0)
        return 0;  // ENet's own traffic
    Reader r(data + sizeof kEnumRequestMagic, size - sizeof kEnumRequestMagic);
    GUID app = r.Guid();
    std::uint32_t token = r.U32();
    if (!r.Ok() || !is_host_ || !in_session_ || !(app == app_)) return 1;
    if (LoopbackOnly() && !IsLoopback(host->receivedAddress.host)) return 1;
    Writer w;
    w.Raw(kEnumResponseMagic, sizeof kEnumResponseMagic);
    w.U32(token);
    w.Guid(instance_);
    w.Guid(app_);
    w.U32(session_flags_);
    w.U32(max_players_);
    w.U32(static_cast<std::uint32_t>(players_.size() + 1));
    w.Text(session_name_);
    ENetBuffer buffer{const_cast<std::uint8_t*>(w.Bytes().data()), w.Bytes().size()};
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

}  // namespace

HRESULT CreateDirectPlay8Peer(IDirectPlay8Peer** out) {
    if (!out) return DPNERR_INVALIDPARAM;
    *out = new Peer;
    return DPN_OK;
}

void SetNetPacketDelayForTesting(std::uint32_t milliseconds) {
    g_packet_delay_ms = milliseconds;
}

}  // namespace vemtrax
