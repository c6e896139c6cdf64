// The engine's messages: the outgoing message and its four add operations, the sends, the
// receive side and the getters of what the latest message from each player held; the message
// functions of net.h forward to the one network state.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/net/net_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"

namespace vemtrax {

namespace {

// A message must fit one packet of the session (1 MiB); adds beyond this are refused.
constexpr std::size_t kMaxOutgoingSize = 1000000;

constexpr DWORD kDirectFlags = DPNSEND_NOCOMPLETE | DPNSEND_PRIORITY_HIGH;

void PutU32(BYTE* at, std::uint32_t v) {
    std::memcpy(at, &v, 4);
}

// The text sub-message: at most 255 characters in a zeroed 256-byte field.
std::vector<BYTE> TextSubMessage(const DXString& text) {
    std::vector<BYTE> sub(kNetTextSize, 0);
    PutU32(sub.data(), kNetText);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.Length()), 255);
    std::memcpy(sub.data() + 4, text.CStr(), n);
    return sub;
}

std::vector<BYTE> SingleMessage(const std::vector<BYTE>& sub) {
    // Sized once: an insert behind the header trips GCC 12's -O3 bounds check.
    std::vector<BYTE> bytes(kNetHeaderSize + sub.size(), 0);
    PutU32(bytes.data(), 1);
    PutU32(bytes.data() + 4, static_cast<std::uint32_t>(sub.size()));
    std::copy(sub.begin(), sub.end(), bytes.begin() + kNetHeaderSize);
    return bytes;
}

}  // namespace

// Appends one sub-message and rewrites the header's count and size.
void NetState::AddSubMessage(const std::vector<BYTE>& sub) {
    OutgoingMessage& out = outgoing;
    if (out.bytes.size() + sub.size() + kNetHeaderSize > kMaxOutgoingSize) {
        DebugLog("net_messages.cpp: outgoing message full, sub-message dropped");
        return;
    }
    if (out.bytes.empty()) out.bytes.assign(kNetHeaderSize, 0);
    out.bytes.insert(out.bytes.end(), sub.begin(), sub.end());
    out.count += 1;
    out.payload += static_cast<DWORD>(sub.size());
    out.total = out.payload + kNetHeaderSize;
    PutU32(out.bytes.data(), out.count);
    PutU32(out.bytes.data() + 4, out.payload);
}

// Empties the message and keeps its memory for the next frame's.
void NetState::ClearOutgoing() {
    outgoing.bytes.clear();
    outgoing.count = outgoing.payload = outgoing.total = 0;
}

// One SendTo of one buffer to slot n.
void NetState::SendToSlot(int n, std::vector<BYTE>& bytes, DWORD flags) {
    NetPlayer* p = Slot(n);
    if (!peer || !p || !p->in_use) return;
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), bytes.data()};
    peer->SendTo(p->player_id, &buffer, 1, 0, nullptr, nullptr, flags);
}

void NetState::SendPing(int n) {
    std::vector<BYTE> sub(kNetPingSize, 0);
    PutU32(sub.data(), kNetPing);
    std::vector<BYTE> bytes = SingleMessage(sub);
    SendToSlot(n, bytes, kDirectFlags);
}

void NetState::SendMessage(int n) {
    SendToSlot(n, outgoing.bytes, DPNSEND_NOCOMPLETE);
}

void NetState::SendText(int n, const DXString& text) {
    std::vector<BYTE> bytes = SingleMessage(TextSubMessage(text));
    SendToSlot(n, bytes, kDirectFlags);
}

void NetState::SendTextToAll(const DXString& text) {
    std::vector<BYTE> bytes = SingleMessage(TextSubMessage(text));
    for (int n = 0; n < kNetMaxPlayers; ++n)
        if (players[n].in_use) SendToSlot(n, bytes, kDirectFlags);
}

