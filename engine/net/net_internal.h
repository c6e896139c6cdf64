// The network state shared by the session and the message code, and what tests may look at.
// Internal to the engine.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/net.h"
#include "engine/net/net_parse.h"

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
    std::unique_ptr<BYTE[]> handed_out_data;  // NetGetData's copy, owned by the game thread
};

struct FoundHost {
    char host_name[16] = {};
    char session_name[30] = {};
    GUID instance{};
};

struct OutgoingMessage {
    std::vector<BYTE> bytes;  // none while empty
    DWORD count = 0;
    DWORD payload = 0;
    DWORD total = 0;
};

struct NetState {
    BYTE started = 0;
    IDirectPlay8Peer* peer = nullptr;
    IDirectPlay8Address* device_address = nullptr;
    DWORD port = kNetDefaultPort;
    bool port_set_before_start = false;
    float ping_clock = 0.0f;
    float ping_interval = 10.0f;
    std::u16string local_name;
    int player_count = 0;
    NetPlayer players[kNetMaxPlayers];
    int found_host_count = 0;
    FoundHost found_hosts[kNetMaxFoundHosts];
    OutgoingMessage outgoing;
};

// The state and the one lock over the tables, counts and received data.
NetState& Net();
std::mutex& NetLock();

// Slot lookups; the lock must be held.
NetPlayer* NetSlot(int n);
NetPlayer* NetSlotOf(DPNID id);

// Applies a received message to the sender's slot (lock held).
void NetReceive(DPNID sender, const BYTE* bytes, std::size_t size);
// The send interval for a round trip of x seconds; above one second the current one stays.
float NetSendIntervalForLatency(float x, float current);
// The sends of NetUpdate, with the lock already held.
void NetSendPingLocked(int n);
void NetSendMessageLocked(int n);
// Empties the outgoing message.
void NetClearOutgoing();

// For tests: a slot's send interval and host flag (lock taken inside).
float NetGetPlayerSendInterval(int n);
bool NetGetPlayerIsHost(int n);

}  // namespace vemtrax
