// The peer-to-peer session service in the vocabulary of DirectPlay 8 with its TCP/IP service
// provider, on ENet over UDP: peer and address objects, hosting, enumeration, connecting, a full
// mesh of players, host migration, sends and round-trip times. The wire format is our own.
//
// Settings (environment variables, read when a peer starts a session or searches):
//   VEMTRAX_NET_BIND_ADDRESS   local IPv4 address to bind (default: every address; 127.0.0.1
//                              in loopback-only mode)
//   VEMTRAX_NET_ENUM_ADDRESSES comma-separated addresses that a search asks instead of
//                              broadcasting on the session port
//   VEMTRAX_NET_LOOPBACK_ONLY  "1": never send to an address outside 127.0.0.0/8 (a search
//                              without an address list asks 127.0.0.1 instead of broadcasting)
//   VEMTRAX_NET_TIMEOUT_MS     how long a peer nothing is heard from is kept before it counts as
//                              gone (5000; at least 100)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_types.h"

namespace vemtrax {

using WCHAR = char16_t;  // DirectPlay's strings are UTF-16
using DPNID = DWORD;
using DPNHANDLE = DWORD;

// Results.
constexpr HRESULT DPN_OK = 0;
constexpr HRESULT DPNSUCCESS_PENDING = 0x0015800E;
constexpr HRESULT DPNERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x80158100u);
constexpr HRESULT DPNERR_CONNECTING = static_cast<HRESULT>(0x80158150u);
constexpr HRESULT DPNERR_PLAYERISLOCAL = static_cast<HRESULT>(0x80158420u);
constexpr HRESULT DPNERR_GENERIC = E_FAIL;
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_UNINITIALIZED = static_cast<HRESULT>(0x80158600u);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x80158610u);
constexpr HRESULT DPNERR_ALREADYCONNECTED = static_cast<HRESULT>(0x80158620u);
constexpr HRESULT DPNERR_INVALIDPLAYER = static_cast<HRESULT>(0x80158630u);
constexpr HRESULT DPNERR_DOESNOTEXIST = static_cast<HRESULT>(0x80158640u);
constexpr HRESULT DPNERR_NOTHOST = static_cast<HRESULT>(0x80158650u);
constexpr HRESULT DPNERR_NOCONNECTION = static_cast<HRESULT>(0x80158660u);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = static_cast<HRESULT>(0x80158670u);
constexpr HRESULT DPNERR_SESSIONFULL = static_cast<HRESULT>(0x80158680u);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = static_cast<HRESULT>(0x80158690u);
constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = static_cast<HRESULT>(0x801586A0u);
constexpr HRESULT DPNERR_ADDRESSING = static_cast<HRESULT>(0x801586B0u);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = static_cast<HRESULT>(0x801586C0u);

// Message types passed to the handler.
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = 0xFFFF0007;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000B;
constexpr DWORD DPN_MSGID_HOST_MIGRATE = 0xFFFF000D;
constexpr DWORD DPN_MSGID_INDICATE_CONNECT = 0xFFFF000E;
constexpr DWORD DPN_MSGID_PEER_INFO = 0xFFFF0010;
constexpr DWORD DPN_MSGID_RECEIVE = 0xFFFF0011;

// Flags.
constexpr DWORD DPNINFO_NAME = 0x1;
constexpr DWORD DPNPLAYER_LOCAL = 0x2;
constexpr DWORD DPNPLAYER_HOST = 0x4;
constexpr DWORD DPNSESSION_MIGRATE_HOST = 0x4;
constexpr DWORD DPNSETPEERINFO_SYNC = 0x80000000;
constexpr DWORD DPNENUMHOSTS_SYNC = 0x80000000;
constexpr DWORD DPNSEND_NOCOMPLETE = 0x2;
constexpr DWORD DPNSEND_GUARANTEED = 0x8;
constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x80;
constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 1;
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2;
constexpr DWORD DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER = 4;

