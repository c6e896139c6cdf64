// The session protocol driven by a script of transport happenings: connections up and down,
// packets on any channel, time passing, the application's answers, removals and searches.
// Whatever arrives, the protocol keeps its books straight: it names only links it knows, tells
// the application of each player once until the player leaves, and knows at most one host.
//
// Input: a mode byte (0 host, 1 join, else neither), then records of
// [command][argument][size, 2 bytes little-endian][size bytes of payload]. The command's low
// four bits pick what happens, bits 4 and 5 the channel of a packet.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "platform/net/session_protocol.h"

namespace {

using namespace vemtrax;
using namespace vemtrax::session;

struct Books {
    std::vector<Link> links;      // every link handed out or dialled
    std::set<DPNID> created;      // players the application was told about
    std::deque<Event> indicated;  // connect requests awaiting the application's answer
};

void Check(const Protocol& p, Actions& a, Books& books) {
    for (const Op& op : a.ops) {
        if (op.link == kNoLink) __builtin_trap();
        if (op.kind == Op::kDial) books.links.push_back(op.link);
    }
    for (Event& e : a.events) {
        if (e.type == DPN_MSGID_CREATE_PLAYER && !books.created.insert(e.id).second)
            __builtin_trap();
        if (e.type == DPN_MSGID_DESTROY_PLAYER && books.created.erase(e.id) != 1) __builtin_trap();
        if (e.type == DPN_MSGID_INDICATE_CONNECT) books.indicated.push_back(std::move(e));
    }
    int hosts = p.IsHost() ? 1 : 0;
    std::set<Link> used;
    for (const auto& [id, m] : p.Members()) {
        if (id != m.id || id == p.LocalId()) __builtin_trap();
        hosts += m.host;
        if (m.state == Member::kMet && (m.link == kNoLink || !books.created.count(id)))
            __builtin_trap();
        if (m.link != kNoLink && !used.insert(m.link).second) __builtin_trap();
    }
    if (hosts > 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Protocol p;
    Books books;
    Actions a = p.SetLocalName(u"Fuzz");
    Check(p, a, books);
    if (data[0] == 0)
        a = p.Host(GUID{}, GUID{}, DPNSESSION_MIGRATE_HOST, 4, u"Session");
    else if (data[0] == 1)
        a = p.Join(GUID{}, {0x0100007Fu, 2701}, {});
    Check(p, a, books);
    std::uint32_t now = 0;
    for (std::size_t at = 1; size - at >= 4;) {
        std::uint8_t command = data[at], arg = data[at + 1];
        std::size_t length = static_cast<std::size_t>(data[at + 2] | data[at + 3] << 8);
        at += 4;
        if (length > size - at) length = size - at;
        // An exact copy, so that a read past the payload is caught.
        const std::vector<std::uint8_t> payload(data + at, data + at + length);
        at += length;
        Link some = books.links.empty() ? kNoLink : books.links[arg % books.links.size()];
        switch ((command & 0x0F) % 7) {
            case 0:
                if (arg & 0x80 && some != kNoLink) {
                    a = p.LinkUp(some, {0x0100007Fu + (std::uint32_t{arg} << 24), 2701}, now);
                } else {
                    Link fresh = p.NewLink();
                    books.links.push_back(fresh);
                    a = p.LinkUp(fresh, {0x0100007Fu + (std::uint32_t{arg} << 24), 2702}, now);
                }
                break;
            case 1:
                a = p.Received(some, static_cast<std::uint8_t>(command >> 4 & 3), payload.data(),
                               payload.size(), now);
                break;
            case 2:
                a = p.LinkDown(some);
                break;
            case 3:
                now += std::uint32_t{arg} * 100;
                a = p.Tick(now);
                break;
            case 4: {
                if (books.indicated.empty()) continue;
                Event e = std::move(books.indicated.front());
                books.indicated.pop_front();
                a = p.FinishIndicate(e.link, e.name, arg & 1, payload);
                break;
            }
            case 5:
                a = Actions{};
                p.Destroy(arg, &a);
                break;
            default: {
                SearchAnswer answer = p.AnswerSearch(payload.data(), payload.size(), {});
                if (!answer.ours && !answer.reply.empty()) __builtin_trap();
                continue;
            }
        }
        Check(p, a, books);
    }
    return 0;
}
