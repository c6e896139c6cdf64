// Helpers of the peer-session service: settings, addresses and clocks.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/net/dplay8_internal.h"

namespace vemtrax::dplay8_detail {

namespace {
// Used by TimeoutMs when the environment gives no value, or one under 100 ms.
constexpr int kDefaultTimeoutMs = 5000;
}  // namespace

std::uint32_t NowMs() {
    // Steady-clock milliseconds cut to 32 bits, so the value wraps after about 49.7 days. Stamps
    // are compared by unsigned subtraction (now - then), which stays right across the wrap while
    // the gap is under that span.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    // Only the exact text "1" turns a flag on: "true", "yes" or "01" leave it off, as does an
    // unset variable.
    return v && std::strcmp(v, "1") == 0;
}

bool LoopbackOnly() {
    return EnvFlag("VEMTRAX_NET_LOOPBACK_ONLY");
}

// ENet keeps IPv4 addresses in network byte order.
bool IsLoopback(enet_uint32 host) {
    return (ntohl(host) >> 24) == 127;
}

std::string IpText(enet_uint32 host) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ParseIp(const std::string& text, enet_uint32* host) {
    in_addr a{};
    // On a failed parse *host is left untouched, which BindHost relies on to keep ENET_HOST_ANY
    // when a candidate is rejected.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    *host = a.s_addr;
    return true;
}

std::string WideToUtf8Host(const std::u16string& s) {
    std::string out;
    // Characters above 0x7F become '?', so a hostname with non-ASCII text yields a string that
    // ParseIp rejects.
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string AsciiToWide(const std::string& s) {
    // Widens each byte unchanged, which is right only for ASCII; IpText produces nothing else.
    return std::u16string(s.begin(), s.end());
}

GUID RandomGuid() {
    std::random_device rd;
    GUID g;
    std::uint32_t w[4] = {rd(), rd(), rd(), rd()};
    std::memcpy(&g, w, sizeof g);
    return g;
}

// The address to bind: the device address's "hostname", the setting, or every address.
enet_uint32 BindHost(IDirectPlay8Address* device) {
    enet_uint32 host = ENET_HOST_ANY;
    WCHAR name[64] = {};
    DWORD size = sizeof name, type = 0;
    if (device && device->GetComponentByName(DPNA_KEY_HOSTNAME, name, &size, &type) == DPN_OK &&
        type == DPNA_DATATYPE_STRING && ParseIp(WideToUtf8Host(name), &host))
        return host;
    // A setting that does not parse is skipped and falls through to the loopback check rather than
    // failing the bind.
    if (const char* env = std::getenv("VEMTRAX_NET_BIND_ADDRESS"); env && ParseIp(env, &host))
        return host;
    if (LoopbackOnly()) ParseIp("127.0.0.1", &host);
    return host;
}

bool AddressPort(IDirectPlay8Address* address, DWORD* port) {
    // The port component must be a 4-byte DWORD; a component of another type makes this return
    // false even when the lookup itself succeeded.
    DWORD size = 4, type = 0;
    return address && address->GetComponentByName(DPNA_KEY_PORT, port, &size, &type) == DPN_OK &&
           type == DPNA_DATATYPE_DWORD;
}

IDirectPlay8Address* MakeAddress(enet_uint32 host, enet_uint16 port) {
    IDirectPlay8Address* a = nullptr;
    CreateDirectPlay8Address(&a);
    a->SetSP(&CLSID_DP8SP_TCPIP);
    std::u16string name = AsciiToWide(IpText(host));
    a->AddComponent(DPNA_KEY_HOSTNAME, name.c_str(), static_cast<DWORD>((name.size() + 1) * 2),
                    DPNA_DATATYPE_STRING);
    DWORD p = port;
    a->AddComponent(DPNA_KEY_PORT, &p, 4, DPNA_DATATYPE_DWORD);
    return a;
}

int TimeoutMs() {
    const char* v = std::getenv("VEMTRAX_NET_TIMEOUT_MS");
    // atoi yields 0 for text that is not a number. Values under 100, zero and negatives included,
    // fall back, so "50" gives 5000 while "250" gives 250.
    int ms = v ? std::atoi(v) : 0;
    return ms >= 100 ? ms : kDefaultTimeoutMs;
}

}  // namespace vemtrax::dplay8_detail
