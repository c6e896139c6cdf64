// The session stand-in's own contracts: address components and peer information with their
// two-step size protocol, the code page conversions, and loopback-only mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/dplay8.h"

namespace vemtrax {
namespace {

TEST(Dplay8Address, ComponentsAnswerTheirSizeFirst) {
    IDirectPlay8Address* a = nullptr;
    ASSERT_EQ(CreateDirectPlay8Address(&a), DPN_OK);
    DWORD port = 2701;
    EXPECT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD), DPN_OK);
    EXPECT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, 3, DPNA_DATATYPE_DWORD), DPNERR_INVALIDPARAM);
    // A string without its terminator gets one.
    EXPECT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, u"abc", 6, DPNA_DATATYPE_STRING), DPN_OK);
    DWORD size = 0, type = 0;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type),
              DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, DPNA_DATATYPE_STRING);
    WCHAR text[4];
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_HOSTNAME, text, &size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(text), u"abc");
    DWORD got = 0;
    size = 4;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_PORT, &got, &size, &type), DPN_OK);
    EXPECT_EQ(got, 2701u);
    EXPECT_EQ(a->GetComponentByName(u"missing", &got, &size, &type), DPNERR_DOESNOTEXIST);
    a->Release();
}

TEST(Dplay8Text, AnsiCodePageBothWays) {
    WCHAR wide[8];
    EXPECT_EQ(AnsiToWide("a\xE9\x80", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u20AC");
    char back[8];
    EXPECT_EQ(WideToAnsi(wide, -1, back, 8), 3);
    EXPECT_STREQ(back, "a\xE9\x80");
    // Cut to the buffer, always terminated; characters outside the code page become '?'.
    EXPECT_EQ(WideToAnsi(u"\u4E2Dxyz", -1, back, 3), 2);
    EXPECT_STREQ(back, "?x");
}

std::atomic<HRESULT> g_connect_result{1};

HRESULT Recorder(void*, DWORD type, void* message) {
    if (type == DPN_MSGID_CONNECT_COMPLETE)
        g_connect_result = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
    return DPN_OK;
}

TEST(Dplay8Peer, PeerInformationOfTheLocalHost) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.23.1", 1);
    IDirectPlay8Peer* peer = nullptr;
    ASSERT_EQ(CreateDirectPlay8Peer(&peer), DPN_OK);
    ASSERT_EQ(peer->Initialize(nullptr, &Recorder, 0), DPN_OK);
    std::u16string name = u"Host";
    DPN_PLAYER_INFO info{};
    info.dwSize = kPlayerInfoSize;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = name.data();
    ASSERT_EQ(peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC), DPN_OK);
    IDirectPlay8Address* device = nullptr;
    CreateDirectPlay8Address(&device);
    DWORD port = 27123;
    device->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    desc.dwFlags = DPNSESSION_MIGRATE_HOST;
    ASSERT_EQ(peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), DPN_OK);
    DWORD size = 0;
    ASSERT_EQ(peer->GetPeerInfo(1, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    std::vector<std::uint64_t> buffer((size + 7) / 8);
    auto* record = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    record->dwSize = kPlayerInfoSize;
    ASSERT_EQ(peer->GetPeerInfo(1, record, &size, 0), DPN_OK);
    EXPECT_EQ(std::u16string(record->pwszName), u"Host");
    EXPECT_EQ(record->dwPlayerFlags, DPNPLAYER_LOCAL | DPNPLAYER_HOST);
    IDirectPlay8Address* address = nullptr;
    EXPECT_EQ(peer->GetPeerAddress(1, &address, 0), DPNERR_PLAYERISLOCAL);
    DWORD count = 0;
    EXPECT_EQ(peer->GetLocalHostAddresses(nullptr, &count, 0), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(peer->GetLocalHostAddresses(&address, &count, 0), DPN_OK);
    WCHAR host[32];
    DWORD host_size = sizeof host, type = 0;
    ASSERT_EQ(address->GetComponentByName(DPNA_KEY_HOSTNAME, host, &host_size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(host), u"127.0.23.1");
    address->Release();
    EXPECT_EQ(peer->GetPeerInfo(77, nullptr, &size, 0), DPNERR_INVALIDPLAYER);
    device->Release();
    peer->Close(0);
    peer->Release();
}

TEST(Dplay8Peer, LoopbackOnlyModeRefusesOtherAddresses) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.24.1", 1);
    IDirectPlay8Peer* peer = nullptr;
    CreateDirectPlay8Peer(&peer);
    peer->Initialize(nullptr, &Recorder, 0);
    IDirectPlay8Address* host = nullptr;
    CreateDirectPlay8Address(&host);
    DWORD port = 27124;
    host->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    std::u16string elsewhere = u"192.0.2.1";  // a documentation address: never reached
    host->AddComponent(DPNA_KEY_HOSTNAME, elsewhere.c_str(), 20, DPNA_DATATYPE_STRING);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = kApplicationDescSize;
    g_connect_result = 1;
    EXPECT_FALSE(FAILED(peer->Connect(&desc, host, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                      nullptr, nullptr, 0)));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_connect_result == 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_connect_result.load(), DPNERR_INVALIDHOSTADDRESS);
    // A search given only outside addresses asks nobody.
    setenv("VEMTRAX_NET_ENUM_ADDRESSES", "192.0.2.1,198.51.100.7", 1);
    IDirectPlay8Address* search = nullptr;
    CreateDirectPlay8Address(&search);
    search->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    EXPECT_EQ(peer->EnumHosts(&desc, search, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr,
                              DPNENUMHOSTS_SYNC),
              DPN_OK);
    setenv("VEMTRAX_NET_ENUM_ADDRESSES", "127.0.0.1", 1);
    search->Release();
    host->Release();
    peer->Close(0);
    peer->Release();
}

}  // namespace
}  // namespace vemtrax
