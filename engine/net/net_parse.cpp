#include "engine/net/net_parse.h"

#include <cstdint>
#include <cstring>

namespace vemtrax {

namespace {

std::uint32_t ReadU32(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

ParsedNetMessage ParseNetMessage(const BYTE* bytes, std::size_t size) {
    ParsedNetMessage out;
    if (!bytes || size < 4) return out;
    std::uint32_t count = ReadU32(bytes);
    std::size_t offset = kNetHeaderSize;
    // Every sub-message that advances takes at least 16 bytes, so the loop ends with the bytes.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (offset > size || size - offset < 4) break;
        std::size_t left = size - offset;
        const BYTE* at = bytes + offset;
        std::uint32_t type = ReadU32(at);
        if (type == kNetPing) {
            if (left < kNetPingSize) break;
            out.ping = true;
            break;  // does not advance
        } else if (type == kNetText) {
            if (left < kNetTextSize) break;
            // Up to the NUL, never past the field: a field without one gives all 256 bytes.
            char text[kNetTextField + 1] = {};
            std::memcpy(text, at + 4, kNetTextField);
            out.texts.emplace_back(text);
            offset += kNetTextSize;
        } else if (type == kNetVector) {
            if (left < kNetVectorSize) break;
            float v[3];
            std::memcpy(v, at + 4, sizeof v);
            out.vectors.emplace_back(v[0], v[1], v[2]);
            offset += kNetVectorSize;
        } else if (type == kNetMatrix) {
            if (left < kNetMatrixSize) break;
            D3DXMATRIX m;
            std::memcpy(&m.m[0][0], at + 4, 64);
            out.matrices.push_back(m);
            offset += kNetMatrixSize;
        } else if (type == kNetData) {
            if (left < kNetDataHeaderSize) break;
            std::uint32_t n = ReadU32(at + 4);
            if (n > left - kNetDataHeaderSize) break;
            out.has_data = true;
            out.data.assign(at + 8, at + 8 + n);
            offset += kNetDataHeaderSize + n;
        } else {
            break;  // unknown: does not advance
        }
    }
    return out;
}

}  // namespace vemtrax
