// Height and light bitmaps of terrains (engine-internal): the texels of a 24-bit bitmap read raw
// from byte 54, with the checks that keep the read inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemtrax {

constexpr std::size_t kTerrainBitmapDataOffset = 54;

// Reads side × side texels of 3 bytes each from byte 54 on and keeps the first byte of each:
// texel k = j·side + i gives (*values)[k] for column i, row j. With an uncompressed 24-bit bitmap
// of that size, stored lowest row first, that is the blue channel with the lowest row as row 0.
// The header is checked only as far as the raw read needs: a file that is not a bitmap ("BM"),
// not 24 bits per pixel, compressed, or too short for the texels is refused; then *values is left
// untouched and *reason says why. Width and height are not looked at: the texels are read as
// they lie.
bool ReadTerrainBitmap(const std::uint8_t* data, std::size_t size, int side,
                       std::vector<std::uint8_t>* values, const char** reason);

// Bytes a file needs for side × side texels.
std::size_t TerrainBitmapBytes(int side);

}  // namespace vemtrax
