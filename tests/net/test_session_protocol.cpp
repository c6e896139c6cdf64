// The session protocol on its own: peers wired to each other in memory, every packet held in a
// queue until the test lets it through, so that a test decides what arrives before the host goes.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/session_protocol.h"

namespace vemtrax::session {
namespace {

// Passed as the application id to both Host and Join, so every joiner names the same application
// as the host.
const GUID kApp = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kInstance = {0xFEED, 0xBEEF, 0xCAFE, {8, 7, 6, 5, 4, 3, 2, 1}};

// Wires Protocol instances to each other in memory: each call's returned Actions go through Run,
// sends become queued Packets, and Pump hands unheld packets to the receiver's Received, whose own
// Actions run in turn.
class Mesh {
  public:
    struct Node {
        std::string name;
        Protocol protocol;
        Endpoint at;
        bool alive = true;
        // A packet is delivered only while the receiver still has the link it was addressed to, so
        // cutting a wire silently drops packets already in flight on it.
        std::map<Link, std::pair<int, Link>> wires;  // our link: their node and link
    };

    int Add(const std::string& name) {
        Node n;
        n.name = name;
        // Node k gets 127.0.0.(1+k), and every node shares port 2701; a dial matches on the IP
        // alone, so the port never tells nodes apart.
        n.at = {htonl(0x7F000001u + static_cast<std::uint32_t>(nodes_.size())), 2701};
        nodes_.push_back(std::move(n));
        int i = static_cast<int>(nodes_.size()) - 1;
        // Each char is widened on its own, which keeps the ASCII names used here unchanged.
        Run(i, nodes_[i].protocol.SetLocalName(std::u16string(name.begin(), name.end())));
        return i;
    }
    void Host(int i) {
        Run(i, nodes_[i].protocol.Host(kApp, kInstance, DPNSESSION_MIGRATE_HOST, 0, u"S"));
    }
    void Join(int i, int host) { Run(i, nodes_[i].protocol.Join(kApp, nodes_[host].at, {})); }

    // Packets from `from` to `to` wait (-1: any node).
    void Hold(int from, int to) { held_.insert({from, to}); }
    void ReleaseAll() { held_.clear(); }

    // Delivers every packet not held, including those the deliveries cause.
    void Pump() {
        // The scan restarts from the front after every delivery, because erase invalidates the
        // iterator and the delivery may queue new packets; it stops after a full pass moves
        // nothing, leaving held packets queued in their order.
        for (bool moved = true; moved;) {
            moved = false;
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                if (Held(it->from, it->to)) continue;
                Packet p = std::move(*it);
                queue_.erase(it);
                Node& n = nodes_[p.to];
                // A packet for a dead node or an unwired link is discarded but still counts as
                // progress.
                if (n.alive && n.wires.count(p.link))
                    Run(p.to,
                        n.protocol.Received(p.link, p.channel, p.bytes.data(), p.bytes.size(), 0));
                moved = true;
                break;
            }
        }
    }

    // The peer's process ends: its connections go down at the other ends.
    void Kill(int i) {
        Node& n = nodes_[i];
        n.alive = false;
        // The node's own wires are emptied before the far ends hear of it, and alive is already
        // false, so no LinkDown is ever reported back to the killed node.
        auto wires = std::move(n.wires);
        n.wires.clear();
        for (auto& [link, other] : wires) Down(other.first, other.second);
        // This runs after the far ends' LinkDown reactions, so it also removes anything they
        // queued toward the dead node.
        std::erase_if(queue_, [i](const Packet& p) { return p.from == i || p.to == i; });
    }

    Node& operator[](int i) { return nodes_[i]; }
    int Size() const { return static_cast<int>(nodes_.size()); }

  private:
    struct Packet {
        int from, to;
        Link link;  // the receiver's
        std::uint8_t channel;
        Bytes bytes;
    };

    bool Held(int from, int to) const {
        // -1 in either place of a hold matches any node, e.g. {1, -1} holds everything Bob sends.
        return held_.count({from, to}) || held_.count({from, -1}) || held_.count({-1, to});
    }

    void Down(int i, Link link) {
        Node& n = nodes_[i];
        // erase returns 0 for a link already gone, so each link reports LinkDown at most once.
        if (!n.alive || !n.wires.erase(link)) return;
        Run(i, n.protocol.LinkDown(link));
    }

