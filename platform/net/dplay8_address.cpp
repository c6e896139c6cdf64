// Address objects and the ANSI code page conversions of the peer-session service.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/dplay8.h"

namespace vemtrax {

// Our own identifier for the TCP/IP service provider.
const GUID CLSID_DP8SP_TCPIP = {
    0x5e1a7d20, 0x7c0b, 0x4d5e, {0x9a, 0x41, 0x1c, 0x2b, 0x3f, 0x70, 0x05, 0x11}};

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes 0x80..0x9F go through the table, and a zero entry yields '?'. Every other byte is returned
// as its own code point, so ASCII and 0xA0..0xFF map to themselves.
char16_t AnsiCharToWide(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) {
        char16_t w = kCp1252High[c - 0x80];
        return w ? w : u'?';
    }
    return c;
}

// The inverse of AnsiCharToWide: code points below 0x80 and 0xA0..0xFF are returned as the byte,
// and others are searched in the table. Anything not found becomes '?', and that includes
// 0x80..0x9F themselves, since no table entry holds them.
char WideCharToAnsi(char16_t w) {
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return static_cast<char>(w);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == w) return static_cast<char>(0x80 + i);
    return '?';
}

// One named value of an address. For a DWORD, data holds its 4 bytes; for a string, data holds
// 16-bit units ending in a zero unit.
struct Component {
    std::u16string name;
    std::vector<BYTE> data;
    DWORD type;
};

// A reference-counted address: a service provider GUID that may be unset, plus components in the
// order they were first added, with unique names.
class Address final : public IDirectPlay8Address {
  public:
    DWORD AddRef() override { return ++refs_; }
    // The object deletes itself when the count reaches zero, and the private destructor makes this
    // the only way it goes.
    DWORD Release() override {
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetSP(const GUID* sp) override {
        if (!sp) return DPNERR_INVALIDPARAM;
        sp_ = *sp;
        has_sp_ = true;
        return DPN_OK;
    }
    HRESULT GetSP(GUID* sp) override {
        if (!sp) return DPNERR_INVALIDPARAM;
        if (!has_sp_) return DPNERR_DOESNOTEXIST;
        *sp = sp_;
        return DPN_OK;
    }
    HRESULT AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) override {
        // Only DWORD components of exactly 4 bytes and string components are accepted. A null
        // name, or null data with a nonzero size, is rejected before anything is stored.
        if (!name || (!data && size)) return DPNERR_INVALIDPARAM;
        if (type == DPNA_DATATYPE_DWORD && size != 4) return DPNERR_INVALIDPARAM;
        if (type != DPNA_DATATYPE_DWORD && type != DPNA_DATATYPE_STRING) return DPNERR_INVALIDPARAM;
        Component c{name, {}, type};
        c.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        // A string component always carries its terminator.
        if (type == DPNA_DATATYPE_STRING) {
            // An odd byte count drops its last byte so the data is whole 16-bit units; for
            // example, 5 bytes become 4.
            c.data.resize(c.data.size() & ~std::size_t{1});
            // If there is no last unit, or it is not zero, a zero unit is appended. Two
            // unterminated characters (4 bytes) become 6 bytes, and empty data becomes 2 bytes.
            if (c.data.size() < 2 || c.data[c.data.size() - 1] || c.data[c.data.size() - 2]) {
                c.data.push_back(0);
                c.data.push_back(0);
            }
        }
        // A name already present is replaced in place, so it keeps its position and names stay
        // unique.
        for (Component& old : components_)
            if (old.name == c.name) {
                old = std::move(c);
                return DPN_OK;
            }
        components_.push_back(std::move(c));
        return DPN_OK;
    }
    // Looks up the exact name. The type is reported even when the buffer is null or too small, and
    // the size then tells the caller how many bytes to supply on a second call.
    HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) override {
        if (!name || !size || !type) return DPNERR_INVALIDPARAM;
        for (const Component& c : components_) {
            if (c.name != name) continue;
            *type = c.type;
            if (!buffer || *size < c.data.size()) {
                *size = static_cast<DWORD>(c.data.size());
                return DPNERR_BUFFERTOOSMALL;
            }
            std::memcpy(buffer, c.data.data(), c.data.size());
            *size = static_cast<DWORD>(c.data.size());
            return DPN_OK;
        }
        return DPNERR_DOESNOTEXIST;
    }
    // The copy starts with its own count of 1 and its own copy of the GUID, the flag and the
    // components, so later changes to either object do not reach the other.
    HRESULT Duplicate(IDirectPlay8Address** out) override {
        if (!out) return DPNERR_INVALIDPARAM;
        auto* copy = new Address;
        copy->sp_ = sp_;
        copy->has_sp_ = has_sp_;
        copy->components_ = components_;
        *out = copy;
        return DPN_OK;
    }

  private:
    ~Address() override = default;
    std::atomic<DWORD> refs_{1};
    GUID sp_{};
    bool has_sp_ = false;
    std::vector<Component> components_;
};

}  // namespace

// The new address starts with one reference, which the caller owns and must release.
HRESULT CreateDirectPlay8Address(IDirectPlay8Address** out) {
    if (!out) return DPNERR_INVALIDPARAM;
    *out = new Address;
    return DPN_OK;
}

// Converts one byte at a time through AnsiCharToWide. A negative length reads up to the first zero
// byte, and a zero byte ends the copy even within the length.
int AnsiToWide(const char* text, int length, WCHAR* out, int out_capacity) {
    if (!out || out_capacity <= 0) return 0;
    int n = 0;
    // At most out_capacity - 1 characters are written so the terminator always fits. With capacity
    // 4 and "hello", the output is "hel" and 3 is returned; a null text gives an empty string.
    for (int i = 0; text && (length < 0 || i < length) && text[i] && n < out_capacity - 1; ++i)
        out[n++] = AnsiCharToWide(static_cast<unsigned char>(text[i]));
    out[n] = 0;
    return n;
}

// Same limits as AnsiToWide in the other direction, through WideCharToAnsi.
int WideToAnsi(const WCHAR* text, int length, char* out, int out_capacity) {
    if (!out || out_capacity <= 0) return 0;
    int n = 0;
    for (int i = 0; text && (length < 0 || i < length) && text[i] && n < out_capacity - 1; ++i)
        out[n++] = WideCharToAnsi(text[i]);
    out[n] = 0;
    return n;
}

}  // namespace vemtrax
