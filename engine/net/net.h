/// \file
/// Networking: a peer-to-peer session of up to 10 remote players, and the engine's message format.
/// This is the one header of engine/net that games include.
#pragma once

/// \defgroup net Networking
/// A peer-to-peer session of up to 10 remote players, and the engine's message format
/// (engine/net/net.h).
///
/// Networking starts with the first NetHost, NetJoin or NetFindHosts (a failure to start is
/// logged in debug.log and answered with 0). Call NetUpdate once per frame, after adding the
/// frame's texts, vectors, matrices and data to the outgoing message. Remote players sit in
/// slots 0 to 9; a slot that holds no player answers "", 0, zeros or null. What arrives is
/// handed over on the game thread by NetUpdate, so it shows from the next NetUpdate on.

#include <cstdint>

#include "engine/core/dxstring.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/net/dplay8.h"

namespace vemtrax {

/// \addtogroup net
/// @{

/// Remote players a session holds: slots 0 to 9.
constexpr int kNetMaxPlayers = 10;
/// Sessions NetFindHosts keeps; further answers are ignored.
constexpr int kNetMaxFoundHosts = 20;
/// The UDP port sessions use unless NetSetPort chose another.
constexpr DWORD kNetDefaultPort = 2701;

// Session.

/// Hosts a session named session_name for up to max_players players (0 or less: no limit), as
/// player_name (up to 29 characters), on the port in force; when the host leaves, another player
/// takes over. 1 when the session is hosted; 0 when it could not be (the port is in use,
/// networking could not start), with the reason in debug.log.
BYTE NetHost(const DXString& player_name, const DXString& session_name, int max_players);
/// Joins the session hosted at host_name (an address or a name) on the port in force, as
/// player_name. The call does not wait: 1 when the connection is under way (the host and the
/// other players then appear in the slots; a refusal, a full session or no host there is written
/// to debug.log); 0 when it could not be started (a bad address, networking could not start),
/// with the reason in debug.log.
BYTE NetJoin(const DXString& player_name, const DXString& host_name);
/// Searches the local network (or the comma-separated addresses in VEMTRAX_NET_ENUM_ADDRESSES)
/// for sessions of this engine on the port in force, waiting for the answers (a few hundred
/// milliseconds). Returns how many were found, 0 to kNetMaxFoundHosts; 0 also when networking
/// could not start.
int NetFindHosts();
/// The frame's network work: takes in what arrived, pings every player each ping interval,
/// sends the outgoing message to each player whose send interval has passed (0.05 to 1 s,
/// following its latency; one frame longer than 20 s drops the players) and then empties the
/// message, sent or not. It reads ElapsedTime, so the stopwatch's elapsed-time mark moves with it.
/// Nothing before networking starts.
void NetUpdate();
/// Leaves the session and stops networking; the player tables are emptied when it starts again.
/// Harmless when not started. The engine's teardown calls it.
void NetClose();

/// The UDP port (1 to 65535) for hosting, joining and searching; kNetDefaultPort unless set. A
/// port set before networking starts is kept; one set later applies to the next host, join or
/// search.
void NetSetPort(DWORD port);
/// The port in force.
DWORD NetGetPort();
/// Seconds counted towards the next round of pings (0 at the start of networking).
void NetSetPingClock(float seconds);
/// Seconds counted towards the next round of pings.
float NetGetPingClock();
/// Seconds between rounds of pings, which measure each player's latency (10 at the start of
/// networking).
void NetSetPingInterval(float seconds);
/// Seconds between rounds of pings.
float NetGetPingInterval();

/// Remote players in the session, 0 to kNetMaxPlayers.
int NetGetPlayerCount();
/// The name of the player in slot n (0 to 9; up to 29 characters); "" for an empty slot or
/// another number.
DXString NetGetPlayerName(int n);
/// The address of the player in slot n (up to 15 characters); "" for an empty slot or another
/// number.
DXString NetGetPlayerHostName(int n);
/// The address of found host k, 0 to NetFindHosts() - 1, to pass to NetJoin; "" for another
/// number.
DXString NetGetFoundHostName(int k);

/// The handler the session calls on its own threads; returns 0 for every message. The engine
/// installs it; a game has no need to call it.
HRESULT NetMessageHandler(void* context, DWORD message_type, void* message);

// The outgoing message of this frame: sent to each player by NetUpdate (or NetSendMessage),
// emptied by NetUpdate. A message holds at most about 1 MB; an add beyond it is dropped with a
// line in debug.log.

/// Adds a text, cut to 255 characters.
void NetAddText(const DXString& text);
/// Adds a vector of three floats.
void NetAddVector(float x, float y, float z);
/// Adds a vector of three floats.
void NetAddVector(const D3DXVECTOR3& v);
/// Adds a 4 × 4 matrix.
void NetAddMatrix(const D3DXMATRIX& m);
/// Adds a block of count bytes (copied); a negative count, or a null pointer with a count above
/// 0, adds nothing. A message carries one block: the receiver keeps the last one.
void NetAddData(const void* data, int count);

// Direct sends to a slot (or every slot in use); an empty slot or another number sends nothing.

/// Sends a text (cut to 255 characters) to slot n at once, ahead of other traffic.
void NetSendText(int n, const DXString& text);
/// Sends a text to every player at once.
void NetSendTextToAll(const DXString& text);
/// Pings slot n at once; its answer measures the player's latency.
void NetSendPing(int n);
/// Sends the outgoing message as it stands to slot n at once.
void NetSendMessage(int n);

// What the latest message from slot n held; a new message replaces it all. Texts are also
// forgotten 10 s after the last ones arrived.

/// Texts of the latest message from slot n; 0 for an empty slot or another number.
int NetGetTextCount(int n);
/// Text k (0 to count - 1) of the latest message from slot n; "" when there is no such text.
DXString NetGetText(int n, int k);
/// Vectors of the latest message from slot n; 0 for an empty slot or another number.
int NetGetVectorCount(int n);
/// Vector k (0 to count - 1) of the latest message from slot n; three NaNs when there is no such
/// vector.
D3DXVECTOR3 NetGetVector(int n, int k);  // three NaNs when there is no such vector
/// Matrices of the latest message from slot n; 0 for an empty slot or another number.
int NetGetMatrixCount(int n);
/// Matrix k (0 to count - 1) of the latest message from slot n; zeros when there is no such
/// matrix.
D3DXMATRIX NetGetMatrix(int n, int k);  // zeros when there is no such matrix
/// The received data block, or null. The pointer is to a copy that stays valid until the next
/// NetGetData for the same slot or NetClose, however many messages arrive meanwhile.
const BYTE* NetGetData(int n);

/// Registers NetClose at teardown (RegisterEngineModules calls it).
void RegisterNetModule();

/// @}

}  // namespace vemtrax
