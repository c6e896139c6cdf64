// The message format on byte buffers: building the outgoing message, parsing crafted and hostile
// received ones, and what the handler and getters make of them in a player's slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/net/net_internal.h"
#include "engine/shell/app.h"
#include "engine/shell/lifecycle.h"
#include "platform/clock/clock.h"

namespace vemtrax {
namespace {

using Bytes = std::vector<BYTE>;

// Copies the four bytes of v in the machine's own byte order. Header(3, 288) is compared byte for
// byte with what NetAdd* built, so the parser and the builder use this same layout.
void Put32(Bytes& b, std::uint32_t v) {
    BYTE raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

// Sends a float as its four raw bytes. The memcpy into an integer avoids reading the float through
// a pointer cast.
void PutFloat(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

// An 8-byte header: the sub-message count, then the payload size. The parse cases leave the size
// at 0 and still expect their sub-messages to be read, so ParseNetMessage does not bound itself by
// this field. 296 total minus 288 payload in the build test gives these 8 bytes.
Bytes Header(std::uint32_t count, std::uint32_t size = 0) {
    Bytes b;
    Put32(b, count);
    Put32(b, size);
    return b;
}

// Writes the type, then a fixed 256-byte field, so each text sub-message is 260 bytes. "hi"
// becomes 'h', 'i' and 254 zeros. With terminate false the padding is 'x', so the field holds no
// NUL. Text longer than 256 bytes is cut at 256.
void AddText(Bytes& b, const std::string& text, bool terminate = true) {
    Put32(b, kNetText);
    Bytes field(256, terminate ? 0 : 'x');
    std::memcpy(field.data(), text.data(), std::min<std::size_t>(text.size(), 256));
    b.insert(b.end(), field.begin(), field.end());
}

// Type plus three floats: 16 bytes.
void AddVector(Bytes& b, float x, float y, float z) {
    Put32(b, kNetVector);
    PutFloat(b, x);
    PutFloat(b, y);
    PutFloat(b, z);
}

// Type plus 16 floats counting up from base: 68 bytes. _11 is base and _44 is base + 15, so base
// 10 gives 25 at _44.
void AddMatrix(Bytes& b, float base) {
    Put32(b, kNetMatrix);
    for (int i = 0; i < 16; ++i) PutFloat(b, base + static_cast<float>(i));
}

// The claimed length is written apart from the bytes actually appended. This lets a case claim
// more than it carries, e.g. 3 claimed with only 2 present.
void AddData(Bytes& b, const Bytes& data, std::uint32_t claimed) {
    Put32(b, kNetData);
    Put32(b, claimed);
    b.insert(b.end(), data.begin(), data.end());
}

// Type plus 32 zero bytes: 36 bytes. Dropping one byte makes it a short ping.
void AddPing(Bytes& b) {
    Put32(b, kNetPing);
    b.insert(b.end(), 32, 0);
}

// Expected outcome of parsing one buffer. It gives the number of each kind kept, whether a data
// block survived and its size, and whether a ping was seen.
struct ParseCase {
    const char* name;
    Bytes bytes;
    std::size_t texts, vectors, matrices;
    bool has_data;
    std::size_t data_size;
    bool ping;
};

// Header with count and size 0, then whatever the body appends.
Bytes Build(std::uint32_t count, const std::function<void(Bytes&)>& body) {
    Bytes b = Header(count);
    body(b);
    return b;
}

std::vector<ParseCase> Cases() {
    return {
        {"empty buffer", {}, 0, 0, 0, false, 0, false},
        {"count without sub-messages", Header(5), 0, 0, 0, false, 0, false},
        {"short header", Bytes{1, 0}, 0, 0, 0, false, 0, false},
        {"one of each",
         Build(4,
               [](Bytes& b) {
                   AddText(b, "hi");
                   AddVector(b, 1, 2, 3);
                   AddMatrix(b, 0);
                   AddData(b, {9, 8, 7}, 3);
               }),
         1, 1, 1, true, 3, false},
        {"count promises more than the bytes hold",
         Build(1000000,
               [](Bytes& b) {
                   // The count promises a million sub-messages, but the bytes end after two
                   // vectors. Both vectors are kept and parsing stops at the end of the buffer.
                   AddVector(b, 1, 2, 3);
                   AddVector(b, 4, 5, 6);
               }),
         0, 2, 0, false, 0, false},
        {"count smaller than the sub-messages",
         Build(1,
               [](Bytes& b) {
                   // A count of 1 stops reading after the first vector, though a second one
                   // follows.
                   AddVector(b, 1, 2, 3);
                   AddVector(b, 4, 5, 6);
               }),
         0, 1, 0, false, 0, false},
        {"data length beyond the message",
         Build(2,
               [](Bytes& b) {
                   AddVector(b, 1, 2, 3);
                   // A data length far beyond the buffer drops the data block. The vector read
                   // before it is still kept.
                   AddData(b, {1, 2}, 0xFFFFFFF0u);
               }),
         0, 1, 0, false, 0, false},
        {"data length one past the end",
         Build(1,
               [](Bytes& b) {
                   // Claims 3 bytes with 2 present, so the block ends one byte past the buffer and
                   // is rejected.
                   AddData(b, {1, 2}, 3);
               }),
         0, 0, 0, false, 0, false},
        {"empty data block", Build(1, [](Bytes& b) { AddData(b, {}, 0); }), 0, 0, 0, true, 0,
         false},
        {"a later data block replaces an earlier one",
         Build(2,
               [](Bytes& b) {
                   // Only one data block is kept per message. The later 5-byte block wins over
                   // this 1-byte one.
                   AddData(b, {1}, 1);
                   AddData(b, {1, 2, 3, 4, 5}, 5);
               }),
         0, 0, 0, true, 5, false},
        {"text field without NUL", Build(1, [](Bytes& b) { AddText(b, "", false); }), 1, 0, 0,
         false, 0, false},
        {"truncated text",
         Build(1,
               [](Bytes& b) {
                   AddText(b, "cut");
                   // The field is now 255 bytes, one short of its fixed 256, so the text is
                   // dropped rather than read short.
                   b.pop_back();
               }),
         0, 0, 0, false, 0, false},
        {"truncated matrix",
         Build(1,
               [](Bytes& b) {
                   AddMatrix(b, 0);
                   // Removing the last float leaves 63 floats, and no matrix is produced.
                   b.erase(b.end() - 4, b.end());
               }),
         0, 0, 0, false, 0, false},
        {"type cut in half",
         Build(2,
               [](Bytes& b) {
                   AddVector(b, 1, 2, 3);
                   // Only two bytes of a four-byte type field remain. The vector before it stays
                   // and the fragment is ignored.
                   b.push_back(4);
                   b.push_back(0);
               }),
         0, 1, 0, false, 0, false},
        {"unknown type stops the rest",
         Build(0xFFFFFFFFu,
               [](Bytes& b) {
                   AddVector(b, 1, 2, 3);
                   // Type 77 is unknown. Its size cannot be known, so the vector after it is never
                   // read even though the count allows it.
                   Put32(b, 77);
                   AddVector(b, 4, 5, 6);
               }),
         0, 1, 0, false, 0, false},
        {"ping under a huge count", Build(0xFFFFFFFFu, [](Bytes& b) { AddPing(b); }), 0, 0, 0,
         false, 0, true},
        {"short ping",
         Build(1,
               [](Bytes& b) {
                   AddPing(b);
                   // One byte short of the 32-byte ping body, so no ping is reported.
                   b.pop_back();
               }),
         0, 0, 0, false, 0, false},
    };
}

// Checks only the number of each kind; ContentsAreReadBack checks their values.
TEST(NetParse, CraftedAndHostileBuffers) {
    for (const ParseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ParsedNetMessage m = ParseNetMessage(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(m.texts.size(), c.texts);
        EXPECT_EQ(m.vectors.size(), c.vectors);
        EXPECT_EQ(m.matrices.size(), c.matrices);
        EXPECT_EQ(m.has_data, c.has_data);
        EXPECT_EQ(m.data.size(), c.data_size);
        EXPECT_EQ(m.ping, c.ping);
    }
}

TEST(NetParse, ContentsAreReadBack) {
    Bytes b = Build(4, [](Bytes& b) {
        AddText(b, "hello");
        AddVector(b, 1.5f, -2, 3);
        AddMatrix(b, 10);
        AddData(b, {9, 8, 7}, 3);
    });
    ParsedNetMessage m = ParseNetMessage(b.data(), b.size());
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_STREQ(m.texts[0].CStr(), "hello");
    ASSERT_EQ(m.vectors.size(), 1u);
    EXPECT_EQ(m.vectors[0], D3DXVECTOR3(1.5f, -2, 3));
    ASSERT_EQ(m.matrices.size(), 1u);
    EXPECT_EQ(m.matrices[0]._11, 10.0f);
    // The matrix built from base 10 ends at 10 + 15.
    EXPECT_EQ(m.matrices[0]._44, 25.0f);
    EXPECT_EQ(m.data, (Bytes{9, 8, 7}));

    // A text field without NUL gives its 256 bytes and no more.
    Bytes unterminated = Build(1, [](Bytes& b) { AddText(b, "", false); });
    // The '!' lies past the 256-byte field, so a text without a NUL stops at the field's end. The
    // result is 256 'x's, not 257 characters.
    unterminated.push_back('!');
    m = ParseNetMessage(unterminated.data(), unterminated.size());
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0].Length(), 256);
}

// The outgoing message and the slot-level handling, with networking started on a loopback
// session of its own.
class NetStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
        setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.21.1", 1);
        NetSetPort(27121);
        NetHost("Me", "Local", 4);
    }
    // Closing lets the next test's SetUp host again from a stopped state.
    void TearDown() override { NetClose(); }

