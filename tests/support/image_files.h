// Image files built in memory for the tests: BMP and headerless DIB of any depth, PNG, and
// writing them to disk. Header-only, so every test program that wants them includes this.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace vemtrax::test_support {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 40-byte info header, then the masks and palette (0x00RRGGBB) as given, then the rows as
// given (already padded, bottom row first unless the height is negative).
inline Bytes MakeDib(int width, int height, int bits, std::uint32_t compression,
                     const std::vector<std::uint32_t>& masks,
                     const std::vector<std::uint32_t>& palette, const Bytes& rows) {
    Bytes b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(bits));
    Put32(b, compression);
    Put32(b, static_cast<std::uint32_t>(rows.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(palette.size()));
    Put32(b, 0);
    for (auto m : masks) Put32(b, m);
    for (auto c : palette) Put32(b, c & 0x00FFFFFF);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// The same behind a 14-byte file header.
inline Bytes MakeBmp(int width, int height, int bits, std::uint32_t compression,
                     const std::vector<std::uint32_t>& masks,
                     const std::vector<std::uint32_t>& palette, const Bytes& rows) {
    Bytes dib = MakeDib(width, height, bits, compression, masks, palette, rows);
    Bytes b = {'B', 'M'};
    Put32(b, static_cast<std::uint32_t>(14 + dib.size()));
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>(14 + dib.size() - rows.size()));
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// Packs rows into 4-byte aligned BMP rows, in the order given.
inline Bytes PadRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const auto& r : rows) {
        out.insert(out.end(), r.begin(), r.end());
        while (out.size() % 4 != 0) out.push_back(0);
    }
    return out;
}

// A 24-bit bottom-up BMP of ARGB pixels given top row first (alpha dropped).
inline Bytes Bmp24(int width, int height, const std::vector<std::uint32_t>& argb) {
    std::vector<Bytes> rows;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = argb[static_cast<std::size_t>(y * width + x)];
            row.push_back(static_cast<std::uint8_t>(c));
            row.push_back(static_cast<std::uint8_t>(c >> 8));
            row.push_back(static_cast<std::uint8_t>(c >> 16));
        }
        rows.push_back(row);
    }
    return MakeBmp(width, height, 24, 0, {}, {}, PadRows(rows));
}

// A DDS file header (128 bytes) with the given size and pixel format; the pixels follow it.
inline Bytes DdsHeader(int width, int height, std::uint32_t pfFlags, std::uint32_t fourCC,
                       std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                       std::uint32_t a) {
    Bytes d = {'D', 'D', 'S', ' '};
    Put32(d, 124);
    Put32(d, 0x1007);
    Put32(d, static_cast<std::uint32_t>(height));
    Put32(d, static_cast<std::uint32_t>(width));
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, 1);
    for (int i = 0; i < 11; ++i) Put32(d, 0);
    Put32(d, 32);
    Put32(d, pfFlags);
    Put32(d, fourCC);
    Put32(d, bits);
    Put32(d, r);
    Put32(d, g);
    Put32(d, b);
    Put32(d, a);
    Put32(d, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(d, 0);
    return d;
}

inline void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// An 8-bit RGBA PNG of ARGB pixels given top row first.
inline Bytes Png(int width, int height, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t c : argb) {
        rgba.push_back(static_cast<std::uint8_t>(c >> 16));
        rgba.push_back(static_cast<std::uint8_t>(c >> 8));
        rgba.push_back(static_cast<std::uint8_t>(c));
        rgba.push_back(static_cast<std::uint8_t>(c >> 24));
    }
    Bytes png;
    stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

inline void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vemtrax::test_support
