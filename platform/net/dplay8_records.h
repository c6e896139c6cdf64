// The peer's records of a session: its players, the events gathered for the message handler,
// packets held back by the test delay, and connections that have not yet said who they are.
// Internal to the network module.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/dplay8.h"

namespace vemtrax::dplay8_records {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Player {
    DPNID id = 0;
    std::u16string name;
    ENetPeer* peer = nullptr;
    enet_uint32 ip = 0;
    enet_uint16 port = 0;
    bool host = false;
    bool created = false;  // the handler was told
    std::uint32_t rtt_ms = 0;
    bool has_rtt = false;
};

// One thing for the handler, gathered under the lock and delivered after it.
struct Event {
    DWORD type = 0;
    DPNID id = 0;
    DWORD reason = 0;
    HRESULT result = DPN_OK;
    Bytes data;
    ENetPeer* peer = nullptr;  // indicate connect: the joiner's connection
    std::u16string name;
};

struct Delayed {
    Clock::time_point due;
    ENetPeer* peer;
    std::uint8_t channel;
    enet_uint32 flags;
    Bytes bytes;
};

// Incoming connections before they said who they are.
struct Pending {
    Clock::time_point since;
    bool hello = false;  // a hello arrived before the host announced the player
    DPNID id = 0;
    std::u16string name;
};

}  // namespace vemtrax::dplay8_records
