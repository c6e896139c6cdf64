// Real sessions between processes on the loopback range: players and names, the engine's
// messages, searches, host migration, vanished peers, latency-driven send intervals and the
// ten-player table. Each test uses its own port and its own 127.0.N.x addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "peer_process.h"

namespace vemtrax::net_test {
namespace {

std::string Addr(int net, int host) {
    return "127.0." + std::to_string(net) + "." + std::to_string(host);
}

std::set<std::string> Names(const PeerView& v) {
    std::set<std::string> names;
    for (const SlotView& s : v.slots) names.insert(s.name);
    return names;
}

auto HasNames(std::set<std::string> want) {
    return [want](const PeerView& v) {
        return v.count == static_cast<int>(want.size()) && Names(v) == want;
    };
}

// A host and two joiners, each joined once the previous one is in.
struct Trio {
    PeerProcess host;
    PeerProcess bob;
    PeerProcess carol;
    Trio(int net, int port, const std::string& carol_name = "Carol")
        : host(Addr(net, 1)), bob(Addr(net, 2)), carol(Addr(net, 3)) {
        host.Command("host Alice Session 8 " + std::to_string(port));
        bob.Command("join Bob " + Addr(net, 1) + " " + std::to_string(port));
        host.WaitFor([](const PeerView& v) { return v.count == 1; });
        carol.Command("join " + carol_name + " " + Addr(net, 1) + " " + std::to_string(port));
    }
};

TEST(NetSession, HostAndTwoJoinersSeeEachOthersNamesAndHostNames) {
    // Carol's name is longer than the 29 characters of the field: it arrives shortened.
    const std::string long_name = "CarolineWithAVeryLongNameBeyondTheField";
    Trio t(11, 27111, long_name);
    const std::string carol = long_name.substr(0, 29);

    PeerView h = t.host.WaitFor(HasNames({"Bob", carol}));
    ASSERT_EQ(h.count, 2);
    EXPECT_EQ(h.ByName("Bob")->host_name, Addr(11, 2));
    EXPECT_EQ(h.ByName(carol)->host_name, Addr(11, 3));
    EXPECT_FALSE(h.ByName("Bob")->host);

    PeerView b = t.bob.WaitFor(HasNames({"Alice", carol}));
    ASSERT_EQ(b.count, 2);
    EXPECT_TRUE(b.ByName("Alice")->host);
    EXPECT_EQ(b.ByName("Alice")->host_name, Addr(11, 1));
    EXPECT_EQ(b.ByName(carol)->host_name, Addr(11, 3));

    PeerView c = t.carol.WaitFor(HasNames({"Alice", "Bob"}));
    ASSERT_EQ(c.count, 2);
    EXPECT_TRUE(c.ByName("Alice")->host);
    EXPECT_FALSE(c.ByName("Bob")->host);
    EXPECT_EQ(c.ByName("Bob")->host_name, Addr(11, 2));
}

TEST(NetSession, TextsVectorsMatricesAndDataArriveInTheSendersSlot) {
    Trio t(12, 27112);
    t.carol.WaitFor(HasNames({"Alice", "Bob"}));
    t.bob.WaitFor(HasNames({"Alice", "Carol"}));
    t.bob.Command("say hello there");
    t.bob.Command("vec 1 2 3");
    t.bob.Command("mat 5");
    t.bob.Command("data 0a0b0c");
    auto got_all = [](const PeerView& v) {
        const SlotView* b = v.ByName("Bob");
        return b && !b->texts.empty() && !b->vectors.empty() && !b->matrices.empty() && b->has_data;
    };
    for (PeerProcess* receiver : {&t.host, &t.carol}) {
        PeerView v = receiver->WaitFor(got_all);
        const SlotView* b = v.ByName("Bob");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(got_all(v));
        EXPECT_EQ(b->texts, std::vector<std::string>{"hello there"});
        EXPECT_EQ(b->vectors[0], (std::vector<float>{1, 2, 3}));
        ASSERT_EQ(b->matrices[0].size(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(b->matrices[0][i], 5.0f + i);
        EXPECT_EQ(b->data_hex, "0a0b0c");
        // Only Bob sent anything.
        const SlotView* other = v.ByName(receiver == &t.host ? "Carol" : "Alice");
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->texts.empty());
    }
    // A direct text is a message of its own: it replaces what the last state message held.
    t.bob.Command("quiet");
    t.carol.Command("sendtext direct words");
    PeerView v = t.bob.WaitFor([](const PeerView& v) {
        const SlotView* c = v.ByName("Carol");
        return c && c->texts == std::vector<std::string>{"direct words"};
    });
    ASSERT_NE(v.ByName("Carol"), nullptr);
    EXPECT_EQ(v.ByName("Carol")->texts, std::vector<std::string>{"direct words"});
}

TEST(NetSession, FindHostsRecordsEachSessionOnceThoughItAnswersTwice) {
    PeerProcess a(Addr(13, 1)), b(Addr(13, 2));
    a.Command("host Alice First 4 27113");
    b.Command("host Bob Second 4 27113");
    a.WaitFor([](const PeerView& v) { return v.count == 0; });
    b.WaitFor([](const PeerView& v) { return v.count == 0; });
    // Each host is asked twice per round, and every round is repeated.
    PeerProcess finder(Addr(13, 9),
                       Addr(13, 1) + "," + Addr(13, 1) + "," + Addr(13, 2) + "," + Addr(13, 2));
    std::string answer = finder.Ask("find 27113");
    std::istringstream in(answer);
    std::string word;
    int count = 0;
    in >> word >> count;
    std::vector<std::string> hosts;
    for (std::string h; in >> h;) hosts.push_back(h);
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(word, "found");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(hosts, (std::vector<std::string>{Addr(13, 1), Addr(13, 2)}));
    // Nobody on another port.
    PeerProcess elsewhere(Addr(13, 10), Addr(13, 1));
    EXPECT_EQ(elsewhere.Ask("find 27199"), "found 0");
}

TEST(NetSession, WhenTheHostLeavesTheEarliestJoinerBecomesHostForEveryone) {
    Trio t(14, 27114);
    t.bob.WaitFor(HasNames({"Alice", "Carol"}));
    t.carol.WaitFor(HasNames({"Alice", "Bob"}));
    t.host.Command("close");
    PeerView c = t.carol.WaitFor(
        [](const PeerView& v) { return v.count == 1 && v.ByName("Bob") && v.ByName("Bob")->host; });
    ASSERT_EQ(c.count, 1);
    ASSERT_NE(c.ByName("Bob"), nullptr);
    EXPECT_TRUE(c.ByName("Bob")->host);
    PeerView b = t.bob.WaitFor([](const PeerView& v) { return v.count == 1; });
    ASSERT_NE(b.ByName("Carol"), nullptr);
    EXPECT_FALSE(b.ByName("Carol")->host);
    // They go on exchanging.
    t.carol.Command("say still here");
    b = t.bob.WaitFor([](const PeerView& v) {
        const SlotView* c = v.ByName("Carol");
        return c && c->texts == std::vector<std::string>{"still here"};
    });
    ASSERT_NE(b.ByName("Carol"), nullptr);
    EXPECT_EQ(b.ByName("Carol")->texts, std::vector<std::string>{"still here"});
}

// The host leaves while the newest joiner and an earlier member are still introducing
// themselves: the joiner has met only the host when the host's connection goes. Bob is the
// earliest member left, so both must end with Bob, and only Bob, as host.
TEST(NetSession, AJoinerStillMeetingAMemberAgreesOnTheNewHost) {
    struct Case {
        // Whose packets wait 0.7 s: long enough to close the host meanwhile, short enough for
        // an introduction (the test peers drop one that takes over a second).
        const char* delayed;
        int net;
    } cases[] = {
        {"Bob", 18},    // Bob's answer to Carol's hello is late
        {"Carol", 19},  // Carol's hello itself is late
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayed);
        const std::string port = std::to_string(27100 + c.net);
        PeerProcess alice(Addr(c.net, 1)), bob(Addr(c.net, 2)), carol(Addr(c.net, 3));
        alice.Command("host Alice Session 8 " + port);
        bob.Command("join Bob " + Addr(c.net, 1) + " " + port);
        bob.WaitFor(HasNames({"Alice"}));
        const bool bob_late = std::string(c.delayed) == "Bob";
        (bob_late ? bob : carol).Command("delay 700");
        carol.Command("join Carol " + Addr(c.net, 1) + " " + port);
        // Wait until the introduction is under way: Bob has met Carol, or the host let her in.
        if (bob_late)
            bob.WaitFor(HasNames({"Alice", "Carol"}));
        else
            alice.WaitFor(HasNames({"Bob", "Carol"}));
        alice.Command("close");
        PeerView cv = carol.WaitFor([](const PeerView& v) {
            return v.count == 1 && v.ByName("Bob") && v.ByName("Bob")->host;
        });
        PeerView bv = bob.WaitFor(HasNames({"Carol"}));
        ASSERT_NE(cv.ByName("Bob"), nullptr);
        EXPECT_TRUE(cv.ByName("Bob")->host);
        EXPECT_FALSE(cv.self_host);
        ASSERT_NE(bv.ByName("Carol"), nullptr);
        EXPECT_FALSE(bv.ByName("Carol")->host);
        EXPECT_TRUE(bv.self_host);
    }
}

TEST(NetSession, AKilledPeerDisappearsFromTheOthersTables) {
    Trio t(15, 27115);
    t.host.WaitFor(HasNames({"Bob", "Carol"}));
    t.bob.WaitFor(HasNames({"Alice", "Carol"}));
    t.carol.Kill();
    PeerView h = t.host.WaitFor(HasNames({"Bob"}));
    PeerView b = t.bob.WaitFor(HasNames({"Alice"}));
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(b.count, 1);
}

TEST(NetSession, SendIntervalFollowsTheMeasuredRoundTrip) {
    Trio t(16, 27116);
    // Bob's packets all wait 500 ms: his round trips with anyone take about that long, which
    // is between 0.33 s and 0.66 s; Carol's loopback round trips are far below 0.05 s.
    t.bob.Command("delay 500");
    for (PeerProcess* p : {&t.host, &t.bob, &t.carol}) p->Command("ping 0.2");
    PeerView h = t.host.WaitFor([](const PeerView& v) {
        const SlotView* b = v.ByName("Bob");
        const SlotView* c = v.ByName("Carol");
        return b && c && b->interval == 0.66f && c->interval == 0.05f;
    });
    ASSERT_NE(h.ByName("Bob"), nullptr);
    ASSERT_NE(h.ByName("Carol"), nullptr);
    EXPECT_FLOAT_EQ(h.ByName("Bob")->interval, 0.66f);
    EXPECT_FLOAT_EQ(h.ByName("Carol")->interval, 0.05f);
}

TEST(NetSession, AnEleventhRemotePlayerIsNotEntered) {
    PeerProcess host(Addr(17, 1));
    host.Command("host Alice Crowd 20 27117");
    std::vector<std::unique_ptr<PeerProcess>> joiners;
    for (int i = 0; i < 11; ++i) {
        joiners.push_back(std::make_unique<PeerProcess>(Addr(17, 10 + i)));
        joiners.back()->Command("join P" + std::to_string(i) + " " + Addr(17, 1) + " 27117");
    }
    // Every joiner meets the host and ten others, and keeps ten of them.
    for (auto& j : joiners) {
        PeerView v = j->WaitFor([](const PeerView& v) { return v.count == 10; }, 15000);
        EXPECT_EQ(v.count, 10);
    }
    PeerView h = host.WaitFor([](const PeerView& v) { return v.count == 10; });
    EXPECT_EQ(h.count, 10);
    EXPECT_EQ(h.slots.size(), 10u);
}

}  // namespace
}  // namespace vemtrax::net_test
