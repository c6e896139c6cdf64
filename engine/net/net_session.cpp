// The peer session: starting networking, hosting, joining, searching and the per-frame timers,
// and the session functions of net.h, which forward to the one network state.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/net/net_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"

namespace vemtrax {

namespace {

// The engine's application: only programs with this identifier find and join each other.
constexpr GUID kAppGuid = {
    0xA5BA003D, 0xE085, 0x41C8, {0xBE, 0x03, 0xD1, 0x0E, 0x37, 0xAA, 0x31, 0xB4}};

std::u16string ToWide(const DXString& s) {
    std::u16string wide(static_cast<std::size_t>(s.Length()) + 1, u'\0');
    int n = AnsiToWide(s.CStr(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    return wide;
}

const char* Reason(HRESULT result) {
    switch (result) {
        case DPNERR_INVALIDDEVICEADDRESS:
            return "the local address cannot be bound (the port is in use or out of range)";
        case DPNERR_INVALIDHOSTADDRESS:
            return "the host address is not valid";
        case DPNERR_ALREADYCONNECTED:
            return "a session is already open";
        case DPNERR_UNINITIALIZED:
            return "the session object is not initialized";
        case DPNERR_ALREADYINITIALIZED:
            return "the session object was initialized before";
        case DPNERR_NOCONNECTION:
            return "no connection";
        case DPNERR_HOSTREJECTEDCONNECTION:
            return "the host refused the connection";
        case DPNERR_SESSIONFULL:
            return "the session is full";
        case DPNERR_INVALIDAPPLICATION:
            return "the host runs another application";
        case DPNERR_INVALIDPARAM:
            return "an argument was refused";
        case DPNERR_OUTOFMEMORY:
            return "out of memory";
        default:
            return "the session reported an error";
    }
}

// A TCP/IP address, or null (logged) when none could be made.
ComPtr<IDirectPlay8Address> NewAddress(const char* caller) {
    ComPtr<IDirectPlay8Address> address;
    HRESULT hr = CreateDirectPlay8Address(address.GetAddressOf());
    if (SUCCEEDED(hr) && address) hr = address->SetSP(&CLSID_DP8SP_TCPIP);
    if (FAILED(hr) || !address) {
        NetLogFailure(caller, "creating an address", FAILED(hr) ? hr : DPNERR_OUTOFMEMORY);
        return {};
    }
    return address;
}

// The port component every address of the engine carries.
HRESULT AddPort(IDirectPlay8Address* address, DWORD port) {
    return address->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
}

DPN_APPLICATION_DESC AppDesc() {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    desc.guidApplication = kAppGuid;
    return desc;
}

}  // namespace

void NetLogFailure(const char* caller, const char* call, HRESULT result) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: %s failed: %s (0x%08X)", caller, call, Reason(result),
                  static_cast<unsigned>(result));
    DebugLog(line);
}

NetState& Net() {
    static NetState state;
    return state;
}

NetPlayer* NetState::Slot(int n) {
    if (n < 0 || n >= kNetMaxPlayers) return nullptr;
    return &players[n];
}

NetPlayer* NetState::SlotOf(DPNID id) {
    for (NetPlayer& p : players)
        if (p.in_use && p.player_id == id) return &p;
    return nullptr;
}

// Creates the session object and the device address and installs the handler; on a failure
// (logged) nothing is kept and networking stays stopped.
bool NetState::Start() {
    HRESULT hr = CreateDirectPlay8Peer(peer.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !peer) {
        NetLogFailure("NetInit", "creating the session object", FAILED(hr) ? hr : DPNERR_GENERIC);
        peer.Reset();
        return false;
    }
    device_address = NewAddress("NetInit");
    hr = device_address ? peer->Initialize(nullptr, &NetMessageHandler, 0) : DPNERR_OUTOFMEMORY;
    if (FAILED(hr)) {
        if (device_address) NetLogFailure("NetInit", "Initialize", hr);
        Release();
        return false;
    }
    // A port chosen before networking started is kept; otherwise the engine's port.
    if (!port_set_before_start) port = kNetDefaultPort;
    ping_clock = 0.0f;
    ping_interval = 10.0f;
    // A new session starts with empty tables, so that no slot stays in use uncounted.
    found_host_count = 0;
    player_count = 0;
    for (NetPlayer& p : players) p = NetPlayer{};
    ClearOutgoing();
    inbox.Clear();
    inbox.SetPeer(peer.Get());
    started = 1;
    return true;
}

// Closes and releases the session object; its threads have ended when Close returns, so the
// inbox's copy of it can go and what it still held is dropped.
void NetState::Release() {
    ClearOutgoing();
    if (peer) peer->Close(0);
    inbox.SetPeer(nullptr);
    inbox.Clear();
    device_address.Reset();
    peer.Reset();
    port_set_before_start = false;
    started = 0;
}

// Stores the local name (also the inbox's copy, the reply to connecting players) and sends it
// as this player's information.
bool NetState::SetLocalName(const char* caller, const DXString& name) {
    std::u16string wide = ToWide(name);
    inbox.SetLocalName(wide);
    DPN_PLAYER_INFO info{};
    info.dwSize = kPlayerInfoSize;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = wide.data();
    HRESULT hr = peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
    if (FAILED(hr)) NetLogFailure(caller, "SetPeerInfo", hr);
    return SUCCEEDED(hr);
}

BYTE NetState::Host(const DXString& player_name, const DXString& session_name, int max_players) {
    // A session that could not be hosted answers 0 (and is logged), not the 1 of a success:
    // a game that checks the result must not wait for players that can never come.
    if (!started && !Start()) return 0;
    SetLocalName("NetHost", player_name);
    std::u16string session = ToWide(session_name);
    HRESULT hr = AddPort(device_address.Get(), port);
    if (SUCCEEDED(hr)) {
        DPN_APPLICATION_DESC desc = AppDesc();
        desc.dwFlags = DPNSESSION_MIGRATE_HOST;
        desc.dwMaxPlayers = static_cast<DWORD>(std::max(max_players, 0));
        desc.pwszSessionName = session.data();
        hr = peer->Host(&desc, device_address.GetAddressOf(), 1, nullptr, nullptr, nullptr, 0);
    }
    if (FAILED(hr)) NetLogFailure("NetHost", "Host", hr);
    return FAILED(hr) ? 0 : 1;
}

BYTE NetState::Join(const DXString& player_name, const DXString& host_name) {
    if (!started && !Start()) return 0;
    SetLocalName("NetJoin", player_name);
    std::u16string host = ToWide(host_name);
    ComPtr<IDirectPlay8Address> address = NewAddress("NetJoin");
    if (!address) return 0;
    HRESULT hr = AddPort(address.Get(), port);
    if (SUCCEEDED(hr))
        hr = address->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(),
                                   static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                                   DPNA_DATATYPE_STRING);
    if (SUCCEEDED(hr)) {
        DPN_APPLICATION_DESC desc = AppDesc();
        hr = peer->Connect(&desc, address.Get(), device_address.Get(), nullptr, nullptr, nullptr, 0,
                           nullptr, nullptr, nullptr, 0);
    }
    if (FAILED(hr)) NetLogFailure("NetJoin", "Connect", hr);
    return FAILED(hr) ? 0 : 1;
}