void NetState::Receive(NetEvent& event) {
    NetPlayer* p = SlotOf(event.id);
    // A sender without a slot changes nothing: its sub-messages were read past and dropped.
    if (!p) return;
    ParsedNetMessage& parsed = event.message;
    ++p->messages_applied;
    if (event.latency_measured)
        p->send_interval = NetSendIntervalForLatency(event.latency, p->send_interval);
    if (event.texts_arrived) p->text_timer = 0;
    p->received_texts = std::move(parsed.texts);
    p->received_vectors = std::move(parsed.vectors);
    p->received_matrices = std::move(parsed.matrices);
    p->received_data.reset();
    p->received_data_size = 0;
    if (parsed.has_data) {
        // A block of at least one byte, so that an empty block still reads as received.
        p->received_data = std::make_unique<BYTE[]>(parsed.data.size() + 1);
        if (!parsed.data.empty())
            std::memcpy(p->received_data.get(), parsed.data.data(), parsed.data.size());
        p->received_data_size = parsed.data.size();
    }
}

const BYTE* NetState::Data(int n) {
    NetPlayer* p = Slot(n);
    if (!p || !p->received_data) return nullptr;
    // A copy of the game's own, which the next message from the player does not replace.
    p->handed_out_data = std::make_unique<BYTE[]>(p->received_data_size + 1);
    std::memcpy(p->handed_out_data.get(), p->received_data.get(), p->received_data_size + 1);
    return p->handed_out_data.get();
}

void NetAddText(const DXString& text) {
    Net().AddSubMessage(TextSubMessage(text));
}

void NetAddVector(float x, float y, float z) {
    std::vector<BYTE> sub(kNetVectorSize, 0);
    PutU32(sub.data(), kNetVector);
    float v[3] = {x, y, z};
    std::memcpy(sub.data() + 4, v, sizeof v);
    Net().AddSubMessage(sub);
}

void NetAddVector(const D3DXVECTOR3& v) {
    NetAddVector(v.x, v.y, v.z);
}

void NetAddMatrix(const D3DXMATRIX& m) {
    std::vector<BYTE> sub(kNetMatrixSize, 0);
    PutU32(sub.data(), kNetMatrix);
    std::memcpy(sub.data() + 4, &m.m[0][0], 64);
    Net().AddSubMessage(sub);
}

void NetAddData(const void* data, int count) {
    if (count < 0 || (!data && count > 0)) return;
    if (static_cast<std::size_t>(count) > kMaxOutgoingSize) {
        DebugLog("net_messages.cpp: data block too large for a message, dropped");
        return;
    }
    std::vector<BYTE> sub(kNetDataHeaderSize + static_cast<std::size_t>(count), 0);
    PutU32(sub.data(), kNetData);
    PutU32(sub.data() + 4, static_cast<std::uint32_t>(count));
    if (count) std::memcpy(sub.data() + kNetDataHeaderSize, data, static_cast<std::size_t>(count));
    Net().AddSubMessage(sub);
}

void NetSendText(int n, const DXString& text) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    Net().SendText(n, text);
}
void NetSendTextToAll(const DXString& text) {
    Net().SendTextToAll(text);
}
void NetSendPing(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    Net().SendPing(n);
}
void NetSendMessage(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    Net().SendMessage(n);
}

int NetGetTextCount(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    return p ? static_cast<int>(p->received_texts.size()) : 0;
}

DXString NetGetText(int n, int k) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    if (!p || k < 0 || k >= static_cast<int>(p->received_texts.size())) return DXString();
    return p->received_texts[static_cast<std::size_t>(k)];
}

int NetGetVectorCount(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    return p ? static_cast<int>(p->received_vectors.size()) : 0;
}

D3DXVECTOR3 NetGetVector(int n, int k) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    if (!p || k < 0 || k >= static_cast<int>(p->received_vectors.size())) {
        float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    return p->received_vectors[static_cast<std::size_t>(k)];
}

int NetGetMatrixCount(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    return p ? static_cast<int>(p->received_matrices.size()) : 0;
}

D3DXMATRIX NetGetMatrix(int n, int k) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    NetPlayer* p = Net().Slot(n);
    if (!p || k < 0 || k >= static_cast<int>(p->received_matrices.size())) return D3DXMATRIX();
    return p->received_matrices[static_cast<std::size_t>(k)];
}

const BYTE* NetGetData(int n) {
    VEMTRAX_CHECK(n, check::SlotFault(n, kNetMaxPlayers));
    return Net().Data(n);
}

}  // namespace vemtrax
