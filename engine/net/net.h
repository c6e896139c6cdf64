// Networking: a peer-to-peer session of up to 10 remote players, and the engine's message format.
// Networking starts with the first NetHost, NetJoin or NetFindHosts. Call NetUpdate once per
// frame, after adding the frame's texts, vectors, matrices and data to the outgoing message.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/net/dplay8.h"

namespace vemtrax {

constexpr int kNetMaxPlayers = 10;
constexpr int kNetMaxFoundHosts = 20;
constexpr DWORD kNetDefaultPort = 2701;

// Session.
// 1 when the session is hosted; 0 when it could not be (the port is in use, networking could
// not start), with the reason in debug.log.
BYTE NetHost(const DXString& player_name, const DXString& session_name, int max_players);
BYTE NetJoin(const DXString& player_name, const DXString& host_name);
int NetFindHosts();
void NetUpdate();
void NetClose();

void NetSetPort(DWORD port);
DWORD NetGetPort();
void NetSetPingClock(float seconds);
float NetGetPingClock();
void NetSetPingInterval(float seconds);
float NetGetPingInterval();

// Slots 0 to 9; other numbers give empty strings.
int NetGetPlayerCount();
DXString NetGetPlayerName(int n);
DXString NetGetPlayerHostName(int n);
// Found hosts 0 to count - 1.
DXString NetGetFoundHostName(int k);

// The handler the session calls on its own threads; returns 0 for every message.
HRESULT NetMessageHandler(void* context, DWORD message_type, void* message);

// The outgoing message of this frame.
void NetAddText(const DXString& text);
void NetAddVector(float x, float y, float z);
void NetAddVector(const D3DXVECTOR3& v);
void NetAddMatrix(const D3DXMATRIX& m);
void NetAddData(const void* data, int count);

// Direct sends to a slot (or every slot in use).
void NetSendText(int n, const DXString& text);
void NetSendTextToAll(const DXString& text);
void NetSendPing(int n);
void NetSendMessage(int n);

// What the latest message from slot n held.
int NetGetTextCount(int n);
DXString NetGetText(int n, int k);
int NetGetVectorCount(int n);
D3DXVECTOR3 NetGetVector(int n, int k);  // three NaNs when there is no such vector
int NetGetMatrixCount(int n);
D3DXMATRIX NetGetMatrix(int n, int k);  // zeros when there is no such matrix
// The received data block, or null. The pointer is to a copy that stays valid until the next
// NetGetData for the same slot or NetClose, however many messages arrive meanwhile.
const BYTE* NetGetData(int n);

// Registers NetClose at teardown.
void RegisterNetModule();

}  // namespace vemtrax
