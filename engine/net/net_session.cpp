// The peer session: starting networking, hosting, joining, searching, the per-frame timers and
// the message handler that keeps the player and found-host tables.
#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/core/clock.h"
#include "engine/net/net_internal.h"
#include "engine/shell/lifecycle.h"

namespace vemtrax {

namespace {

// The engine's application: only programs with this identifier find and join each other.
constexpr GUID kAppGuid = {
    0xA5BA003D, 0xE085, 0x41C8, {0xBE, 0x03, 0xD1, 0x0E, 0x37, 0xAA, 0x31, 0xB4}};

// A peer's information may still be on its way; ask again a bounded number of times, since
// the handler holds the lock meanwhile.
constexpr int kPeerInfoTries = 50;

std::u16string ToWide(const DXString& s) {
    std::u16string wide(static_cast<std::size_t>(s.Length()) + 1, u'\0');
    int n = AnsiToWide(s.CStr(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

// Names longer than their field are shortened to fit, always NUL-terminated.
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

// The "hostname" component of a player's address (the local host's for the local player).
void ReadHostName(IDirectPlay8Peer* peer, DPNID id, char (&field)[16]) {
    field[0] = 0;
    IDirectPlay8Address* address = nullptr;
    HRESULT hr = peer->GetPeerAddress(id, &address, 0);
    if (hr == DPNERR_PLAYERISLOCAL) {
        DWORD count = 1;
        hr = peer->GetLocalHostAddresses(&address, &count, 0);
    }
    if (FAILED(hr) || !address) return;
    DWORD size = 0, type = 0;
    if (address->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type) ==
            DPNERR_BUFFERTOOSMALL &&
        type == DPNA_DATATYPE_STRING) {
        std::vector<WCHAR> text(size / 2 + 1, 0);
        if (SUCCEEDED(address->GetComponentByName(DPNA_KEY_HOSTNAME, text.data(), &size, &type)))
            CopyWide(field, text.data(), static_cast<int>(size / 2));
    }
    address->Release();
}

IDirectPlay8Address* NewAddress() {
    IDirectPlay8Address* address = nullptr;
    CreateDirectPlay8Address(&address);
    address->SetSP(&CLSID_DP8SP_TCPIP);
    return address;
}

void AddPort(IDirectPlay8Address* address) {
    DWORD port = Net().port;
    address->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
}

void ClearSlot(NetPlayer& p) {
    p.in_use = 0;
    p.host = 0;
    p.player_id = 0;
    p.received_texts.clear();
    p.received_vectors.clear();
    p.received_matrices.clear();
    p.received_data.reset();
    p.received_data_size = 0;
}

void NetInit() {
    NetState& net = Net();
    CreateDirectPlay8Peer(&net.peer);
    net.device_address = NewAddress();
    net.peer->Initialize(nullptr, &NetMessageHandler, 0);
    {
        std::lock_guard lock(NetLock());
        // A port chosen before networking started is kept; otherwise the engine's port.
        if (!net.port_set_before_start) net.port = kNetDefaultPort;
        net.ping_clock = 0.0f;
        net.ping_interval = 10.0f;
        // A new session starts with empty tables, so that no slot stays in use uncounted.
        net.found_host_count = 0;
        net.player_count = 0;
        for (NetPlayer& p : net.players) {
            ClearSlot(p);
            p.handed_out_data.reset();
        }
    }
    NetClearOutgoing();
    net.started = 1;
}

void NetRelease() {
    NetState& net = Net();
    NetClearOutgoing();
    if (net.peer) net.peer->Close(0);
    if (net.device_address) net.device_address->Release();
    if (net.peer) net.peer->Release();
    net.device_address = nullptr;
    net.peer = nullptr;
    net.port_set_before_start = false;
    net.started = 0;
}

// Stores the local name and sends it as this player's information.
void SetLocalName(const DXString& name) {
    NetState& net = Net();
    std::u16string wide = ToWide(name);
    {
        std::lock_guard lock(NetLock());
        net.local_name = wide;
    }
    DPN_PLAYER_INFO info{};
    info.dwSize = kPlayerInfoSize;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = wide.data();
    net.peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
}

DPN_APPLICATION_DESC AppDesc() {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    desc.guidApplication = kAppGuid;
    return desc;
}

void OnCreatePlayer(const DPNMSG_CREATE_PLAYER& m) {
    NetState& net = Net();
    PeerInfo info = ReadPeerInfo(net.peer, m.dpnidPlayer);
    char host_name[16];
    ReadHostName(net.peer, m.dpnidPlayer, host_name);
    if (info.flags & DPNPLAYER_LOCAL) return;
    if (NetSlotOf(m.dpnidPlayer)) return;  // already entered: one slot per player
    for (NetPlayer& p : net.players) {
        if (p.in_use) continue;
        ClearSlot(p);
        p.host = (info.flags & DPNPLAYER_HOST) ? 1 : 0;
        p.in_use = 1;
        p.player_id = m.dpnidPlayer;
        if (info.ok && info.flags == 0)
            CopyWide(p.name, info.name.c_str(), -1);
        else
            p.name[0] = 0;
        std::memcpy(p.host_name, host_name, sizeof host_name);
        p.send_timer = 0;
        p.send_interval = 0.33f;
        p.text_lifetime = 10.0f;
        p.text_timer = 0;
        ++net.player_count;
        return;
    }
}

void OnEnumResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& m) {
    NetState& net = Net();
    if (!m.pApplicationDescription) return;
    const DPN_APPLICATION_DESC& desc = *m.pApplicationDescription;
    for (int i = 0; i < net.found_host_count; ++i)
        if (std::memcmp(&net.found_hosts[i].instance, &desc.guidInstance, 16) == 0) return;
    // The table holds 20 sessions; responses from further ones are ignored.
    if (net.found_host_count >= kNetMaxFoundHosts) return;
    FoundHost& found = net.found_hosts[net.found_host_count];
    found = FoundHost{};
    if (IDirectPlay8Address* sender = m.pAddressSender) {
        DWORD size = 0, type = 0;
        if (sender->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type) ==
                DPNERR_BUFFERTOOSMALL &&
            type == DPNA_DATATYPE_STRING) {
            std::vector<WCHAR> text(size / 2 + 1, 0);
            if (SUCCEEDED(sender->GetComponentByName(DPNA_KEY_HOSTNAME, text.data(), &size, &type)))
                CopyWide(found.host_name, text.data(), static_cast<int>(size / 2));
        }
    }
    CopyWide(found.session_name, desc.pwszSessionName, -1);
    found.instance = desc.guidInstance;
    ++net.found_host_count;
}

}  // namespace

NetState& Net() {
    static NetState state;
    return state;
}

std::mutex& NetLock() {
    static std::mutex lock;
    return lock;
}

NetPlayer* NetSlot(int n) {
    if (n < 0 || n >= kNetMaxPlayers) return nullptr;
    return &Net().players[n];
}

NetPlayer* NetSlotOf(DPNID id) {
    for (NetPlayer& p : Net().players)
        if (p.in_use && p.player_id == id) return &p;
    return nullptr;
}

BYTE NetHost(const DXString& player_name, const DXString& session_name, int max_players) {
    NetState& net = Net();
    if (!net.started) NetInit();
    SetLocalName(player_name);
    std::u16string session = ToWide(session_name);
    AddPort(net.device_address);
    DPN_APPLICATION_DESC desc = AppDesc();
    desc.dwFlags = DPNSESSION_MIGRATE_HOST;
    desc.dwMaxPlayers = static_cast<DWORD>(std::max(max_players, 0));
    desc.pwszSessionName = session.data();
    net.peer->Host(&desc, &net.device_address, 1, nullptr, nullptr, nullptr, 0);
    return 1;
}

BYTE NetJoin(const DXString& player_name, const DXString& host_name) {
    NetState& net = Net();
    if (!net.started) NetInit();
    SetLocalName(player_name);
    std::u16string host = ToWide(host_name);
    IDirectPlay8Address* address = NewAddress();
    AddPort(address);
    address->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(),
                          static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                          DPNA_DATATYPE_STRING);
    DPN_APPLICATION_DESC desc = AppDesc();
    HRESULT hr = net.peer->Connect(&desc, address, net.device_address, nullptr, nullptr, nullptr, 0,
                                   nullptr, nullptr, nullptr, 0);
    address->Release();
    return FAILED(hr) ? 0 : 1;
}