int NetState::FindHosts() {
    if (!started && !Start()) return 0;
    found_host_count = 0;
    // No host name: the search covers the local network (or the configured addresses).
    const ComPtr<IDirectPlay8Address> host = NewAddress("NetFindHosts");
    const ComPtr<IDirectPlay8Address> device =
        host ? NewAddress("NetFindHosts") : ComPtr<IDirectPlay8Address>();
    if (host && device) {
        HRESULT hr = AddPort(host.Get(), port);
        DPN_APPLICATION_DESC desc = AppDesc();
        if (SUCCEEDED(hr))
            hr = peer->EnumHosts(&desc, host.Get(), device.Get(), nullptr, 0, 0, 0, 0, nullptr,
                                 nullptr, DPNENUMHOSTS_SYNC);
        if (FAILED(hr)) NetLogFailure("NetFindHosts", "EnumHosts", hr);
    }
    // The responses came to the handler during the search.
    ApplyInbox();
    return found_host_count;
}

float NetSendIntervalForLatency(float x, float interval) {
    if (x <= 1.0f) interval = 1.0f;
    if (x <= 0.66f) interval = 0.66f;
    if (x <= 0.33f) interval = 0.33f;
    if (x <= 0.1f) interval = 0.1f;
    if (x <= 0.05f) interval = 0.05f;
    return interval;
}

void NetState::Update() {
    if (!started) return;
    ApplyInbox();
    float dt = ElapsedTime();
    // Every ping interval, a ping to each player measures its round trip.
    ping_clock += dt;
    if (ping_clock > ping_interval) {
        for (int n = 0; n < kNetMaxPlayers; ++n)
            if (players[n].in_use) SendPing(n);
        ping_clock = 0;
    }
    for (int n = 0; n < kNetMaxPlayers; ++n) {
        NetPlayer& p = players[n];
        if (!p.in_use) continue;
        p.send_timer += dt;
        p.text_timer += dt;
        // Only a single frame of more than 20 seconds gets here: the send timer restarts at
        // every send.
        if (p.send_timer > 20.0f) peer->DestroyPeer(p.player_id, nullptr, 0, 0);
        if (p.text_timer > p.text_lifetime) {
            p.text_timer = 0;
            p.received_texts.clear();
        }
        if (p.send_timer > p.send_interval) {
            SendMessage(n);
            p.send_timer = 0;
        }
    }
    // Sent or not, this frame's message is done.
    ClearOutgoing();
}

void NetState::Close() {
    if (!started) return;
    peer->Close(0);
    Release();
}

void NetState::SetPort(DWORD value) {
    port = value;
    if (!started) port_set_before_start = true;
}

BYTE NetHost(const DXString& player_name, const DXString& session_name, int max_players) {
    return Net().Host(player_name, session_name, max_players);
}
BYTE NetJoin(const DXString& player_name, const DXString& host_name) {
    return Net().Join(player_name, host_name);
}
int NetFindHosts() {
    return Net().FindHosts();
}
void NetUpdate() {
    Net().Update();
}
void NetClose() {
    Net().Close();
}

void NetSetPort(DWORD port) {
    Net().SetPort(port);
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
    return Net().player_count;
}

DXString NetGetPlayerName(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    return p ? DXString(p->name) : DXString();
}

DXString NetGetPlayerHostName(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    return p ? DXString(p->host_name) : DXString();
}

DXString NetGetFoundHostName(int k) {
    NetState& net = Net();
    if (k < 0 || k >= net.found_host_count) return DXString();
    return DXString(net.found_hosts[k].host_name);
}

}  // namespace vemtrax
