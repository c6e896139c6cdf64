// Terrain height and light bitmaps: the raw texel read behind its header checks. The first byte
// chooses the side (1 to 16), so that whole bitmaps fit the fuzzer's inputs; the read must take
// exactly the file's texels or refuse and leave the values alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/3d/terrain_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int side = 1 + (data[0] & 15);
    // An exact copy, so that any read past the file's end is caught.
    const std::vector<std::uint8_t> file(data + 1, data + size);
    for (int s : {side, 256, 512}) {
        std::vector<std::uint8_t> values = {7};  // a marker that a refusal must leave in place
        const char* reason = nullptr;
        if (!vemtrax::ReadTerrainBitmap(file.data(), file.size(), s, &values, &reason)) {
            if (values.size() != 1 || values[0] != 7 || reason == nullptr || reason[0] == '\0')
                __builtin_trap();
            continue;
        }
        const auto count = static_cast<std::size_t>(s) * static_cast<std::size_t>(s);
        if (values.size() != count || file.size() < vemtrax::TerrainBitmapBytes(s))
            __builtin_trap();
        for (std::size_t k = 0; k < count; ++k)
            if (values[k] != file[vemtrax::kTerrainBitmapDataOffset + 3 * k]) __builtin_trap();
    }
    return 0;
}