// Address components.
constexpr DWORD DPNA_DATATYPE_STRING = 1;
constexpr DWORD DPNA_DATATYPE_DWORD = 2;
inline constexpr const WCHAR* DPNA_KEY_PORT = u"port";
inline constexpr const WCHAR* DPNA_KEY_HOSTNAME = u"hostname";
extern const GUID CLSID_DP8SP_TCPIP;

// Record sizes the engine passes (the records themselves are laid out for this platform).
constexpr DWORD kPlayerInfoSize = 24;
constexpr DWORD kApplicationDescSize = 72;
constexpr DWORD kConnectionInfoSize = 92;

struct DPN_PLAYER_INFO {
    DWORD dwSize;
    DWORD dwInfoFlags;
    WCHAR* pwszName;
    void* pvData;
    DWORD dwDataSize;
    DWORD dwPlayerFlags;
};

struct DPN_APPLICATION_DESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;  // 0: no limit
    DWORD dwCurrentPlayers;
    WCHAR* pwszSessionName;
    WCHAR* pwszPassword;
    void* pvReservedData;
    DWORD dwReservedDataSize;
    void* pvApplicationReservedData;
    DWORD dwApplicationReservedDataSize;
};

struct DPN_CONNECTION_INFO {
    DWORD dwSize;
    DWORD dwRoundTripLatencyMS;
    DWORD dwThroughputBPS;
    DWORD dwPeakThroughputBPS;
    DWORD dwBytesSentGuaranteed;
    DWORD dwPacketsSentGuaranteed;
    DWORD dwBytesSentNonGuaranteed;
    DWORD dwPacketsSentNonGuaranteed;
    DWORD dwBytesRetried;
    DWORD dwPacketsRetried;
    DWORD dwBytesDropped;
    DWORD dwPacketsDropped;
    DWORD dwMessagesTransmittedHighPriority;
    DWORD dwMessagesTimedOutHighPriority;
    DWORD dwMessagesTransmittedNormalPriority;
    DWORD dwMessagesTimedOutNormalPriority;
    DWORD dwMessagesTransmittedLowPriority;
    DWORD dwMessagesTimedOutLowPriority;
    DWORD dwBytesReceivedGuaranteed;
    DWORD dwPacketsReceivedGuaranteed;
    DWORD dwBytesReceivedNonGuaranteed;
    DWORD dwPacketsReceivedNonGuaranteed;
    DWORD dwMessagesReceived;
};
static_assert(sizeof(DPN_CONNECTION_INFO) == kConnectionInfoSize);

struct DPN_BUFFER_DESC {
    DWORD dwBufferSize;
    BYTE* pBufferData;
};

class IDirectPlay8Address;

struct DPNMSG_CREATE_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    void* pvPlayerContext;
};

struct DPNMSG_DESTROY_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    void* pvPlayerContext;
    DWORD dwReason;
};

struct DPNMSG_HOST_MIGRATE {
    DWORD dwSize;
    DPNID dpnidNewHost;
    void* pvPlayerContext;
};

struct DPNMSG_PEER_INFO {
    DWORD dwSize;
    DPNID dpnidPeer;
    void* pvPlayerContext;
};

struct DPNMSG_CONNECT_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    void* pvUserContext;
    HRESULT hResultCode;
    void* pvApplicationReplyData;
    DWORD dwApplicationReplyDataSize;
    DPNID dpnidLocal;
};

// The handler accepts a connection by returning DPN_OK and may set reply data, which is copied
// when the handler returns.
struct DPNMSG_INDICATE_CONNECT {
    DWORD dwSize;
    void* pvUserConnectData;
    DWORD dwUserConnectDataSize;
    void* pvReplyData;
    DWORD dwReplyDataSize;
    void* pvReplyContext;
    void* pvPlayerContext;
    IDirectPlay8Address* pAddressPlayer;
    IDirectPlay8Address* pAddressDevice;
};

struct DPNMSG_ENUM_HOSTS_RESPONSE {
    DWORD dwSize;
    IDirectPlay8Address* pAddressSender;
    IDirectPlay8Address* pAddressDevice;
    const DPN_APPLICATION_DESC* pApplicationDescription;
    void* pvResponseData;
    DWORD dwResponseDataSize;
    void* pvUserContext;
    DWORD dwRoundTripLatencyMS;
};