    void Run(int i, Actions actions) {
        for (Op& op : actions.ops) {
            Node& n = nodes_[i];
            switch (op.kind) {
                case Op::kSend:
                // Both send kinds are queued alike; nothing here delivers one sooner than the
                // other.
                case Op::kSendNow:
                    if (auto w = n.wires.find(op.link); w != n.wires.end())
                        queue_.push_back(
                            {i, w->second.first, w->second.second, op.channel, op.bytes});
                    break;
                case Op::kDial: {
                    // If several live nodes shared an IP, the last one found would be used; with
                    // no match, the dialer's link goes down at once.
                    int to = -1;
                    for (int k = 0; k < Size(); ++k)
                        if (nodes_[k].alive && nodes_[k].at.ip == op.to.ip) to = k;
                    if (to < 0) {
                        Run(i, n.protocol.LinkDown(op.link));
                        break;
                    }
                    Link theirs = nodes_[to].protocol.NewLink();
                    n.wires[op.link] = {to, theirs};
                    nodes_[to].wires[theirs] = {i, op.link};
                    // The dialled node learns of the link before the dialer does.
                    Run(to, nodes_[to].protocol.LinkUp(theirs, n.at, 0));
                    Run(i, nodes_[i].protocol.LinkUp(op.link, nodes_[to].at, 0));
                    break;
                }
                case Op::kHangUp:
                case Op::kCut:
                    if (auto w = n.wires.find(op.link); w != n.wires.end()) {
                        auto other = w->second;
                        n.wires.erase(w);
                        Down(other.first, other.second);
                        // A hang-up is also reported to the side that asked for it; a cut only to
                        // the far end.
                        if (op.kind == Op::kHangUp) Run(i, n.protocol.LinkDown(op.link));
                    }
                    break;
            }
        }
        // Connecting players are accepted with the host's name as the reply.
        for (Event& e : actions.events)
            if (e.type == DPN_MSGID_INDICATE_CONNECT)
                Run(i, nodes_[i].protocol.FinishIndicate(e.link, e.name, true, {1, 2}));
    }

    std::vector<Node> nodes_;
    std::deque<Packet> queue_;
    std::set<std::pair<int, int>> held_;
};

struct MigrationCase {
    const char* name;
    std::vector<std::string> peers;         // the first hosts; the last joins as the host leaves
    // Pairs as in Mesh::Hold, e.g. {{1, 3}, {2, 3}} keeps Bob and Carol from reaching Dave, so
    // Dave has met only Alice when she goes.
    std::vector<std::pair<int, int>> hold;  // what waits while the last one joins
    std::vector<int> killed;                // in this order, the host first
    int new_host;
};

TEST(SessionProtocol, EveryPeerLeftAgreesOnOneNewHost) {
    const MigrationCase cases[] = {
        {"the joiner has not heard the member's answer",
         {"Alice", "Bob", "Carol"},
         {{1, -1}},
         {0},
         1},
        {"the member has not heard the joiner's hello",
         {"Alice", "Bob", "Carol"},
         {{2, 1}},
         {0},
         1},
        {"the host's announcement never reached the member",
         {"Alice", "Bob", "Carol"},
         {{0, 1}},
         {0},
         1},
        {"the joiner met only the host of four",
         {"Alice", "Bob", "Carol", "Dave"},
         {{1, 3}, {2, 3}},
         {0},
         1},
        {"the earliest member goes with the host",
         {"Alice", "Bob", "Carol", "Dave"},
         {{1, 3}},
         {0, 1},
         2},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        for (const std::string& name : c.peers) m.Add(name);
        int joiner = m.Size() - 1;
        m.Host(0);
        for (int i = 1; i < joiner; ++i) {
            m.Join(i, 0);
            // Pumping after each earlier join means every earlier member is fully in before the
            // next one joins.
            m.Pump();
        }
        for (auto [from, to] : c.hold) m.Hold(from, to);
        m.Join(joiner, 0);
        m.Pump();
        // The joiner must count as in the session even though the held packets keep it from having
        // met everyone yet.
        ASSERT_TRUE(m[joiner].protocol.InSession());
        // Kills happen while packets are still held; releasing them only afterwards makes late
        // introductions arrive after the host is gone.
        for (int k : c.killed) m.Kill(k);
        m.ReleaseAll();
        m.Pump();
        // One host, and every peer left has met every other and sees that host as such.
        for (int i = 0; i < m.Size(); ++i) {
            if (!m[i].alive) continue;
            SCOPED_TRACE(m[i].name);
            EXPECT_EQ(m[i].protocol.IsHost(), i == c.new_host);
            for (int k = 0; k < m.Size(); ++k) {
                if (k == i || !m[k].alive) continue;
                // Met returns null for a peer never met, which fails the check that every survivor
                // has met every other.
                const Member* seen = m[i].protocol.Met(m[k].protocol.LocalId());
                ASSERT_NE(seen, nullptr) << m[k].name;
                EXPECT_EQ(seen->host, k == c.new_host) << m[k].name;
            }
        }
    }
}

}  // namespace
}  // namespace vemtrax::session
