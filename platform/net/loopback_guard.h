// The one decision of loopback-only mode: whether a packet may go to an address. Every place of
// the session service that sends somewhere (dials, search requests and answers, members named by
// a host) asks it, so that a test naming an outside address on purpose sends nothing there.
#pragma once

#include <arpa/inet.h>

#include <cstdint>

namespace vemtrax {

// ip: IPv4 in network byte order, as on the wire and in ENet. In loopback-only mode everything
// outside 127.0.0.0/8 is refused, the unspecified and the broadcast address included; otherwise
// nothing is.
inline bool NetDestinationRefused(std::uint32_t ip, bool loopback_only) {
    return loopback_only && (ntohl(ip) >> 24) != 127;
}

}  // namespace vemtrax