    // Puts a player with the given id into slot n, as a create-player message would.
    void Seat(int n, DPNID id, bool host = false) {
        // Writes the slot directly instead of going through a create-player message. player_count
        // is raised by hand to match, so each slot should be seated once.
        NetPlayer& p = Net().players[n];
        p.in_use = 1;
        p.host = host;
        p.player_id = id;
        ++Net().player_count;
    }

    // The handler's part: the message waits in the inbox.
    void Deliver(DPNID id, Bytes bytes) {
        // Fields in order: structure size, sender id, no player context, the buffer, its length,
        // no buffer handle. The handler must return 0 for every message the tests give it.
        DPNMSG_RECEIVE m{sizeof m, id, nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), 0};
        EXPECT_EQ(NetMessageHandler(nullptr, DPN_MSGID_RECEIVE, &m), 0);
    }
    // A message handled and applied, as the next NetUpdate applies it.
    void Handle(DWORD type, void* message) {
        // Applies the inbox at once, as NetUpdate would, without sending or pinging.
        EXPECT_EQ(NetMessageHandler(nullptr, type, message), 0);
        Net().ApplyInbox();
    }
    void Receive(DPNID id, Bytes bytes) {
        Deliver(id, std::move(bytes));
        Net().ApplyInbox();
    }
};