int NetFindHosts() {
    NetState& net = Net();
    if (!net.started) NetInit();
    {
        std::lock_guard lock(NetLock());
        net.found_host_count = 0;
    }
    IDirectPlay8Address* host = NewAddress();
    AddPort(host);
    IDirectPlay8Address* device = NewAddress();
    DPN_APPLICATION_DESC desc = AppDesc();
    net.peer->EnumHosts(&desc, host, device, nullptr, 0, 0, 0, 0, nullptr, nullptr,
                        DPNENUMHOSTS_SYNC);
    host->Release();
    device->Release();
    std::lock_guard lock(NetLock());
    return net.found_host_count;
}

float NetSendIntervalForLatency(float x, float interval) {
    if (x <= 1.0f) interval = 1.0f;
    if (x <= 0.66f) interval = 0.66f;
    if (x <= 0.33f) interval = 0.33f;
    if (x <= 0.1f) interval = 0.1f;
    if (x <= 0.05f) interval = 0.05f;
    return interval;
}

void NetUpdate() {
    NetState& net = Net();
    if (!net.started) return;
    float dt = ElapsedTime();
    {
        std::lock_guard lock(NetLock());
        net.ping_clock += dt;
        if (net.ping_clock > net.ping_interval) {
            for (int n = 0; n < kNetMaxPlayers; ++n)
                if (net.players[n].in_use) NetSendPingLocked(n);
            net.ping_clock = 0;
        }
        for (int n = 0; n < kNetMaxPlayers; ++n) {
            NetPlayer& p = net.players[n];
            if (!p.in_use) continue;
            p.send_timer += dt;
            p.text_timer += dt;
            if (p.send_timer > 20.0f) net.peer->DestroyPeer(p.player_id, nullptr, 0, 0);
            if (p.text_timer > p.text_lifetime) {
                p.text_timer = 0;
                p.received_texts.clear();
            }
            if (p.send_timer > p.send_interval) {
                NetSendMessageLocked(n);
                p.send_timer = 0;
            }
        }
    }
    NetClearOutgoing();
}

