// A small GIF encoder of the tests' own: LZW with or without a clear code when the table is full,
// interlaced rows, local and global tables, graphic control extensions, and raw code streams for
// damaged files. Header-only.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vemtrax::test_support {

using GifBytes = std::vector<std::uint8_t>;

// Bits that a table of `entries` colours needs in the packed fields (table holds 2^(bits+1)).
inline int GifTableBits(std::size_t entries) {
    int bits = 0;
    while ((std::size_t{2} << bits) < entries) ++bits;
    return bits;
}

// Codes of the given widths, least significant bit first, in data sub-blocks and the terminator.
inline GifBytes GifPackCodes(const std::vector<std::pair<int, int>>& codes, std::uint8_t minSize) {
    GifBytes packed;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        buffer |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(buffer));
    GifBytes out{minSize};
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                   packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
}

// The LZW codes (with widths) of a run of indices: a clear code first, the end code last. When
// the table is full it either starts again with a clear code or goes on without new entries.
inline std::vector<std::pair<int, int>> GifLzwCodes(const std::vector<std::uint8_t>& indices,
                                                    int minSize, bool clearWhenFull = true) {
    const int clear = 1 << minSize;
    std::vector<std::pair<int, int>> codes;
    std::map<std::pair<int, int>, int> table;
    int width = minSize + 1;
    int next = clear + 2;
    codes.push_back({clear, width});
    int current = -1;
    for (const std::uint8_t c : indices) {
        if (current < 0) {
            current = c;
            continue;
        }
        const auto found = table.find({current, c});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        codes.push_back({current, width});
        if (next < 4096) {
            table[{current, c}] = next++;
            if (next > (1 << width) && width < 12) ++width;
        } else if (clearWhenFull) {
            codes.push_back({clear, width});
            table.clear();
            width = minSize + 1;
            next = clear + 2;
        }
        current = c;
    }
    if (current >= 0) codes.push_back({current, width});
    // The decoder adds one more entry for the last code, which may widen the end code.
    if (current >= 0 && next < 4096 && next + 1 > (1 << width) && width < 12) ++width;
    codes.push_back({clear + 1, width});
    return codes;
}

struct GifImageRecipe {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;      // width x height, rows from the top
    std::vector<std::uint32_t> localTable;  // 0xRRGGBB entries; empty: none
    bool interlaced = false;
    bool control = false;  // write a graphic control extension before the image
    int disposal = 0;
    int delay = 0;
    bool transparent = false;
    int transparentIndex = 0;
    int minCodeSize = 0;  // 0: from the table size (at least 2)
    bool clearWhenFull = true;
    GifBytes rawData;  // when set, written instead of the encoded image data
};

struct GifRecipe {
    std::string version = "89a";
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> globalTable;  // 0xRRGGBB entries; empty: none
    int background = 0;
    std::vector<GifImageRecipe> images;
    std::vector<GifBytes> extensionsBefore;  // raw blocks written before the first image
    bool trailer = true;
};

inline void GifPut16(GifBytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void GifPutTable(GifBytes& b, const std::vector<std::uint32_t>& table) {
    const std::size_t size = std::size_t{2} << GifTableBits(table.size());
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t c = i < table.size() ? table[i] : 0;
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
    }
}

inline GifBytes EncodeGif(const GifRecipe& recipe) {
    GifBytes b;
    b.reserve(64);
    // Byte by byte: GCC 12 misreads a range insert into the 3-byte vector at -O2.
    for (const char c : "GIF" + recipe.version) b.push_back(static_cast<std::uint8_t>(c));
    GifPut16(b, recipe.width);
    GifPut16(b, recipe.height);
    b.push_back(static_cast<std::uint8_t>(
        recipe.globalTable.empty() ? 0x70 : 0xF0 | GifTableBits(recipe.globalTable.size())));
    b.push_back(static_cast<std::uint8_t>(recipe.background));
    b.push_back(0);
    if (!recipe.globalTable.empty()) GifPutTable(b, recipe.globalTable);
    for (const GifBytes& e : recipe.extensionsBefore) b.insert(b.end(), e.begin(), e.end());
    for (const GifImageRecipe& im : recipe.images) {
        if (im.control) {
            b.insert(b.end(), {0x21, 0xF9, 0x04});
            b.push_back(
                static_cast<std::uint8_t>((im.disposal & 7) << 2 | (im.transparent ? 1 : 0)));
            GifPut16(b, im.delay);
            b.push_back(static_cast<std::uint8_t>(im.transparentIndex));
            b.push_back(0);
        }
        b.push_back(',');
        GifPut16(b, im.left);
        GifPut16(b, im.top);
        GifPut16(b, im.width);
        GifPut16(b, im.height);
        std::uint8_t packed = im.interlaced ? 0x40 : 0;
        if (!im.localTable.empty())
            packed |= static_cast<std::uint8_t>(0x80 | GifTableBits(im.localTable.size()));
        b.push_back(packed);
        if (!im.localTable.empty()) GifPutTable(b, im.localTable);
        if (!im.rawData.empty()) {
            b.insert(b.end(), im.rawData.begin(), im.rawData.end());
            continue;
        }
        const auto& table = im.localTable.empty() ? recipe.globalTable : im.localTable;
        int minSize = im.minCodeSize;
        if (minSize == 0) minSize = std::max(2, GifTableBits(table.size()) + 1);
        std::vector<std::uint8_t> rows;
        if (im.interlaced) {
            const int starts[4] = {0, 4, 2, 1};
            const int steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < im.height; y += steps[pass])
                    rows.insert(rows.end(), im.indices.begin() + y * im.width,
                                im.indices.begin() + (y + 1) * im.width);
        } else {
            rows = im.indices;
        }
        const GifBytes data = GifPackCodes(GifLzwCodes(rows, minSize, im.clearWhenFull),
                                           static_cast<std::uint8_t>(minSize));
        b.insert(b.end(), data.begin(), data.end());
    }
    if (recipe.trailer) b.push_back(';');
    return b;
}

inline void WriteGifFile(const std::string& path, const GifBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vemtrax::test_support