// 296 bytes are made of an 8-byte header, a 260-byte text, a 16-byte vector and 12 bytes of data
// (type, length, 4 bytes). The payload excludes the header: 260 + 16 + 12 = 288.
TEST_F(NetStateTest, AddingTextVectorAndDataBuildsTheDocumentedMessage) {
    NetAddText("hi");
    NetAddVector(1, 2, 3);
    BYTE four[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    NetAddData(four, 4);
    const OutgoingMessage& out = Net().outgoing;
    ASSERT_EQ(out.bytes.size(), 296u);
    EXPECT_EQ(out.count, 3u);
    EXPECT_EQ(out.payload, 288u);
    EXPECT_EQ(out.total, 296u);
    Bytes expected = Header(3, 288);
    AddText(expected, "hi");
    AddVector(expected, 1, 2, 3);
    AddData(expected, {0xDE, 0xAD, 0xBE, 0xEF}, 4);
    EXPECT_EQ(out.bytes, expected);
    // There is nobody to send to, yet the update still clears the message.
    NetUpdate();  // sent or not, the message is emptied
    EXPECT_TRUE(Net().outgoing.bytes.empty());
    EXPECT_EQ(Net().outgoing.total, 0u);
}

TEST_F(NetStateTest, EmptyingTheOutgoingMessageKeepsItsBuffer) {
    // Every frame empties the message: giving its memory back would cost an allocation a frame.
    for (int frame = 0; frame < 3; ++frame) {
        NetAddText("state");
        NetAddVector(1, 2, 3);
        // Capacity is taken after adding, so the clear inside NetUpdate must leave it unchanged.
        std::size_t capacity = Net().outgoing.bytes.capacity();
        NetUpdate();
        EXPECT_TRUE(Net().outgoing.bytes.empty());
        EXPECT_EQ(Net().outgoing.bytes.capacity(), capacity);
    }
}

TEST_F(NetStateTest, ATextOf300CharactersTravelsAsItsFirst255) {
    NetAddText(DXString(300, 'a'));
    Seat(0, 500);
    // Our own outgoing bytes are fed back as if from player 500. The 256-byte field keeps a
    // terminator, so 255 of the 300 characters survive.
    Receive(500, Net().outgoing.bytes);
    EXPECT_EQ(NetGetText(0, 0).Length(), 255);
}

TEST_F(NetStateTest, EachMessageReplacesTheLatestContents) {
    Seat(0, 500);
    Receive(500, Build(3, [](Bytes& b) {
                AddVector(b, 1, 2, 3);
                AddVector(b, 4, 5, 6);
                AddData(b, {1, 2, 3}, 3);
            }));
    // Both vectors of the latest message are readable by index.
    EXPECT_EQ(NetGetVectorCount(0), 2);
    EXPECT_EQ(NetGetVector(0, 1), D3DXVECTOR3(4, 5, 6));
    const BYTE* data = NetGetData(0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[2], 3);
    // A direct text is a message of its own: vectors and data go.
    Receive(500, Build(1, [](Bytes& b) { AddText(b, "direct"); }));
    // A message with only a text clears the vectors and data left by the previous message.
    EXPECT_EQ(NetGetVectorCount(0), 0);
    EXPECT_EQ(NetGetData(0), nullptr);
    EXPECT_STREQ(NetGetText(0, 0).CStr(), "direct");
    // The game's copy stays readable while new messages arrive.
    Receive(500, Build(1, [](Bytes& b) { AddData(b, {7}, 1); }));
    // This pointer is kept across the next Receive. It must still read 7 afterwards, though the
    // slot now holds 8.
    data = NetGetData(0);
    Receive(500, Build(1, [](Bytes& b) { AddData(b, {8}, 1); }));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 7);
}

