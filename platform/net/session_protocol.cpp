/*
 * Runs the peer-session protocol as a state machine that does no I/O. Each call takes one input
 * (host, join, a link coming up or down, a packet, a tick) and returns Actions: ops for the
 * transport to carry out in order, and events for the application. A joiner dials the host, sends
 * a connect request and, once accepted, dials every member it was told of and says hello. The
 * members learn of the joiner from the host's add-player message. Either the announcement or the
 * hello may arrive first, so an unmatched hello waits in pending_. Only met members count as
 * players, deliver data and are probed for round trip; when the host is lost, the session ends or
 * the lowest id becomes host.
 */
#include "platform/net/session_protocol.h"

#include <algorithm>
#include <cstring>

#include "platform/net/dplay8_wire.h"
#include "platform/net/loopback_guard.h"

namespace vemtrax::session {

using namespace dplay8_wire;

namespace {

// Queues an application event that carries only a type and a player id.
void Tell(Actions& out, DWORD type, DPNID id) {
    Event e;
    e.type = type;
    e.id = id;
    out.events.push_back(std::move(e));
}

// A failure is reported with local id 0, since no player was created.
void ConnectComplete(Actions& out, HRESULT result, DPNID local, Bytes reply = {}) {
    Event e;
    e.type = DPN_MSGID_CONNECT_COMPLETE;
    e.id = local;
    e.result = result;
    e.data = std::move(reply);
    out.events.push_back(std::move(e));
}

// kCut closes the link at once; kHangUp lets what is already queued go out first.
void Close(Actions& out, Link link, Op::Kind kind) {
    Op op;
    op.kind = kind;
    op.link = link;
    out.ops.push_back(std::move(op));
}

std::u16string Cut(const std::u16string& text) {
    // A 300-character name keeps its first 256, the same limit Writer::Text applies, so the text
    // stored here matches what goes on the wire.
    return text.size() > kMaxWireText ? text.substr(0, kMaxWireText) : text;
}

}  // namespace

void Protocol::Send(Link link, std::uint8_t channel, const Bytes& bytes, bool reliable,
                    Actions& out, Op::Kind kind) {
    // Sends to kNoLink are dropped, so callers can pass a member's link without checking it first.
    if (link == kNoLink) return;
    Op op;
    op.kind = kind;
    op.link = link;
    op.channel = channel;
    op.reliable = reliable;
    op.bytes = bytes;
    out.ops.push_back(std::move(op));
}

Member* Protocol::MemberOn(Link link) {
    if (link == kNoLink) return nullptr;
    for (auto& [id, m] : members_)
        if (m.link == link) return &m;
    return nullptr;
}

const Member* Protocol::Met(DPNID id) const {
    auto it = members_.find(id);
    // Members that are still dialling or only announced are not returned.
    return it != members_.end() && it->second.state == Member::kMet ? &it->second : nullptr;
}

Actions Protocol::SetLocalName(const std::u16string& name) {
    Actions out;
    local_name_ = Cut(name);
    Writer w;
    w.U8(kPeerInfo);
    w.Text(local_name_);
    for (auto& [id, m] : members_)
        if (m.state == Member::kMet) Send(m.link, kControlChannel, w.Bytes(), true, out);
    return out;
}

Actions Protocol::Host(const GUID& app, const GUID& instance, DWORD flags, DWORD max_players,
                       const std::u16string& session_name) {
    Actions out;
    app_ = app;
    instance_ = instance;
    session_flags_ = flags;
    max_players_ = max_players;
    session_name_ = Cut(session_name);
    // The host always takes id 1; FinishIndicate hands out ids from 2 upward.
    local_id_ = 1;
    next_id_ = 2;
    is_host_ = true;
    in_session_ = true;
    Tell(out, DPN_MSGID_CREATE_PLAYER, local_id_);
    return out;
}

Actions Protocol::Join(const GUID& app, Endpoint host, const Bytes& connect_data) {
    Actions out;
    // Tests and examples may reach only the loopback range.
    if (NetDestinationRefused(host.ip, config_.loopback_only)) {
        // Failed at once, with no dial and no change of state.
        ConnectComplete(out, DPNERR_INVALIDHOSTADDRESS, 0);
        return out;
    }
    app_ = app;
    connect_data_ = connect_data;
    connecting_ = true;
    // While connecting_ is set, LinkUp, LinkDown and the connect replies recognise the host by
    // this link.
    host_link_ = NewLink();
    host_at_ = host;
    Op dial;
    dial.kind = Op::kDial;
    dial.link = host_link_;
    dial.to = host;
    out.ops.push_back(std::move(dial));
    return out;
}

Actions Protocol::LinkUp(Link link, Endpoint remote, std::uint32_t now_ms) {
    Actions out;
    if (link == host_link_ && connecting_) {
        Writer w;
        w.U8(kConnectRequest);
        w.Guid(app_);
        w.Text(local_name_);
        w.Blob(connect_data_.data(), connect_data_.size());
        Send(link, kControlChannel, w.Bytes(), true, out);
    } else if (Member* m = MemberOn(link); m && m->state == Member::kDialling) {
        Writer w;
        w.U8(kHello);
        w.Guid(instance_);
        w.U32(local_id_);
        w.Text(local_name_);
        Send(link, kControlChannel, w.Bytes(), true, out);
    } else if (!m) {
        Pending fresh;
        fresh.since_ms = now_ms;
        fresh.from = remote;
        pending_[link] = fresh;
    }
    return out;
}

Actions Protocol::Received(Link link, std::uint8_t channel, const std::uint8_t* data,
                           std::size_t size, std::uint32_t now_ms) {
    Actions out;
    // Null data is treated as empty, so a reader fails at once instead of reading.
    if (!data) size = 0;
    if (channel == kDataChannel) {
        // Data only from players of the session.
        Member* m = MemberOn(link);
        if (!m || m->state != Member::kMet) return out;
        Event e;
        e.type = DPN_MSGID_RECEIVE;
        e.id = m->id;
        // Copied because the transport frees the packet once this returns.
        if (size) e.data.assign(data, data + size);
        out.events.push_back(std::move(e));
    } else if (channel == kProbeChannel) {
        Probe(link, data, size, now_ms, out);
    } else if (channel == kControlChannel) {
        Control(link, data, size, out);
    }
    return out;
}

void Protocol::Probe(Link link, const std::uint8_t* data, std::size_t size, std::uint32_t now_ms,
                     Actions& out) {
    Reader r(data, size);
    std::uint8_t kind = r.U8();
    std::uint32_t stamp = r.U32();
    Member* m = MemberOn(link);
    // Both fields are read first, so a short probe leaves the reader failed and is ignored, as is
    // a probe on a link with no member.
    if (!r.Ok() || !m) return;
    if (kind == kPing) {
        Writer w;
        w.U8(kPong);
        w.U32(stamp);
        Send(link, kProbeChannel, w.Bytes(), false, out);
    } else if (kind == kPong) {
        std::uint32_t sample = now_ms - stamp;
        // A garbled or foreign stamp gives a huge unsigned difference, which this check rejects.
        if (sample > 60000) return;  // not a stamp of ours
        // Three quarters of the old average plus a quarter of the sample: an average of 40 and a
        // sample of 80 give (120 + 80) / 4 = 50. The first sample is taken as it is.
        m->rtt_ms = m->has_rtt ? (m->rtt_ms * 3 + sample) / 4 : sample;
        m->has_rtt = true;
    }
}

void Protocol::Control(Link link, const std::uint8_t* data, std::size_t size, Actions& out) {
    Reader r(data, size);
    std::uint8_t kind = r.U8();
    Member* from = MemberOn(link);
    // Only a met member marked as host may announce players, remove them or kick.
    bool from_host = from && from->host && from->state == Member::kMet;
    switch (kind) {
        case kConnectRequest:
            return OnConnectRequest(link, r, out);
        case kConnectAccept:
            return OnConnectAccept(link, r, out);
        case kConnectReject: {
            HRESULT result = static_cast<HRESULT>(r.U32());
            if (link != host_link_ || !connecting_) return;
            connecting_ = false;
            host_link_ = kNoLink;
            Close(out, link, Op::kCut);
            // A reject that carries a success code is reported as the host refusing the
            // connection.
            ConnectComplete(out, FAILED(result) ? result : DPNERR_HOSTREJECTEDCONNECTION, 0);
            return;
        }
        case kAddPlayer: {
            Member m;
            m.id = r.U32();
            m.at.ip = r.U32();
            m.at.port = r.U16();
            m.name = r.Text();
            // Ignored when malformed, not from the host, or naming id 0, this peer's own id or a
            // known member.
            if (!r.Ok() || !from_host || m.id == 0 || m.id == local_id_ || members_.count(m.id))
                return;
            DPNID id = m.id;
            // Keeps next_id_ above every id seen, so a peer that later becomes host never hands
            // one out again.
            next_id_ = std::max(next_id_, id + 1);
            Member& added = members_[id];
            added = std::move(m);
            // Its hello may have come first.
            for (auto& [joiner, p] : pending_)
                if (p.hello && p.id == added.id) {
                    Link l = joiner;
                    std::u16string name = p.name;
                    // The address of the hello's actual connection replaces the one the host
                    // reported.
                    added.at = p.from;
                    pending_.erase(l);
                    Greet(l, out);
                    Meet(added, l, name, out);
                    return;
                }
            return;
        }
        case kHello:
            return OnHello(link, r, out);
        case kHelloAck: {
            DPNID id = r.U32();
            std::u16string name = r.Text();
            // The acknowledgement must come on a link this peer dialled, from the member with the
            // id it expected.
            if (!r.Ok() || !from || from->state != Member::kDialling || from->id != id) return;
            Meet(*from, link, name, out);
            return;
        }
        case kPeerInfo: {
            std::u16string name = r.Text();
            if (!r.Ok() || !from || from->state != Member::kMet) return;
            from->name = name;
            Tell(out, DPN_MSGID_PEER_INFO, from->id);
            return;
        }
        case kRemovePlayer: {
            DPNID id = r.U32();
            if (!r.Ok() || !from_host) return;
            auto it = members_.find(id);
            // The host cannot be removed this way, and unknown ids are ignored.
            if (it == members_.end() || it->second.host) return;
            if (it->second.link != kNoLink) Close(out, it->second.link, Op::kCut);
            Drop(id, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER, out);
            return;
        }
        case kKick:
            if (from_host) EndSession(out);
            return;
        default:
            return;
    }
}

void Protocol::OnConnectRequest(Link link, Reader& r, Actions& out) {
    GUID app = r.Guid();
    std::u16string name = r.Text();
    Bytes data = r.Blob();
    auto it = pending_.find(link);
    // Only a first request on a pending link counts: repeats, and requests from members' links,
    // are ignored.
    if (!r.Ok() || it == pending_.end() || it->second.asked) return;
    std::size_t players = 1;
    // Counts this host plus the met members: with max_players_ 4 and 3 members met, players is 4
    // and the joiner is refused as full.
    for (auto& [id, m] : members_) players += m.state == Member::kMet;
    HRESULT refuse = DPN_OK;
    if (!is_host_ || !in_session_ || !(app == app_))
        refuse = DPNERR_INVALIDAPPLICATION;
    else if (max_players_ && players >= max_players_)
        refuse = DPNERR_SESSIONFULL;
    if (refuse != DPN_OK) {
        Writer w;
        w.U8(kConnectReject);
        w.U32(static_cast<std::uint32_t>(refuse));
        // kSendNow keeps a test delay from queueing the reject behind the hang-up, after which it
        // would find the link closed and be dropped.
        Send(link, kControlChannel, w.Bytes(), true, out, Op::kSendNow);
        Close(out, link, Op::kHangUp);
        pending_.erase(it);
        return;
    }
    // The application decides (FinishIndicate); meanwhile the introduction does not time out.
    it->second.asked = true;
    Event e;
    e.type = DPN_MSGID_INDICATE_CONNECT;
    // FinishIndicate finds the pending link again by this value.
    e.link = link;
    e.from = it->second.from;
    e.name = name;
    e.data = std::move(data);
    out.events.push_back(std::move(e));
}

Actions Protocol::FinishIndicate(Link link, const std::u16string& name, bool accept,
                                 const Bytes& reply) {
    Actions out;
    auto it = pending_.find(link);
    // A second call, or one after the link went down (LinkDown erases the pending entry), does
    // nothing.
    if (it == pending_.end() || !it->second.asked || !in_session_ || !is_host_) return out;
    Endpoint from = it->second.from;
    pending_.erase(it);
    if (!accept) {
        Writer w;
        w.U8(kConnectReject);
        w.U32(static_cast<std::uint32_t>(DPNERR_HOSTREJECTEDCONNECTION));
        Send(link, kControlChannel, w.Bytes(), true, out, Op::kSendNow);
        Close(out, link, Op::kHangUp);
        return out;
    }
    // Ids only grow during a session, so an id that left is never handed out again.
    DPNID id = next_id_++;
    Writer w;
    w.U8(kConnectAccept);
    w.U32(id);
    w.U32(local_id_);
    w.Guid(instance_);
    w.Guid(app_);
    w.U32(session_flags_);
    w.U32(max_players_);
    w.Text(session_name_);
    w.Text(local_name_);
    w.Blob(reply.data(), reply.size());
    std::uint32_t met = 0;
    for (auto& [other, m] : members_) met += m.state == Member::kMet;
    w.U32(met);
    // Every member learns of the joiner, who will say hello to each.
    Writer add;
    add.U8(kAddPlayer);
    add.U32(id);
    add.U32(from.ip);
    add.U16(from.port);
    add.Text(name);
    // The same loop lists each met member to the joiner and tells it of the joiner; members still
    // being introduced are neither listed nor told.
    for (auto& [other, m] : members_) {
        if (m.state != Member::kMet) continue;
        w.U32(other);
        w.U32(m.at.ip);
        w.U16(m.at.port);
        w.Text(m.name);
        Send(m.link, kControlChannel, add.Bytes(), true, out);
    }
    Send(link, kControlChannel, w.Bytes(), true, out);
    Member& joiner = members_[id];
    joiner.id = id;
    joiner.at = from;
    // On the host's side the joiner is met at once, with no hello exchanged.
    Meet(joiner, link, Cut(name), out);
    return out;
}

void Protocol::OnConnectAccept(Link link, Reader& r, Actions& out) {
    if (link != host_link_ || !connecting_) return;
    DPNID mine = r.U32(), host_id = r.U32();
    GUID instance = r.Guid(), app = r.Guid();
    DWORD flags = r.U32(), max = r.U32();
    std::u16string session = r.Text(), host_name = r.Text();
    Bytes reply = r.Blob();
    std::uint32_t count = r.U32();
    std::vector<Member> list;
    // Stops when count runs out or the bytes do, so a count larger than the entries sent cannot
    // loop long.
    while (r.Ok() && count-- > 0 && r.Left() > 0) {
        Member m;
        m.id = r.U32();
        m.at.ip = r.U32();
        m.at.port = r.U16();
        m.name = r.Text();
        if (r.Ok()) list.push_back(std::move(m));
    }
    // A malformed accept is ignored, and the join stays waiting until its link goes down.
    if (!r.Ok() || mine == 0 || host_id == 0 || mine == host_id) return;
    connecting_ = false;
    in_session_ = true;
    local_id_ = mine;
    instance_ = instance;
    app_ = app;
    session_flags_ = flags;
    max_players_ = max;
    session_name_ = session;
    // The application learns of its own player first, then the host, and then that the connection
    // completed.
    Tell(out, DPN_MSGID_CREATE_PLAYER, mine);
    Member& host = members_[host_id];
    host.id = host_id;
    host.at = host_at_;
    host.host = true;
    Meet(host, link, host_name, out);
    ConnectComplete(out, DPN_OK, mine, std::move(reply));
    for (Member& m : list) {
        if (m.id == 0 || m.id == mine || members_.count(m.id)) continue;
        // A member with a refused address is skipped silently and never meets this peer.
        if (NetDestinationRefused(m.at.ip, config_.loopback_only)) continue;
        m.state = Member::kDialling;
        m.host = false;
        // Each member is dialled on a new link; the hello follows in LinkUp.
        m.link = NewLink();
        Op dial;
        dial.kind = Op::kDial;
        dial.link = m.link;
        dial.to = m.at;
        out.ops.push_back(std::move(dial));
        members_[m.id] = std::move(m);
    }
}

void Protocol::OnHello(Link link, Reader& r, Actions& out) {
    GUID instance = r.Guid();
    DPNID id = r.U32();
    std::u16string name = r.Text();
    auto it = pending_.find(link);
    if (!r.Ok() || it == pending_.end() || !in_session_ || !(instance == instance_) || id == 0 ||
        id == local_id_)
        return;
    auto known = members_.find(id);
    if (known == members_.end()) {
        // The host's announcement may still be on its way.
        it->second.hello = true;
        it->second.id = id;
        it->second.name = name;
        return;
    }
    // Only an announced member accepts a hello; a repeat from a met member, or a hello from one
    // this peer is dialling, is ignored.
    if (known->second.state != Member::kAnnounced) return;
    known->second.at = it->second.from;
    pending_.erase(it);
    Greet(link, out);
    Meet(known->second, link, name, out);
}

void Protocol::Greet(Link link, Actions& out) {
    Writer w;
    w.U8(kHelloAck);
    w.U32(local_id_);
    w.Text(local_name_);
    Send(link, kControlChannel, w.Bytes(), true, out);
}

void Protocol::Meet(Member& m, Link link, const std::u16string& name, Actions& out) {
    m.state = Member::kMet;
    m.link = link;
    m.name = name;
    Tell(out, DPN_MSGID_CREATE_PLAYER, m.id);
    // A host's create message carries no name for the application; peer information does.
    if (m.host) Tell(out, DPN_MSGID_PEER_INFO, m.id);
}

void Protocol::Drop(DPNID id, DWORD reason, Actions& out) {
    auto it = members_.find(id);
    if (it == members_.end()) return;
    // Read before the erase, which invalidates the entry.
    bool was_host = it->second.host;
    if (it->second.state == Member::kMet) {
        Event e;
        e.type = DPN_MSGID_DESTROY_PLAYER;
        e.id = id;
        e.reason = reason;
        out.events.push_back(std::move(e));
    }
    members_.erase(it);
    if (!was_host || !in_session_) return;
    // Without host migration, losing the host ends the whole session for this peer.
    if (!(session_flags_ & DPNSESSION_MIGRATE_HOST)) return EndSession(out);
    Elect(out);
}

void Protocol::Elect(Actions& out) {
    // The lowest id of every member known, met or not: a joiner still saying hello to an
    // earlier member counts it as the others do.
    DPNID next = local_id_;
    // With local id 3 and members {2, 5}, member 2 becomes host.
    for (auto& [id, m] : members_) next = std::min(next, id);
    if (next == local_id_) {
        is_host_ = true;
        // Raises next_id_ above its own id and the highest member id, so ids issued as the new
        // host cannot collide.
        next_id_ = std::max(next_id_, local_id_ + 1);
        if (!members_.empty()) next_id_ = std::max(next_id_, members_.rbegin()->first + 1);
    } else {
        // Only the flag is set here; the new host need not be met yet.
        members_[next].host = true;
    }
    Tell(out, DPN_MSGID_HOST_MIGRATE, next);
    // Hellos that waited for the old host's announcement: nobody is left to make it.
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto& [link, p] = *it;
        // Skips hellos without an id, hellos for members now known, and hellos that claim this
        // peer's own id.
        if (!p.hello || members_.count(p.id) || p.id == local_id_) {
            ++it;
            continue;
        }
        Member& m = members_[p.id];
        m.id = p.id;
        m.at = p.from;
        next_id_ = std::max(next_id_, p.id + 1);
        Link l = link;
        std::u16string name = p.name;
        it = pending_.erase(it);
        Greet(l, out);
        Meet(m, l, name, out);
    }
}