void NetClose() {
    NetState& net = Net();
    if (!net.started) return;
    net.peer->Close(0);
    NetRelease();
}

void NetSetPort(DWORD port) {
    Net().port = port;
    if (!Net().started) Net().port_set_before_start = true;
}
DWORD NetGetPort() {
    return Net().port;
}
void NetSetPingClock(float seconds) {
    Net().ping_clock = seconds;
}
float NetGetPingClock() {
    return Net().ping_clock;
}
void NetSetPingInterval(float seconds) {
    Net().ping_interval = seconds;
}
float NetGetPingInterval() {
    return Net().ping_interval;
}

int NetGetPlayerCount() {
    std::lock_guard lock(NetLock());
    return Net().player_count;
}

DXString NetGetPlayerName(int n) {
    std::lock_guard lock(NetLock());
    NetPlayer* p = NetSlot(n);
    return p ? DXString(p->name) : DXString();
}

DXString NetGetPlayerHostName(int n) {
    std::lock_guard lock(NetLock());
    NetPlayer* p = NetSlot(n);
    return p ? DXString(p->host_name) : DXString();
}

DXString NetGetFoundHostName(int k) {
    std::lock_guard lock(NetLock());
    if (k < 0 || k >= Net().found_host_count) return DXString();
    return DXString(Net().found_hosts[k].host_name);
}

float NetGetPlayerSendInterval(int n) {
    std::lock_guard lock(NetLock());
    NetPlayer* p = NetSlot(n);
    return p ? p->send_interval : 0.0f;
}

bool NetGetPlayerIsHost(int n) {
    std::lock_guard lock(NetLock());
    NetPlayer* p = NetSlot(n);
    return p && p->in_use && p->host;
}

HRESULT NetMessageHandler(void*, DWORD type, void* message) {
    if (!message) return 0;
    NetState& net = Net();
    // The reply data of an accepted connection; the session copies it when the handler returns.
    thread_local std::u16string reply;
    std::lock_guard lock(NetLock());
    if (!net.peer) return 0;
    switch (type) {
        case DPN_MSGID_CREATE_PLAYER:
            OnCreatePlayer(*static_cast<DPNMSG_CREATE_PLAYER*>(message));
            break;
        case DPN_MSGID_DESTROY_PLAYER:
            if (NetPlayer* p =
                    NetSlotOf(static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer)) {
                p->in_use = 0;
                --net.player_count;
            }
            break;
        case DPN_MSGID_HOST_MIGRATE:
            if (NetPlayer* p = NetSlotOf(static_cast<DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost))
                p->host = 1;
            break;
        case DPN_MSGID_PEER_INFO: {
            DPNID id = static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer;
            if (NetPlayer* p = NetSlotOf(id)) {
                PeerInfo info = ReadPeerInfo(net.peer, id);
                if (info.ok) CopyWide(p->name, info.name.c_str(), -1);
            }
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE: {
            auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
            if (!m->pvApplicationReplyData) break;
            for (NetPlayer& p : net.players)
                if (p.in_use && p.host) {
                    // The reply is the host's name as wide text; read no further than it.
                    CopyWide(p.name, static_cast<const WCHAR*>(m->pvApplicationReplyData),
                             static_cast<int>(m->dwApplicationReplyDataSize / sizeof(WCHAR)));
                    break;
                }
            break;
        }
        case DPN_MSGID_INDICATE_CONNECT: {
            auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
            reply = net.local_name;
            m->pvReplyData = reply.data();
            m->dwReplyDataSize = static_cast<DWORD>(2 * (reply.size() + 1));
            break;
        }
        case DPN_MSGID_ENUM_HOSTS_RESPONSE:
            OnEnumResponse(*static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
            break;
        case DPN_MSGID_RECEIVE: {
            auto* m = static_cast<DPNMSG_RECEIVE*>(message);
            NetReceive(m->dpnidSender, m->pReceiveData, m->dwReceiveDataSize);
            break;
        }
        default:
            break;
    }
    return 0;
}

void RegisterNetModule() {
    RegisterLifecycleStep(LifecycleEvent::Teardown, lifecycle_place::teardown::kNetwork, "NetClose",
                          [] {
                              NetClose();
                              return true;
                          });
}

}  // namespace vemtrax