TEST_F(NetStateTest, GettersGiveTheirEmptyResults) {
    Seat(0, 500);
    // Slot 0 is seated but has received nothing; -1, 10 and 99 lie outside the table. All of them
    // give the same empty results.
    for (int n : {0, -1, 10, 99}) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(NetGetText(n, 0).CStr(), "");
        D3DXVECTOR3 v = NetGetVector(n, 0);
        // An empty vector is NaN in all three parts, not zero.
        EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
        EXPECT_EQ(NetGetMatrix(n, 0), D3DXMATRIX());
        EXPECT_EQ(NetGetData(n), nullptr);
        EXPECT_EQ(NetGetTextCount(n), 0);
    }
    // Names out of range, and a found-host index with no search run, give empty strings.
    EXPECT_STREQ(NetGetPlayerName(10).CStr(), "");
    EXPECT_STREQ(NetGetPlayerHostName(-1).CStr(), "");
    EXPECT_STREQ(NetGetFoundHostName(0).CStr(), "");
}

// The handler only hands messages over: the game's reads in a frame all see the same state,
// and what arrived shows from the next NetUpdate on, the latest message of each player.
TEST_F(NetStateTest, WhatArrivesShowsFromTheNextUpdate) {
    // The manual time source fixes ElapsedTime, and RestoreTimerInitialState with one ElapsedTime
    // call starts the engine timer from zero.
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    RestoreTimerInitialState();
    ElapsedTime();
    Seat(0, 500);
    // Non-zero, so the reset done by the earlier text message can be seen.
    Net().players[0].text_timer = 5;
    Deliver(500, Build(1, [](Bytes& b) { AddText(b, "earlier"); }));
    Deliver(500, Build(2, [](Bytes& b) {
                AddVector(b, 4, 5, 6);
                AddVector(b, 7, 8, 9);
            }));
    // Delivered but not yet applied: the getters still show the old, empty state.
    EXPECT_EQ(NetGetTextCount(0), 0);
    EXPECT_EQ(NetGetVectorCount(0), 0);
    NetUpdate();
    // Only the latest message applies: its two vectors show, and the earlier message's text does
    // not.
    EXPECT_EQ(NetGetTextCount(0), 0);
    EXPECT_EQ(NetGetVectorCount(0), 2);
    EXPECT_EQ(NetGetVector(0, 1), D3DXVECTOR3(7, 8, 9));
    // The earlier message's text still restarted the text timer.
    EXPECT_EQ(Net().players[0].text_timer, 0.0f);
    // Leaves the engine timer as it was found for later tests, before the manual source goes out
    // of scope.
    RestoreTimerInitialState();
}

