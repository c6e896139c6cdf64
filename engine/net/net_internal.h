// The engine's network state, the inbox through which the message handler hands it what arrived,
// and what tests may look at. Internal to the engine.
//
// The handler runs on the session's threads and never touches the state: it converts each
// message and pushes it into the inbox. NetUpdate (and NetFindHosts after its search) applies the
// inbox on the game thread, which owns the state, so the getters need no lock and what arrived
// shows from the next NetUpdate on.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/net.h"
#include "engine/net/net_parse.h"
#include "platform/com_ptr.h"

namespace vemtrax {

struct NetPlayer {
    int in_use = 0;
    int host = 0;
    DPNID player_id = 0;
    char name[30] = {};
    char host_name[16] = {};
    float send_timer = 0;
    float send_interval = 0.33f;
    float text_timer = 0;
    float text_lifetime = 10.0f;
    std::vector<DXString> received_texts;
    std::vector<D3DXMATRIX> received_matrices;
    std::vector<D3DXVECTOR3> received_vectors;
    std::unique_ptr<BYTE[]> received_data;
    std::size_t received_data_size = 0;       // kept so the getter can hand out a copy
    std::unique_ptr<BYTE[]> handed_out_data;  // NetGetData's copy
    // Messages applied to the slot since the player entered it (several that arrived between
    // two updates count once, as only the latest is applied); tests read it.
    std::uint32_t messages_applied = 0;
};

struct FoundHost {
    char host_name[16] = {};
    char session_name[30] = {};
    GUID instance{};
};

struct OutgoingMessage {
    std::vector<BYTE> bytes;  // none while empty; the capacity stays from frame to frame
    DWORD count = 0;
    DWORD payload = 0;
    DWORD total = 0;
};

// One session message as the handler converted it.
struct NetEvent {
    enum class Kind : std::uint8_t {
        kPlayerJoined,   // id, host, name (remote non-host players only), host name
        kPlayerLeft,     // id
        kHostMigrated,   // id
        kPlayerRenamed,  // id, name
        kConnected,      // name: the host's, from the connection's reply
        kConnectFailed,  // result
        kHostFound,      // found
        kReceived,       // id, message, texts_arrived, latency
    };
    Kind kind = Kind::kReceived;
    DPNID id = 0;
    HRESULT result = 0;
    bool host = false;
    char name[30] = {};
    char host_name[16] = {};
    FoundHost found;
    ParsedNetMessage message;
    bool texts_arrived = false;  // also true when a message merged into this one had texts
    bool latency_measured = false;
    float latency = 0;  // seconds, the round trip when a ping came
};

// The hand-over between the handler's threads and the game thread, under one small lock. It
// also keeps what the handler needs without the state: the session object and a copy of the
// local name, the reply to a connecting player.
class NetInbox {
  public:
    // A message from a sender that still has one waiting replaces its contents instead of
    // queueing behind it (and a new name an older one), so a flood between two frames costs one
    // entry per sender.
    void Push(NetEvent event);
    std::vector<NetEvent> Take();
    void Clear();

    void SetPeer(IDirectPlay8Peer* peer);
    IDirectPlay8Peer* Peer();
    void SetLocalName(const std::u16string& name);
    std::u16string LocalName();

  private:
    std::mutex mutex_;
    std::vector<NetEvent> events_;
    IDirectPlay8Peer* peer_ = nullptr;
    std::u16string local_name_;
};

// The engine's network state and the operations of net.h on it; the functions there forward
// to the one instance, Net(). Game thread only, except the inbox.
class NetState {
  public:
    // Session (net_session.cpp).
    BYTE Host(const DXString& player_name, const DXString& session_name, int max_players);
    BYTE Join(const DXString& player_name, const DXString& host_name);
    int FindHosts();
    void Update();
    void Close();
    void SetPort(DWORD port);
    // Applies what the handler handed over, in arrival order.
    void ApplyInbox();

    // Messages (net_messages.cpp).
    void AddSubMessage(const std::vector<BYTE>& sub);
    void ClearOutgoing();
    void SendPing(int n);
    void SendMessage(int n);
    void SendText(int n, const DXString& text);
    void SendTextToAll(const DXString& text);
    // What a received message leaves in the sender's slot.
    void Receive(NetEvent& event);
    const BYTE* Data(int n);

    // Slot 0 to 9, or the slot in use of a player; null when there is none.
    NetPlayer* Slot(int n);
    NetPlayer* SlotOf(DPNID id);

    BYTE started = 0;
    ComPtr<IDirectPlay8Peer> peer;
    ComPtr<IDirectPlay8Address> device_address;
    DWORD port = kNetDefaultPort;
    bool port_set_before_start = false;
    float ping_clock = 0.0f;
    float ping_interval = 10.0f;
    int player_count = 0;
    NetPlayer players[kNetMaxPlayers];
    int found_host_count = 0;
    FoundHost found_hosts[kNetMaxFoundHosts];
    OutgoingMessage outgoing;
    NetInbox inbox;

  private:
    bool Start();
    void Release();
    bool SetLocalName(const char* caller, const DXString& name);
    void Apply(NetEvent& event);
    void SendToSlot(int n, std::vector<BYTE>& bytes, DWORD flags);
};

NetState& Net();

// The send interval for a round trip of x seconds; above one second the current one stays.
float NetSendIntervalForLatency(float x, float current);

// The line debug.log gets for a failed session call: "<caller>: <call> failed: <reason>".
void NetLogFailure(const char* caller, const char* call, HRESULT result);

}  // namespace vemtrax
