// One received network message through the parse. Whatever the bytes, the parse keeps to them:
// every sub-message it returns came out of the buffer, so their sizes add up to at most its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/net_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<vemtrax::BYTE> bytes(data, data + size);
    const vemtrax::ParsedNetMessage m = vemtrax::ParseNetMessage(bytes.data(), bytes.size());
    const std::size_t used = m.texts.size() * vemtrax::kNetTextSize +
                             m.vectors.size() * vemtrax::kNetVectorSize +
                             m.matrices.size() * vemtrax::kNetMatrixSize +
                             (m.has_data ? vemtrax::kNetDataHeaderSize + m.data.size() : 0);
    if (size < vemtrax::kNetHeaderSize && used != 0) __builtin_trap();
    if (used > size) __builtin_trap();
    if (!m.has_data && !m.data.empty()) __builtin_trap();
    for (const auto& text : m.texts)
        if (text.Length() > static_cast<int>(vemtrax::kNetTextField)) __builtin_trap();
    return 0;
}
