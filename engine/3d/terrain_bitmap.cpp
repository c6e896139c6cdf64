// Raw texels of terrain height and light bitmaps, read without trusting the file's length.
#include "engine/3d/terrain_bitmap.h"

#include <utility>

namespace vemtrax {

namespace {

// Assembles the value from the highest-addressed byte down, so the bytes 24, 0 read as 24.
std::uint32_t Little(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Header positions of the two-byte bit count and the four-byte compression field; the check that
// size reaches 34 keeps both reads inside the data.
constexpr std::size_t kBitCountOffset = 28;
constexpr std::size_t kCompressionOffset = 30;

}  // namespace

// A negative side counts as 0, giving just 54 bytes; side 512 gives 54 + 512·512·3 = 786486.
std::size_t TerrainBitmapBytes(int side) {
    const auto s = static_cast<std::size_t>(side > 0 ? side : 0);
    return kTerrainBitmapDataOffset + s * s * 3;
}

bool ReadTerrainBitmap(const std::uint8_t* data, std::size_t size, int side,
                       std::vector<std::uint8_t>* values, const char** reason) {
    const char* why = nullptr;
    // The checks run in order, so each header read is covered by the size check before it.
    if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M')
        why = "not a bitmap";
    else if (size < kCompressionOffset + 4)
        why = "too short";
    else if (Little(data + kBitCountOffset, 2) != 24)
        why = "not 24 bits per pixel";
    else if (Little(data + kCompressionOffset, 4) != 0)
        why = "compressed";
    else if (side <= 0 || size < TerrainBitmapBytes(side))
        why = "too short";
    if (why != nullptr) {
        if (reason != nullptr) *reason = why;
        return false;
    }
    const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    std::vector<std::uint8_t> out(count);
    const std::uint8_t* texel = data + kTerrainBitmapDataOffset;
    // Only the first byte of each three-byte texel is kept.
    for (std::size_t k = 0; k < count; ++k) out[k] = texel[3 * k];
    if (values != nullptr) *values = std::move(out);
    if (reason != nullptr) *reason = "";
    return true;
}

}  // namespace vemtrax
