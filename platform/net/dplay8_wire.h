// The peer-session service's own wire format: little-endian fields written and read with bounds
// checks, since everything read here comes from the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/dplay8.h"

namespace vemtrax::dplay8_wire {

// Control messages between peers (first byte).
enum Kind : std::uint8_t {
    kConnectRequest = 1,  // joiner -> host: application, name, connect data
    kConnectAccept = 2,   // host -> joiner: ids, session, reply data, members
    kConnectReject = 3,   // host -> joiner: result
    kAddPlayer = 4,       // host -> members: a joiner who will introduce itself
    kHello = 5,           // joiner -> member: session instance, id, name
    kHelloAck = 6,        // member -> joiner: id, name
    kPeerInfo = 7,        // anyone -> everyone: new name
    kRemovePlayer = 8,    // host -> members: a player the host destroyed
    kKick = 9,            // host -> a destroyed player
    kPing = 10,           // round-trip probe: stamp
    kPong = 11,           // its echo
};

// Channels: control (reliable), application data, round-trip probes (unreliable).
constexpr std::uint8_t kControlChannel = 0;
constexpr std::uint8_t kDataChannel = 1;
constexpr std::uint8_t kProbeChannel = 2;
constexpr std::size_t kChannelCount = 3;

// Search datagrams on the session port, outside the ENet protocol.
constexpr char kEnumRequestMagic[8] = {'V', 'X', 'E', 'N', 'U', 'M', 'Q', 1};
constexpr char kEnumResponseMagic[8] = {'V', 'X', 'E', 'N', 'U', 'M', 'R', 1};

// Longest name or session name accepted from the wire, in characters; longer ones are cut.
constexpr std::size_t kMaxWireText = 256;

class Writer {
  public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }  // little-endian hosts only (x86, ARM)
    void Guid(const GUID& g) { Raw(&g, sizeof g); }
    void Text(const std::u16string& s) {
        std::size_t n = s.size() < kMaxWireText ? s.size() : kMaxWireText;
        U16(static_cast<std::uint16_t>(n));
        Raw(s.data(), n * 2);
    }
    void Blob(const void* data, std::size_t size) {
        U32(static_cast<std::uint32_t>(size));
        Raw(data, size);
    }
    void Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (size) bytes_.insert(bytes_.end(), p, p + size);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Every read fails once the bytes run out, and stays failed.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    std::size_t Left() const { return ok_ ? size_ - pos_ : 0; }
    std::uint8_t U8() {
        std::uint8_t v = 0;
        Raw(&v, 1);
        return v;
    }
    std::uint16_t U16() {
        std::uint16_t v = 0;
        Raw(&v, 2);
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        Raw(&v, 4);
        return v;
    }
    GUID Guid() {
        GUID g{};
        Raw(&g, sizeof g);
        return g;
    }
    std::u16string Text() {
        std::size_t n = U16();
        if (n > kMaxWireText || n * 2 > Left()) return Fail(), std::u16string();
        std::u16string s(n, u'\0');
        Raw(s.data(), n * 2);
        // A NUL inside ends the text.
        s.resize(std::char_traits<char16_t>::length(s.c_str()));
        return s;
    }
    std::vector<std::uint8_t> Blob() {
        std::size_t n = U32();
        if (n > Left()) return Fail(), std::vector<std::uint8_t>();
        std::vector<std::uint8_t> v(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return v;
    }
    void Raw(void* out, std::size_t size) {
        if (!ok_ || size > size_ - pos_) return Fail();
        std::memcpy(out, data_ + pos_, size);
        pos_ += size;
    }

  private:
    void Fail() { ok_ = false; }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace vemtrax::dplay8_wire
