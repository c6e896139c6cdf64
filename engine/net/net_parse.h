// The receive side of the engine's message format, over a byte buffer: what one message holds.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/dxstring.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/win32_types.h"

namespace vemtrax {

// Sub-message types and sizes.
constexpr DWORD kNetPing = 2;
constexpr DWORD kNetText = 3;
constexpr DWORD kNetVector = 4;
constexpr DWORD kNetMatrix = 5;
constexpr DWORD kNetData = 6;
constexpr std::size_t kNetHeaderSize = 8;
constexpr std::size_t kNetPingSize = 36;
constexpr std::size_t kNetTextSize = 260;
constexpr std::size_t kNetTextField = 256;
constexpr std::size_t kNetVectorSize = 16;
constexpr std::size_t kNetMatrixSize = 68;
constexpr std::size_t kNetDataHeaderSize = 8;

struct ParsedNetMessage {
    bool ping = false;
    std::vector<DXString> texts;
    std::vector<D3DXVECTOR3> vectors;
    std::vector<D3DXMATRIX> matrices;
    bool has_data = false;
    std::vector<BYTE> data;  // the last data sub-message's bytes
};

// Reads the count, then that many sub-messages from offset 8; the header's size field is not
// consulted. A sub-message reaching past the end of the bytes ends the parse. A ping or an
// unknown type does not advance, so the repetitions left would only see it again: the parse
// stops there with the same result, instead of spinning through a hostile count.
ParsedNetMessage ParseNetMessage(const BYTE* bytes, std::size_t size);

}  // namespace vemtrax
