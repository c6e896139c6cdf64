// The examples make their pictures at start-up instead of shipping them: a 24-bit BMP writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace examples {

// Writes a 24-bit bitmap of size × size pixels; colour(x, y) is 0xRRGGBB with y = 0 the lowest
// row, the order the file stores them in.
inline void WriteBitmap24(const char* path, int size,
                          const std::function<std::uint32_t(int, int)>& colour) {
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const int row = (size * 3 + 3) / 4 * 4;
    b.push_back('B');
    b.push_back('M');
    put(static_cast<std::uint32_t>(54 + row * size), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(size), 4);
    put(static_cast<std::uint32_t>(size), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) put(colour(x, y), 3);
        for (int p = size * 3; p < row; ++p) b.push_back(0);
    }
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

}  // namespace examples