TEST_F(NetStateTest, MessagesFromASenderWithoutASlotChangeNothing) {
    Seat(0, 500);
    Receive(500, Build(1, [](Bytes& b) { AddVector(b, 1, 2, 3); }));
    // Player 999 has no slot. Its text and vector must not reach slot 0 or anywhere else.
    Receive(999, Build(2, [](Bytes& b) {
                AddText(b, "stranger");
                AddVector(b, 9, 9, 9);
            }));
    EXPECT_EQ(NetGetVectorCount(0), 1);
    EXPECT_EQ(NetGetTextCount(0), 0);
    // Destroying an unknown player leaves the table as it is.
    DPNMSG_DESTROY_PLAYER gone{sizeof gone, 999, nullptr, 0};
    Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
    EXPECT_EQ(NetGetPlayerCount(), 1);
    // Unknown message types are ignored.
    int junk = 0;
    // An unknown message id still returns 0.
    EXPECT_EQ(NetMessageHandler(nullptr, 0x12345678, &junk), 0);
}

TEST_F(NetStateTest, TheHostsNameFromTheConnectReplyIsShortenedToItsField) {
    Seat(0, 500, true);
    // 40 wide characters, no terminator, and an odd byte count.
    std::u16string reply(40, u'h');
    DPNMSG_CONNECT_COMPLETE m{};
    m.dwSize = sizeof m;
    m.pvApplicationReplyData = reply.data();
    // An odd byte count holds 40 whole characters and one stray byte. The name field keeps 29 of
    // them.
    m.dwApplicationReplyDataSize = 81;
    Handle(DPN_MSGID_CONNECT_COMPLETE, &m);
    EXPECT_EQ(NetGetPlayerName(0).Length(), 29);
    // A 3-character reply without a terminator ends where its bytes end.
    std::u16string shorter = u"Abcdef";
    m.pvApplicationReplyData = shorter.data();
    // 6 bytes are three UTF-16 characters, so only "Abc" of the six is read.
    m.dwApplicationReplyDataSize = 6;
    Handle(DPN_MSGID_CONNECT_COMPLETE, &m);
    EXPECT_STREQ(NetGetPlayerName(0).CStr(), "Abc");
}

TEST_F(NetStateTest, TheFoundHostTableKeepsTwentyDistinctSessions) {
    IDirectPlay8Address* sender = nullptr;
    CreateDirectPlay8Address(&sender);
    std::u16string host = u"127.0.0.1-and-more-than-fifteen";
    // The length is in bytes and includes the terminator: (31 + 1) * 2.
    sender->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(), static_cast<DWORD>((host.size() + 1) * 2),
                         DPNA_DATATYPE_STRING);
    std::u16string session = u"A session name well beyond the thirty bytes";
    for (int round = 0; round < 2; ++round)  // the second round repeats every session
        for (std::uint32_t i = 0; i < 30; ++i) {
            DPN_APPLICATION_DESC desc{};
            desc.dwSize = kApplicationDescSize;
            // Data1 runs from 1 to 30, giving 30 distinct instances. The second round repeats them
            // and must add none.
            desc.guidInstance.Data1 = i + 1;
            desc.pwszSessionName = session.data();
            DPNMSG_ENUM_HOSTS_RESPONSE m{};
            m.dwSize = sizeof m;
            m.pAddressSender = sender;
            m.pApplicationDescription = &desc;
            EXPECT_EQ(NetMessageHandler(nullptr, DPN_MSGID_ENUM_HOSTS_RESPONSE, &m), 0);
        }
    sender->Release();
    // The table fills only when the inbox is applied. It keeps the first 20 sessions, so slot 19
    // holds instance 20. The host name is cut to 15 characters and the session name to 29.
    Net().ApplyInbox();
    EXPECT_EQ(Net().found_host_count, 20);
    EXPECT_STREQ(Net().found_hosts[19].host_name, "127.0.0.1-and-m");
    EXPECT_EQ(std::strlen(Net().found_hosts[19].session_name), 29u);
    EXPECT_EQ(Net().found_hosts[19].instance.Data1, 20u);
}

