// The peer object: the interface the engine calls, over the session protocol (what is said and
// decided) and the ENet transport (how it travels). One worker thread per session services the
// transport under the peer's lock and collects the protocol's events; it calls the message
// handler after releasing the lock, so that the handler may call back into the peer and the game
// thread's calls (sends, look-ups) only ever wait for a short critical section, never for the
// network.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/net/dplay8.h"
#include "platform/net/dplay8_internal.h"
#include "platform/net/dplay8_wire.h"
#include "platform/net/enet_transport.h"
#include "platform/net/session_protocol.h"

namespace vemtrax {
namespace {

using namespace dplay8_detail;
using dplay8_wire::kMaxWireText;
using session::Bytes;

// Packets are at most 1 MiB; ENet refuses bigger ones on both sides.
constexpr std::size_t kMaxPacketSize = 1u << 20;
// Passed to transport_.Wait on each turn of the worker loop, before the transport is serviced and
// running_ is checked again.
constexpr int kWorkerWaitMs = 5;

// Settings are read from the environment each time Host or Connect opens a session, so a changed
// setting takes effect at the next session.
session::Config SessionSettings() {
    session::Config config;
    config.loopback_only = LoopbackOnly();
    config.timeout_ms = static_cast<std::uint32_t>(TimeoutMs());
    return config;
}

class Peer final : public IDirectPlay8Peer {
  public:
    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override {
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ENet is initialized once per peer and kept across Close and a later Initialize; the
    // destructor is what deinitializes it. A second Initialize without Close in between is
    // refused.
    HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD) override {
        std::lock_guard lock(mutex_);
        if (!handler) return DPNERR_INVALIDPARAM;
        if (handler_) return DPNERR_ALREADYINITIALIZED;
        if (!enet_initialized_) {
            if (enet_initialize() != 0) return DPNERR_GENERIC;
            enet_initialized_ = true;
        }
        context_ = context;
        handler_ = handler;
        return DPN_OK;
    }

    HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void*, DPNHANDLE*, DWORD) override {
        // The record size is checked before the lock is taken. A null name is sent as an empty
        // name, and flags without DPNINFO_NAME are accepted but change nothing.
        if (!info || info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (info->dwInfoFlags & DPNINFO_NAME)
            Perform(protocol_.SetLocalName(info->pwszName ? info->pwszName : u""));
        return DPN_OK;
    }

    HRESULT GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override {
        if (!size) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        std::u16string name;
        DWORD flags = 0;
        // The local player is answered from the protocol's own fields; any other id must be a
        // member the protocol has met.
        if (protocol_.InSession() && id == protocol_.LocalId()) {
            name = protocol_.LocalName();
            flags = DPNPLAYER_LOCAL | (protocol_.IsHost() ? DPNPLAYER_HOST : 0);
        } else if (const session::Member* m = protocol_.Met(id)) {
            name = m->name;
            flags = m->host ? DPNPLAYER_HOST : 0;
        } else {
            return DPNERR_INVALIDPLAYER;
        }
        // The record plus the name as 16-bit units with its terminator; for example, the name
        // "Bob" needs sizeof(DPN_PLAYER_INFO) + 8 bytes.
        DWORD needed = static_cast<DWORD>(sizeof(DPN_PLAYER_INFO) + (name.size() + 1) * 2);
        // The size is checked before the record's dwSize, so a sizing call may pass a null info
        // and gets the needed size back.
        if (!info || *size < needed) {
            *size = needed;
            return DPNERR_BUFFERTOOSMALL;
        }
        if (info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
        // The name is stored in the caller's buffer, right after the record.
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
        std::lock_guard lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (transport_.IsOpen()) return DPNERR_ALREADYCONNECTED;
        DWORD port = 0;
        // The result is ignored, so a device address without a port leaves port at 0.
        AddressPort(devices[0], &port);
        if (port > 0xFFFF) return DPNERR_INVALIDDEVICEADDRESS;
        // Bound to the session port: fails when another program holds it.
        if (!transport_.Open(BindHost(devices[0]), static_cast<enet_uint16>(port)))
            return DPNERR_INVALIDDEVICEADDRESS;
        // The transport is open before the protocol is configured and told to host, so the actions
        // that Host returns can go out at once. The worker starts last.
        protocol_.Configure(SessionSettings());
        std::u16string session = desc->pwszSessionName ? desc->pwszSessionName : u"";
        Perform(protocol_.Host(desc->guidApplication, RandomGuid(), desc->dwFlags,
                               desc->dwMaxPlayers, session));
        StartWorker();
        return DPN_OK;
    }

    HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, void*, void*, const void* data, DWORD data_size,
                    void*, void*, DPNHANDLE*, DWORD) override {
        // Arguments are checked before the lock is taken. The host address must carry a string
        // hostname and a port in 1..65535.
        if (!desc || desc->dwSize != kApplicationDescSize || !host || (!data && data_size))
            return DPNERR_INVALIDPARAM;
        WCHAR name[256] = {};
        // The size is in bytes, so the component may be at most 256 16-bit units including its
        // terminator.
        DWORD size = sizeof name, type = 0;
        DWORD port = 0;
        if (host->GetComponentByName(DPNA_KEY_HOSTNAME, name, &size, &type) != DPN_OK ||
            type != DPNA_DATATYPE_STRING || !AddressPort(host, &port) || port == 0 || port > 0xFFFF)
            return DPNERR_INVALIDHOSTADDRESS;
        std::lock_guard lock(mutex_);
        if (!handler_) return DPNERR_UNINITIALIZED;
        if (transport_.IsOpen()) return DPNERR_ALREADYCONNECTED;
        // The local port is 0 here, unlike Host, which binds the session port.
        if (!transport_.Open(BindHost(device), 0)) return DPNERR_INVALIDDEVICEADDRESS;
        protocol_.Configure(SessionSettings());
        app_ = desc->guidApplication;
        join_host_ = WideToUtf8Host(name);
        join_port_ = static_cast<enet_uint16>(port);
        join_data_.assign(static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + data_size);
        joining_ = true;  // the worker resolves the name and dials: the call does not wait
        StartWorker();
        // The outcome arrives later as a DPN_MSGID_CONNECT_COMPLETE delivered by the worker,
        // including a failure to resolve the name.
        return DPNSUCCESS_PENDING;
    }

    HRESULT EnumHosts(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                      IDirectPlay8Address* device, const void*, DWORD, DWORD enum_count,
                      DWORD retry_ms, DWORD time_out_ms, void* user_context, DPNHANDLE*,
                      DWORD flags) override {
        if (!desc || desc->dwSize != kApplicationDescSize || !host) return DPNERR_INVALIDPARAM;
        if (!(flags & DPNENUMHOSTS_SYNC)) return DPNERR_INVALIDPARAM;  // only the waiting form
        {
            // The lock is held only for this check, so the search, which blocks until its
            // time-out, runs without it and other calls proceed meanwhile.
            std::lock_guard lock(mutex_);
            if (!handler_) return DPNERR_UNINITIALIZED;
        }
        return SearchHosts(desc, host, device, enum_count, retry_ms, time_out_ms, user_context,
                           [this](DPNMSG_ENUM_HOSTS_RESPONSE& m) {
                               // The handler is read afresh for each response, so after Close
                               // clears it the remaining responses are dropped.
                               Handler h = CurrentHandler();
                               if (h.call) h.call(h.context, DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
                           });
    }

    HRESULT SendTo(DPNID id, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, void*, DPNHANDLE*,
                   DWORD flags) override {
        if (!buffers && count) return DPNERR_INVALIDPARAM;
        // The buffers are joined into one packet before the lock is taken, which keeps the
        // critical section short.
        Bytes bytes;
        for (DWORD i = 0; i < count; ++i) {
            if (!buffers[i].pBufferData && buffers[i].dwBufferSize) return DPNERR_INVALIDPARAM;
            bytes.insert(bytes.end(), buffers[i].pBufferData,
                         buffers[i].pBufferData + buffers[i].dwBufferSize);
        }
        // The payload must leave 64 bytes of the 1 MiB packet limit free.
        if (bytes.size() > kMaxPacketSize - 64) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (!protocol_.InSession()) return DPNERR_NOCONNECTION;
        const session::Member* m = protocol_.Met(id);
        if (!m) return DPNERR_INVALIDPLAYER;
        // ENet has no priorities; high-priority sends simply go out at once like the others.
        if (!transport_.SendData(m->link, bytes, (flags & DPNSEND_GUARANTEED) != 0))
            return DPNERR_OUTOFMEMORY;  // the player's queue of guaranteed data is full
        return DPN_OK;
    }

    HRESULT GetConnectionInfo(DPNID id, DPN_CONNECTION_INFO* info, DWORD) override {
        if (!info || info->dwSize != kConnectionInfoSize) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        const session::Member* m = protocol_.Met(id);
        DWORD enet_rtt = 0, in_transit = 0;
        if (!m || !transport_.LinkStats(m->link, &enet_rtt, &in_transit))
            return DPNERR_INVALIDPLAYER;
        // Everything after the first 4 bytes is cleared, so the caller's dwSize stays while the
        // fields this code does not fill read as zero.
        std::memset(reinterpret_cast<char*>(info) + 4, 0, sizeof *info - 4);
        // The protocol's probes measure the whole way, test delay included; ENet's own figure
        // stands in until the first probe returns.
        info->dwRoundTripLatencyMS = m->has_rtt ? m->rtt_ms : enet_rtt;
        // The transport's in-transit count is what this field reports.
        info->dwPacketsSentGuaranteed = in_transit;
        return DPN_OK;
    }

    HRESULT GetPeerAddress(DPNID id, IDirectPlay8Address** out, DWORD) override {
        if (!out) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        if (protocol_.InSession() && id == protocol_.LocalId()) return DPNERR_PLAYERISLOCAL;
        const session::Member* m = protocol_.Met(id);
        if (!m) return DPNERR_INVALIDPLAYER;
        *out = MakeAddress(m->at.ip, m->at.port);
        return *out ? DPN_OK : DPNERR_OUTOFMEMORY;
    }

    // Exactly one address is reported. Called with a null array or a count below 1, it answers
    // with count 1 and DPNERR_BUFFERTOOSMALL.
    HRESULT GetLocalHostAddresses(IDirectPlay8Address** out, DWORD* count, DWORD) override {
        if (!count) return DPNERR_INVALIDPARAM;
        std::lock_guard lock(mutex_);
        enet_uint32 ip = 0;
        enet_uint16 port = 0;
        // The transport must report its bound address, or the call fails before the count is
        // looked at.
        if (!transport_.LocalAddress(&ip, &port)) return DPNERR_NOCONNECTION;
        if (!out || *count < 1) {
            *count = 1;
            return DPNERR_BUFFERTOOSMALL;
        }
        out[0] = MakeAddress(ip, port);
        *count = 1;
        return out[0] ? DPN_OK : DPNERR_OUTOFMEMORY;
    }

    HRESULT DestroyPeer(DPNID id, const void*, DWORD, DWORD) override {
        std::lock_guard lock(mutex_);
        session::Actions actions;
        HRESULT hr = protocol_.Destroy(id, &actions);
        // The protocol's actions are carried out only when it accepted the destruction; its result
        // is returned either way.
        if (SUCCEEDED(hr)) Perform(std::move(actions));
        return hr;
    }

    HRESULT Close(DWORD) override {
        // Cleared before the join so the worker loop ends. The join happens without the lock,
        // because the worker takes the lock on every turn and would otherwise never finish.
        running_ = false;
        if (worker_.joinable()) {
            // Called from the handler on the worker itself: the thread ends on its own.
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
        // After the reset the peer needs Initialize again (handler_ is null), and Host or Connect
        // can open the transport anew.
        std::lock_guard lock(mutex_);
        transport_.Close();
        protocol_ = session::Protocol();
        events_.clear();
        joining_ = false;
        handler_ = nullptr;
        return DPN_OK;
    }

  private:
    struct Handler {
        PFNDPNMESSAGEHANDLER call = nullptr;
        void* context = nullptr;
    };

    // Close(0) stops the worker and closes the transport before ENet is deinitialized.
    ~Peer() override {
        Close(0);
        if (enet_initialized_) enet_deinitialize();
    }

    // What a call or the handler's answer set off goes out at once. Under the lock.
    void Perform(session::Actions actions) {
        // The transport applies the protocol's actions, and any events they raise join events_.
        // Flush sends them now rather than at the worker's next service. The caller must hold
        // mutex_.
        transport_.Perform(std::move(actions), protocol_, events_);
        transport_.Flush();
    }

    // Takes mutex_ itself, so it must only be called without the lock held; std::mutex is not
    // recursive.
    Handler CurrentHandler() {
        std::lock_guard lock(mutex_);
        return {handler_, context_};
    }

    // Called under the lock from Host or Connect. The worker's first step, Dial, takes the same
    // lock, so it waits until that call has returned.
    void StartWorker() {
        running_ = true;
        worker_ = std::thread([this] { Work(); });
    }

    void Work();
    void Dial();
    void Deliver(session::Event& e);

    std::atomic<DWORD> refs_{1};
    std::mutex mutex_;
    bool enet_initialized_ = false;
    void* context_ = nullptr;
    PFNDPNMESSAGEHANDLER handler_ = nullptr;
    std::thread worker_;
    std::atomic<bool> running_{false};

    session::Protocol protocol_;
    EnetTransport transport_;
    std::vector<session::Event> events_;  // for the handler, delivered outside the lock

    // The host a Connect asked for, until the worker dialled it.
    bool joining_ = false;
    GUID app_{};
    std::string join_host_;
    enet_uint16 join_port_ = 0;
    Bytes join_data_;
};

void Peer::Work() {
    // Does nothing for a hosted session, because only Connect sets joining_.
    Dial();
    while (running_) {
        transport_.Wait(kWorkerWaitMs);
        {
            std::lock_guard lock(mutex_);
            // Incoming traffic is handed to the protocol under the lock, and the resulting events
            // queue in events_.
            transport_.Service(protocol_, events_);
        }
        // Deliver in order; the handler may add more (an accepted connection's players).
        for (;;) {
            // Swapping under the lock empties events_, so events the handler adds meanwhile form
            // the next batch. The loop runs until a batch comes back empty or Close clears
            // running_.
            std::vector<session::Event> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(events_);
            }
            if (batch.empty() || !running_) break;
            for (session::Event& e : batch) Deliver(e);
        }
    }
}

// Resolves the host a Connect named (which may take a while, hence here and not in the call)
// and hands it to the protocol, which dials it.
void Peer::Dial() {
    // The name is copied under the lock, but the lookup runs without it because resolution can
    // block.
    std::string name;
    {
        std::lock_guard lock(mutex_);
        if (!joining_) return;
        name = join_host_;
    }
    ENetAddress address{};
    bool resolved = enet_address_set_host(&address, name.c_str()) == 0;
    std::lock_guard lock(mutex_);
    // joining_ is cleared whether or not the lookup worked, so the join is attempted only once.
    joining_ = false;
    if (!resolved) {
        session::Event e;
        e.type = DPN_MSGID_CONNECT_COMPLETE;
        // The failure is queued like any protocol event and reaches the handler through the
        // worker's delivery loop.
        e.result = DPNERR_INVALIDHOSTADDRESS;
        events_.push_back(std::move(e));
        return;
    }
    // The resolved address, the port and the connect data saved by Connect go to the protocol, and
    // Perform sends its actions at once.
    Perform(protocol_.Join(app_, {address.host, join_port_}, join_data_));
}

void Peer::Deliver(session::Event& e) {
    // Each event is turned into its message struct on the stack. Pointers into e.data are valid
    // only while the handler runs.
    Handler h = CurrentHandler();
    if (!h.call) return;
    switch (e.type) {
        case DPN_MSGID_CREATE_PLAYER: {
            DPNMSG_CREATE_PLAYER m{sizeof m, e.id, nullptr};
            h.call(h.context, e.type, &m);
            break;
        }
        case DPN_MSGID_DESTROY_PLAYER: {
            DPNMSG_DESTROY_PLAYER m{sizeof m, e.id, nullptr, e.reason};
            h.call(h.context, e.type, &m);
            break;
        }
        case DPN_MSGID_HOST_MIGRATE: {
            DPNMSG_HOST_MIGRATE m{sizeof m, e.id, nullptr};
            h.call(h.context, e.type, &m);
            break;
        }
        case DPN_MSGID_PEER_INFO: {
            DPNMSG_PEER_INFO m{sizeof m, e.id, nullptr};
            h.call(h.context, e.type, &m);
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
            h.call(h.context, e.type, &m);
            break;
        }
        case DPN_MSGID_RECEIVE: {
            DPNMSG_RECEIVE m{
                sizeof m, e.id, nullptr, e.data.data(), static_cast<DWORD>(e.data.size()), 0};
            h.call(h.context, e.type, &m);
            break;
        }
        case DPN_MSGID_INDICATE_CONNECT: {
            // The player's address lives for this block only; the ComPtr releases it after the
            // protocol has been told.
            const ComPtr<IDirectPlay8Address> player(MakeAddress(e.from.ip, e.from.port));
            DPNMSG_INDICATE_CONNECT m{};
            m.dwSize = sizeof m;
            m.pvUserConnectData = e.data.empty() ? nullptr : e.data.data();
            m.dwUserConnectDataSize = static_cast<DWORD>(e.data.size());
            m.pAddressPlayer = player.Get();
            // The handler accepts the connection only by returning DPN_OK; any other result
            // refuses it.
            HRESULT accept = h.call(h.context, e.type, &m);
            // The reply is copied before the handler's buffer can go.
            Bytes reply;
            // A reply larger than half the packet limit is not sent; the connection is finished
            // with an empty reply.
            if (m.pvReplyData && m.dwReplyDataSize && m.dwReplyDataSize <= kMaxPacketSize / 2) {
                const auto* p = static_cast<const std::uint8_t*>(m.pvReplyData);
                reply.assign(p, p + m.dwReplyDataSize);
            }
            // The lock is taken only after the handler has returned, so the handler may itself
            // call into the peer.
            std::lock_guard lock(mutex_);
            Perform(protocol_.FinishIndicate(e.link, e.name, accept == DPN_OK, reply));
            break;
        }
        default:
            break;
    }
}

}  // namespace

// The new peer starts with one reference, which the caller owns and must release.
HRESULT CreateDirectPlay8Peer(IDirectPlay8Peer** out) {
    if (!out) return DPNERR_INVALIDPARAM;
    *out = new Peer;
    return DPN_OK;
}

}  // namespace vemtrax
