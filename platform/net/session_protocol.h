// The session protocol of the peer stand-in: joining, the full mesh and host migration, as a
// state machine over bytes. It owns no socket, thread or clock: each handler takes what arrived
// (and the time) and returns what to do about it, in order: packets to send, connections to open
// or close, and events for the application's message handler. The ENet transport drives it in a
// peer; tests and the fuzz target drive it by hand.
//
// The session is a full mesh. The host accepts a joiner, tells it every member and tells every
// member about it; the joiner then connects to each member and says hello. Ids grow in join
// order, so when the host leaves every peer picks the lowest id of the members it knows of,
// met or still being met, and they all pick the same one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/dplay8.h"
#include "platform/net/dplay8_wire.h"

namespace vemtrax::session {

using Bytes = std::vector<std::uint8_t>;

// A connection, numbered by the protocol (NewLink); 0 is none.
using Link = std::uint32_t;
constexpr Link kNoLink = 0;

// An IPv4 address (network byte order, as on the wire) and port.
struct Endpoint {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
};

// One message for the application's handler.
struct Event {
    DWORD type = 0;
    DPNID id = 0;
    DWORD reason = 0;
    HRESULT result = DPN_OK;
    Bytes data;
    Link link = kNoLink;  // indicate connect: the joiner's connection
    Endpoint from;        // indicate connect: the joiner's address
    std::u16string name;  // indicate connect: the joiner's name
};

// One step for the transport.
struct Op {
    enum Kind : std::uint8_t {
        kSend,     // a packet, through the transport's test delay
        kSendNow,  // a packet ahead of the delay, since a hang-up follows
        kDial,     // open a connection to `to` under the new link
        kHangUp,   // close once what is queued went out; the transport reports the link down
        kCut,      // close at once; the protocol already forgot the link
    };
    Kind kind = kSend;
    Link link = kNoLink;
    std::uint8_t channel = 0;
    bool reliable = false;
    Bytes bytes;
    Endpoint to;
};

struct Actions {
    std::vector<Op> ops;
    std::vector<Event> events;
};

struct Config {
    bool loopback_only = false;       // members outside 127.0.0.0/8 are not dialled
    std::uint32_t timeout_ms = 5000;  // an introduction that takes longer is dropped
    std::uint32_t probe_interval_ms = 500;
};

// A player of the session other than the local one.
struct Member {
    enum State : std::uint8_t {
        kAnnounced,  // the host told us; the joiner will connect and say hello
        kDialling,   // we connect to it and say hello (we are the joiner)
        kMet,        // introduced both ways; the application was told (create player)
    };
    DPNID id = 0;
    State state = kAnnounced;
    std::u16string name;
    Link link = kNoLink;
    Endpoint at;
    bool host = false;
    std::uint32_t rtt_ms = 0;
    bool has_rtt = false;
};

// The host's description of its session, for a search answer.
struct SearchAnswer {
    bool ours = false;  // the datagram was a search request (answered or not)
    Bytes reply;        // empty: not answered
};

class Protocol {
  public:
    explicit Protocol(Config config = {}) : config_(config) {}
    void Configure(const Config& config) { config_ = config; }

    // The local player's name; members already met are told at once.
    Actions SetLocalName(const std::u16string& name);
    // Starts a session as its host (local id 1).
    Actions Host(const GUID& app, const GUID& instance, DWORD flags, DWORD max_players,
                 const std::u16string& session_name);
    // Starts joining the host at the endpoint.
    Actions Join(const GUID& app, Endpoint host, const Bytes& connect_data);

    // A number for a connection the transport accepted.
    Link NewLink() { return next_link_++; }
    // The connection is up (dialled or accepted).
    Actions LinkUp(Link link, Endpoint remote, std::uint32_t now_ms);
    Actions Received(Link link, std::uint8_t channel, const std::uint8_t* data, std::size_t size,
                     std::uint32_t now_ms);
    // The connection went down, or could not be opened.
    Actions LinkDown(Link link);
    // Drops introductions that took too long and sends the round-trip probes.
    Actions Tick(std::uint32_t now_ms);

    // The application's answer to an indicate-connect event.
    Actions FinishIndicate(Link link, const std::u16string& name, bool accept, const Bytes& reply);
    // The host removes a member; fails without a change when that is not possible.
    HRESULT Destroy(DPNID id, Actions* out);

    SearchAnswer AnswerSearch(const std::uint8_t* data, std::size_t size, Endpoint from) const;

    bool InSession() const { return in_session_; }
    bool IsHost() const { return is_host_; }
    bool Connecting() const { return connecting_; }
    DPNID LocalId() const { return local_id_; }
    const std::u16string& LocalName() const { return local_name_; }
    // A member the application was told about, or null.
    const Member* Met(DPNID id) const;
    const std::map<DPNID, Member>& Members() const { return members_; }

  private:
    struct Pending {  // an accepted connection that has not said who it is
        std::uint32_t since_ms = 0;
        Endpoint from;
        bool asked = false;  // a connect request went to the application
        bool hello = false;  // a hello arrived before the host announced the player
        DPNID id = 0;
        std::u16string name;
    };

    void Control(Link link, const std::uint8_t* data, std::size_t size, Actions& out);
    void Probe(Link link, const std::uint8_t* data, std::size_t size, std::uint32_t now_ms,
               Actions& out);
    void OnConnectRequest(Link link, dplay8_wire::Reader& r, Actions& out);
    void OnConnectAccept(Link link, dplay8_wire::Reader& r, Actions& out);
    void OnHello(Link link, dplay8_wire::Reader& r, Actions& out);
    void Meet(Member& m, Link link, const std::u16string& name, Actions& out);
    void Greet(Link link, Actions& out);
    void Drop(DPNID id, DWORD reason, Actions& out);
    void Elect(Actions& out);
    void EndSession(Actions& out);
    Member* MemberOn(Link link);
    void Send(Link link, std::uint8_t channel, const Bytes& bytes, bool reliable, Actions& out,
              Op::Kind kind = Op::kSend);

    Config config_;
    Link next_link_ = 1;
    std::u16string local_name_;
    DPNID local_id_ = 0;
    DPNID next_id_ = 2;
    bool is_host_ = false;
    bool in_session_ = false;
    bool connecting_ = false;
    GUID app_{};
    GUID instance_{};
    DWORD session_flags_ = 0;
    DWORD max_players_ = 0;
    std::u16string session_name_;
    Bytes connect_data_;
    Link host_link_ = kNoLink;  // while joining: the connection to the host
    Endpoint host_at_;
    std::map<DPNID, Member> members_;
    std::map<Link, Pending> pending_;
    std::uint32_t last_probe_ms_ = 0;
    bool probed_ = false;
};

}  // namespace vemtrax::session