TEST_F(NetStateTest, SendIntervalFromLatency) {
    struct Case {
        float x, before, after;
    } cases[] = {{0.04f, 0.33f, 0.05f}, {0.05f, 1.0f, 0.05f}, {0.08f, 0.33f, 0.1f},
                 {0.25f, 0.05f, 0.33f}, {0.5f, 0.05f, 0.66f}, {1.0f, 0.05f, 1.0f},
                 {1.5f, 0.1f, 0.1f},    {1.5f, 0.66f, 0.66f}};
    // Rows are latency, previous interval, expected interval. Low latencies give 0.05, 0.08 gives
    // 0.1, 0.25 gives 0.33, 0.5 gives 0.66 and 1.0 gives 1.0. At 1.5 the previous interval, 0.1 or
    // 0.66, is kept either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(NetSendIntervalForLatency(c.x, c.before), c.after);
    }
}

TEST_F(NetStateTest, TheFirstPingPassComesAfterMoreThanTenSeconds) {
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    RestoreTimerInitialState();
    ElapsedTime();
    // Starts the ping clock at 0. Ten one-second updates bring it to 10; the pass needs more than
    // that.
    NetSetPingClock(0);
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceSeconds(1.0);
        NetUpdate();
    }
    EXPECT_NEAR(NetGetPingClock(), 10.0f, 1e-3f);  // exactly 10 is not more than 10
    clock.AdvanceSeconds(0.5);
    // At 10.5 the pass runs and the clock goes back to 0.
    NetUpdate();
    EXPECT_EQ(NetGetPingClock(), 0.0f);
    RestoreTimerInitialState();
}

TEST(NetStart, AfterNetCloseTheNextHostUsesPort2701) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.22.1", 1);
    // The next NetHost uses this port because it is set before networking starts.
    NetSetPort(27122);  // chosen before networking starts: kept
    NetHost("Me", "First", 4);
    EXPECT_EQ(NetGetPort(), 27122u);
    NetClose();
    // NetClose reset the port, so this host falls back to 2701. It also has the ping interval of
    // 10 s that TheFirstPingPassComesAfterMoreThanTenSeconds relies on.
    NetHost("Me", "Second", 4);
    EXPECT_EQ(NetGetPort(), 2701u);
    EXPECT_EQ(NetGetPingInterval(), 10.0f);
    NetClose();
    NetClose();  // closing twice is harmless
    EXPECT_EQ(NetGetPlayerCount(), 0);
}

TEST(NetStart, NetCloseRunsAtTeardownBeforeTheDeviceGoes) {
    // Registers the modules so that the teardown steps include NetClose.
    RegisterEngineModules();
    std::vector<std::string> names = LifecycleStepNames(LifecycleEvent::Teardown);
    EXPECT_NE(std::find(names.begin(), names.end(), "NetClose"), names.end());
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.25.1", 1);
    NetSetPort(27125);
    NetHost("Me", "Teardown", 2);
    // The teardown event alone must stop networking and release the peer object.
    RunLifecycleEvent(LifecycleEvent::Teardown);
    EXPECT_EQ(Net().started, 0);
    EXPECT_EQ(Net().peer.Get(), nullptr);
}

}  // namespace
}  // namespace vemtrax