void Protocol::EndSession(Actions& out) {
    while (!members_.empty()) {
        Member& m = members_.begin()->second;
        if (m.link != kNoLink) Close(out, m.link, Op::kCut);
        m.host = false;  // no migration while the session ends
        // Drop erases the member, so the loop ends once members_ is empty.
        Drop(m.id, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER, out);
    }
    for (auto& [link, p] : pending_) Close(out, link, Op::kCut);
    pending_.clear();
    in_session_ = false;
    is_host_ = false;
}

Actions Protocol::LinkDown(Link link) {
    Actions out;
    // Erased first, so a later FinishIndicate for this link finds nothing to accept.
    pending_.erase(link);
    if (link == host_link_ && connecting_) {
        connecting_ = false;
        host_link_ = kNoLink;
        ConnectComplete(out, DPNERR_NOCONNECTION, 0);
        return out;
    }
    if (Member* m = MemberOn(link)) Drop(m->id, DPNDESTROYPLAYERREASON_CONNECTIONLOST, out);
    return out;
}

Actions Protocol::Tick(std::uint32_t now_ms) {
    Actions out;
    // Introductions that never completed are dropped.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Introductions already passed to the application are exempt; unsigned subtraction keeps
        // the age right across the clock's wrap.
        if (!it->second.asked && now_ms - it->second.since_ms > config_.timeout_ms) {
            Close(out, it->first, Op::kCut);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // The first tick in a session probes at once, and later ticks probe every probe_interval_ms.
    if (in_session_ && (!probed_ || now_ms - last_probe_ms_ >= config_.probe_interval_ms)) {
        probed_ = true;
        last_probe_ms_ = now_ms;
        Writer w;
        w.U8(kPing);
        w.U32(now_ms);
        for (auto& [id, m] : members_)
            if (m.state == Member::kMet) Send(m.link, kProbeChannel, w.Bytes(), false, out);
    }
    return out;
}

HRESULT Protocol::Destroy(DPNID id, Actions* out) {
    if (!in_session_) return DPNERR_NOCONNECTION;
    if (!is_host_) return DPNERR_NOTHOST;
    auto it = members_.find(id);
    // Only met members can be destroyed; members still being introduced are refused as invalid.
    if (it == members_.end() || it->second.state != Member::kMet) return DPNERR_INVALIDPLAYER;
    Writer kick;
    kick.U8(kKick);
    // The kick is sent ahead of the hang-up for the same reason as a reject: a test delay must not
    // strand it.
    Send(it->second.link, kControlChannel, kick.Bytes(), true, *out, Op::kSendNow);
    Close(*out, it->second.link, Op::kHangUp);
    Writer remove;
    remove.U8(kRemovePlayer);
    remove.U32(id);
    for (auto& [other, m] : members_)
        if (other != id && m.state == Member::kMet)
            Send(m.link, kControlChannel, remove.Bytes(), true, *out);
    // The destroy event goes out here even though the hang-up is still under way.
    Drop(id, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER, *out);
    return DPN_OK;
}

SearchAnswer Protocol::AnswerSearch(const std::uint8_t* data, std::size_t size,
                                    Endpoint from) const {
    SearchAnswer answer;
    if (!data || size < sizeof kEnumRequestMagic ||
        std::memcmp(data, kEnumRequestMagic, sizeof kEnumRequestMagic) != 0)
        return answer;  // the transport's own traffic
    // Set before any check, so the transport consumes every datagram that carries the request
    // magic, even one that goes unanswered.
    answer.ours = true;
    Reader r(data + sizeof kEnumRequestMagic, size - sizeof kEnumRequestMagic);
    GUID app = r.Guid();
    std::uint32_t token = r.U32();
    // Only a host in session running the same application answers; anything else gets no reply.
    if (!r.Ok() || !is_host_ || !in_session_ || !(app == app_)) return answer;
    if (NetDestinationRefused(from.ip, config_.loopback_only)) return answer;
    std::uint32_t players = 1;
    // Counted the same way as in OnConnectRequest: this host plus its met members.
    for (auto& [id, m] : members_) players += m.state == Member::kMet;
    Writer w;
    w.Raw(kEnumResponseMagic, sizeof kEnumResponseMagic);
    w.U32(token);
    w.Guid(instance_);
    w.Guid(app_);
    w.U32(session_flags_);
    w.U32(max_players_);
    w.U32(players);
    w.Text(session_name_);
    answer.reply = w.Bytes();
    return answer;
}

}  // namespace vemtrax::session