struct DPNMSG_RECEIVE {
    DWORD dwSize;
    DPNID dpnidSender;
    void* pvPlayerContext;
    BYTE* pReceiveData;
    DWORD dwReceiveDataSize;
    DPNHANDLE hBufferHandle;
};

using PFNDPNMESSAGEHANDLER = HRESULT (*)(void* context, DWORD message_type, void* message);

// An address: a service provider and named components.
class IDirectPlay8Address {
  public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT SetSP(const GUID* service_provider) = 0;
    virtual HRESULT GetSP(GUID* service_provider) = 0;
    virtual HRESULT AddComponent(const WCHAR* name, const void* data, DWORD data_size,
                                 DWORD data_type) = 0;
    // Two-step: with too small a buffer (or none) answers DPNERR_BUFFERTOOSMALL and the size.
    virtual HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* buffer_size,
                                       DWORD* data_type) = 0;
    virtual HRESULT Duplicate(IDirectPlay8Address** out) = 0;

  protected:
    virtual ~IDirectPlay8Address() = default;
};

class IDirectPlay8Peer {
  public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    virtual HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void* async_context,
                                DPNHANDLE* async_handle, DWORD flags) = 0;
    // Two-step: with too small a size answers DPNERR_BUFFERTOOSMALL and the size needed; the
    // name is stored in the buffer after the record.
    virtual HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) = 0;
    virtual HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** device_info,
                         DWORD device_count, void* security, void* credentials,
                         void* player_context, DWORD flags) = 0;
    virtual HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                            IDirectPlay8Address* device_info, void* security, void* credentials,
                            const void* user_connect_data, DWORD user_connect_data_size,
                            void* player_context, void* async_context, DPNHANDLE* async_handle,
                            DWORD flags) = 0;
    // Synchronous only: the responses reach the handler while the call waits.
    virtual HRESULT EnumHosts(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                              IDirectPlay8Address* device_info, const void* user_data,
                              DWORD user_data_size, DWORD enum_count, DWORD retry_interval_ms,
                              DWORD time_out_ms, void* user_context, DPNHANDLE* async_handle,
                              DWORD flags) = 0;
    // A guaranteed send is refused with DPNERR_OUTOFMEMORY while the player has 4 MiB of
    // guaranteed data waiting (queued or not yet acknowledged); other sends are never held back.
    virtual HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC* buffers, DWORD buffer_count,
                           DWORD time_out_ms, void* async_context, DPNHANDLE* async_handle,
                           DWORD flags) = 0;
    virtual HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags) = 0;
    virtual HRESULT GetPeerAddress(DPNID player, IDirectPlay8Address** address, DWORD flags) = 0;
    virtual HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count,
                                          DWORD flags) = 0;
    virtual HRESULT DestroyPeer(DPNID player, const void* data, DWORD data_size, DWORD flags) = 0;
    virtual HRESULT Close(DWORD flags) = 0;

  protected:
    virtual ~IDirectPlay8Peer() = default;
};

// The object factories (the in-process servers).
HRESULT CreateDirectPlay8Peer(IDirectPlay8Peer** out);
HRESULT CreateDirectPlay8Address(IDirectPlay8Address** out);

// Test hook: every packet this process sends to a peer waits this long first, so that measured
// round trips grow by it. 0 turns it off.
void SetNetPacketDelayForTesting(std::uint32_t milliseconds);

// The engine's text conversions with the ANSI code page (Windows-1252): ANSI to UTF-16 and back.
// Both stop at a NUL or after the given length (-1: up to the NUL) and write a terminator; they
// return the characters written without it. Unmappable characters become '?'.
int AnsiToWide(const char* text, int length, WCHAR* out, int out_capacity);
int WideToAnsi(const WCHAR* text, int length, char* out, int out_capacity);

}  // namespace vemtrax
