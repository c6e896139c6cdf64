// Writes the seed corpus of every fuzz target: small valid files of each format and form the
// target reads, as <corpus>/<target>/seed-<n>. Run by `make fuzz` before fuzzing; the seeds are
// kept in the repository beside what fuzzing found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sndfile.h>

#include "support/image_files.h"
#include "support/xfile_writer.h"

namespace {

using vemtrax::test_support::Bytes;
using vemtrax::test_support::MakeBmp;
using vemtrax::test_support::MakeDib;
using vemtrax::test_support::PadRows;
using vemtrax::test_support::Put16;
using vemtrax::test_support::Put32;

// Builds width × height ARGB pixels row by row, with alpha 0x80, blue 0x40, red from x * 40 and
// green from y * 60; for example pixel x = 1, y = 2 comes out as 0x80287840.
std::vector<std::uint32_t> Gradient(int width, int height) {
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            argb.push_back(0x80000000u | static_cast<std::uint32_t>(x * 40) << 16 |
                           static_cast<std::uint32_t>(y * 60) << 8 | 0x40u);
    return argb;
}

// Puts one choosing byte ahead of a file. Targets such as the icon and terrain ones read their
// first byte as a choice and the rest as the input.
Bytes Prefixed(std::uint8_t first, const Bytes& rest) {
    Bytes b = {first};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

std::vector<Bytes> BmpSeeds() {
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const Bytes rle8 = {4, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 2, 0, 2, 1, 0, 0, 1};
    const Bytes rle4 = {4, 0x12, 0, 4, 0x31, 0x20, 0, 0, 0, 1};
    // Each file takes a different depth or layout: 24, 4, 1 and 8 bits, two run-length streams
    // with their palette, 16 bits with and without masks, a top-down 32-bit picture (negative
    // height) and 32 bits with four masks.
    std::vector<Bytes> files = {
        MakeBmp(3, 2, 24, 0, {}, {},
                PadRows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}})),
        MakeBmp(4, 2, 4, 0, {}, pal, PadRows({{0x01, 0x23}, {0x32, 0x10}})),
        MakeBmp(8, 2, 1, 0, {}, {0x000000, 0xFFFFFF}, PadRows({{0xA5}, {0x5A}})),
        MakeBmp(2, 2, 8, 0, {}, pal, PadRows({{0, 1}, {2, 3}})),
        MakeBmp(6, 3, 8, 1, {}, pal, rle8),
        MakeBmp(4, 2, 4, 2, {}, pal, rle4),
        MakeBmp(2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, PadRows({{1, 2, 3, 4}, {5, 6, 7, 8}})),
        MakeBmp(2, 2, 16, 0, {}, {}, PadRows({{0xFF, 0x7F, 0, 0x7C}, {0xE0, 0x03, 0x1F, 0}})),
        MakeBmp(2, -2, 32, 0, {}, {}, Bytes(16, 0x80)),
        MakeBmp(2, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Bytes(8, 0x40)),
    };
    std::vector<Bytes> seeds;
    // Whole BMP files get the choosing byte 0, and the headerless DIBs below get 1.
    for (const auto& f : files) seeds.push_back(Prefixed(0, f));
    // Headerless DIBs, and a BMP with the 12-byte core header.
    seeds.push_back(Prefixed(1, MakeDib(2, 2, 8, 0, {}, pal, PadRows({{0, 1}, {2, 3}}))));
    seeds.push_back(Prefixed(1, MakeDib(2, 1, 24, 0, {}, {}, PadRows({{1, 2, 3, 4, 5, 6}}))));
    // Built by hand: a 14-byte file header, the 12-byte header, two palette entries and one row,
    // so the file is 14 + 12 + 6 + 4 = 36 bytes and the pixels start at 14 + 12 + 6 = 32.
    Bytes core = {'B', 'M'};
    Put32(core, 14 + 12 + 6 + 4);
    Put32(core, 0);
    Put32(core, 14 + 12 + 6);
    // The core header gives width, height, planes and bits as 16-bit fields (here 2, 1, 1 and 1),
    // where the larger headers use 32-bit width and height.
    Put32(core, 12);
    Put16(core, 2);
    Put16(core, 1);
    Put16(core, 1);
    Put16(core, 1);
    // Two 3-byte palette entries, as the core header's palette uses. The single 2-pixel row at 1
    // bit is padded to 4 bytes, and its top bit makes the first pixel index 1 and the second index
    // 0.
    core.insert(core.end(), {0, 0, 0, 255, 255, 255, 0x80, 0, 0, 0});
    seeds.push_back(Prefixed(0, core));
    return seeds;
}

std::vector<Bytes> DdsSeeds() {
    using vemtrax::test_support::DdsHeader;
    // Appends n bytes that count up by 37 from start and wrap at 256, so each file's texel data
    // differs from the others'.
    auto withData = [](Bytes header, std::size_t n, std::uint8_t start) {
        for (std::size_t i = 0; i < n; ++i)
            header.push_back(static_cast<std::uint8_t>(start + i * 37));
        return header;
    };
    // Packs four characters with the first in the low byte, so "DXT1" gives 0x31545844.
    auto fourCC = [](const char* s) {
        return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
               static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
    };
    // Each data size matches its header. Block files take whole 4 × 4 blocks, so 5 × 3 DXT3 needs
    // 2 × 1 blocks of 16 bytes (32) and 4 × 4 DXT1 one 8-byte block; the others take width ×
    // height × bits / 8, for example 3 × 2 × 16 / 8 = 12.
    return {
        withData(DdsHeader(4, 4, 0x4, fourCC("DXT1"), 0, 0, 0, 0, 0), 8, 1),
        withData(DdsHeader(5, 3, 0x4, fourCC("DXT3"), 0, 0, 0, 0, 0), 32, 2),
        withData(DdsHeader(4, 4, 0x4, fourCC("DXT5"), 0, 0, 0, 0, 0), 16, 3),
        withData(DdsHeader(2, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 16, 4),
        withData(DdsHeader(2, 2, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0), 12, 5),
        withData(DdsHeader(3, 2, 0x40, 0, 16, 0xF800, 0x07E0, 0x1F, 0), 12, 6),
        withData(DdsHeader(2, 2, 0x41, 0, 16, 0x0F00, 0x00F0, 0x0F, 0xF000), 8, 7),
        withData(DdsHeader(2, 2, 0x20000, 0, 8, 0xFF, 0, 0, 0), 4, 8),
        withData(DdsHeader(2, 2, 0x4, 21, 0, 0, 0, 0, 0), 16, 9),
    };
}

// The string's characters, without a terminating zero.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Covers both sample widths. With maxval 65535 a sample takes two bytes, so the 3 × 1 grey picture
// needs 6; with maxval 255 or 15 it takes one, so the 2 × 2 colour picture needs 12 and the 2 × 2
// grey one needs 4. One header also holds a comment.
std::vector<Bytes> PpmSeeds() {
    Bytes p6 = Text("P6\n2 2\n255\n");
    for (int i = 0; i < 12; ++i) p6.push_back(static_cast<std::uint8_t>(i * 20));
    Bytes p5 = Text("P5 # grey\n3 1 65535\n");
    for (int i = 0; i < 6; ++i) p5.push_back(static_cast<std::uint8_t>(i * 50));
    Bytes p5small = Text("P5\n2 2\n15\n");
    p5small.insert(p5small.end(), {0, 5, 10, 15});
    return {p6, p5, p5small};
}

std::vector<Bytes> ImageSeeds() {
    using vemtrax::test_support::AppendBytes;
    // Converts Gradient's ARGB words into the RGBA byte order that the stb writers read.
    const auto argb = Gradient(5, 3);
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t c : argb) {
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
    }
    Bytes tga;
    // stb writes TGA with run-length packing while stbi_write_tga_with_rle is 1. It is turned off
    // for the one raw file and then set back, so later TGA writes pack again.
    stbi_write_tga_to_func(AppendBytes, &tga, 5, 3, 4, rgba.data());
    Bytes tgaRaw;
    stbi_write_tga_with_rle = 0;
    // With fewer than 4 channels the writers read the start of the same buffer as tightly packed
    // pixels, so these files hold other values than a reduction of the 4-channel picture.
    stbi_write_tga_to_func(AppendBytes, &tgaRaw, 5, 3, 3, rgba.data());
    stbi_write_tga_with_rle = 1;
    Bytes grey;
    // A stride of 5 bytes is one grey byte per pixel for a width of 5.
    stbi_write_png_to_func(AppendBytes, &grey, 5, 3, 1, rgba.data(), 5);
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    Bytes jpg;
    // Quality 90 for colour and 50 for grey, so both quantisation levels are seeded.
    stbi_write_jpg_to_func(AppendBytes, &jpg, 8, 8, 3, rgb.data(), 90);
    Bytes jpgGrey;
    stbi_write_jpg_to_func(AppendBytes, &jpgGrey, 8, 8, 1, rgb.data(), 50);
    return {vemtrax::test_support::Png(5, 3, argb), grey, jpg, jpgGrey, tga, tgaRaw};
}

// An .ico file of the given entries: (width, height, bits, image bytes).
struct IconEntry {
    // Ico stores width and height in single directory bytes, so only values up to 255 keep their
    // value through its casts.
    int width, height, bits;
    Bytes image;
};

Bytes Ico(const std::vector<IconEntry>& entries) {
    // ICO directory: reserved 0, type 1 and the entry count, then one 16-byte entry per picture,
    // then the pictures in the same order.
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(entries.size()));
    // The first picture follows the 6-byte header and every entry, so three entries put it at 6 +
    // 48 = 54; each later one starts where the previous picture ends.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const auto& e : entries) {
        b.push_back(static_cast<std::uint8_t>(e.width));
        b.push_back(static_cast<std::uint8_t>(e.height));
        // The colour count and the reserved byte are both left 0.
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, static_cast<std::uint32_t>(e.bits));
        Put32(b, static_cast<std::uint32_t>(e.image.size()));
        Put32(b, offset);
        offset += static_cast<std::uint32_t>(e.image.size());
    }
    for (const auto& e : entries) b.insert(b.end(), e.image.begin(), e.image.end());
    return b;
}

// An icon entry's DIB: the header's height counts colour rows and mask rows.
Bytes IconDib(int side, int bits, const std::vector<std::uint32_t>& palette) {
    // Colour rows are rounded up to whole 32-bit words: side 4 at 4 bits gives (16 + 31) / 32 * 4
    // = 4 bytes, and side 4 at 32 bits gives 16.
    const std::size_t colorStride = (static_cast<std::size_t>(side) * bits + 31) / 32 * 4;
    // The AND mask has 1 bit per pixel with the same rounding, so side 8 gives 4 bytes a row.
    const std::size_t maskStride = (static_cast<std::size_t>(side) + 31) / 32 * 4;
    Bytes rows;
    for (int y = 0; y < side; ++y)
        for (std::size_t i = 0; i < colorStride; ++i)
            rows.push_back(static_cast<std::uint8_t>(y * 16 + i * 3));
    // Mask rows alternate between 0x0F and 0, so both masked and unmasked pixels occur.
    for (int y = 0; y < side; ++y)
        for (std::size_t i = 0; i < maskStride; ++i) rows.push_back(y % 2 == 0 ? 0x0F : 0);
    // The height is side * 2 because the header counts the colour rows and the mask rows together.
    return MakeDib(side, side * 2, bits, 0, {}, palette, rows);
}

std::vector<Bytes> IcoSeeds() {
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // One directory mixes 32-bit and 4-bit DIB entries with a PNG entry.
    const Bytes ico = Ico({{4, 4, 32, IconDib(4, 32, {})},
                           {4, 4, 4, IconDib(4, 4, pal)},
                           {2, 2, 32, vemtrax::test_support::Png(2, 2, Gradient(2, 2))}});
    const Bytes one = Ico({{8, 8, 8, IconDib(8, 8, pal)}});
    const Bytes mono = Ico({{8, 8, 1, IconDib(8, 1, {0x000000, 0xFFFFFF})}});
    // The icon target maps the first byte's low two bits to side 0, 16, 32 or 48. The mixed
    // directory is therefore tried at its own size and at 16, the single-entry files at 32 and 48,
    // and the last seed, a plain BMP, goes down the single-picture path.
    return {Prefixed(0, ico), Prefixed(1, ico), Prefixed(2, one), Prefixed(3, mono),
            Prefixed(0, vemtrax::test_support::Bmp24(2, 2, Gradient(2, 2)))};
}

std::vector<Bytes> FileStreamSeeds() {
    Bytes table;  // HI.DAT as the game writes it first: twelve times "None" and 0
    for (int i = 0; i < 12; ++i) {
        Bytes entry = Text("None");
        entry.push_back(0);
        // Each entry is "None", a zero byte and a 32-bit value that falls by 100 from 1200 to 100:
        // 9 bytes an entry, 108 in all.
        Put32(entry, static_cast<std::uint32_t>(1200 - i * 100));
        table.insert(table.end(), entry.begin(), entry.end());
    }
    // 31 bytes hold three whole entries (27 bytes) and cut the fourth after its four letters,
    // before its zero byte.
    Bytes shortTable(table.begin(), table.begin() + 31);
    // Text with CRLF, LF, CR and LF-CR line endings, and a short binary record.
    return {table, shortTable, Text("line one\r\nline two\nthree\rfour\n\r"), Bytes{0, 0, 0, 0, 7}};
}

// GIF image data: LZW with a clear code before every few pixels, so that the codes never grow
// past their first width and any decoder reads them the same way.
Bytes GifImageData(int minCodeSize, const std::vector<int>& indices) {
    // Clear is 1 << minCodeSize and end is clear + 1, and every code is written at minCodeSize + 1
    // bits.
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    // After a clear the first free entry is clear + 2, and every code after the first adds one. At
    // clear − 3 codes per clear the table stops at 2 × clear − 2, below where the width would
    // grow, whichever way a decoder counts. minCodeSize must be at least 2, or perClear is zero.
    const std::size_t perClear = static_cast<std::size_t>(clear - 3);
    std::vector<int> codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % perClear == 0) codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    codes.push_back(clear + 1);
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Codes are packed least significant bit first. For minCodeSize 2 and one pixel 0, the codes
    // 4, 0, 5 make 4 | 0 << 3 | 5 << 6 = 324, written as 0x44 followed by the leftover bit 0x01.
    for (int code : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
    Bytes out = {static_cast<std::uint8_t>(minCodeSize)};
    // Split into sub-blocks of at most 255 bytes, each led by its length, and closed by a zero
    // block; the example becomes 2, 2, 0x44, 0x01, 0.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    return out;
}

Bytes GifImage(int left, int top, int width, int height, std::uint8_t flags, const Bytes& table,
               int minCodeSize, const std::vector<int>& indices) {
    // Image descriptor: ',' then position, size, flags and the local table if the flags name one.
    // With flags 0xC1 the table holds 2^(1+1) = 4 colours (12 bytes) and the picture is
    // interlaced.
    Bytes b = {','};
    Put16(b, static_cast<std::uint32_t>(left));
    Put16(b, static_cast<std::uint32_t>(top));
    Put16(b, static_cast<std::uint32_t>(width));
    Put16(b, static_cast<std::uint32_t>(height));
    b.push_back(flags);
    b.insert(b.end(), table.begin(), table.end());
    const Bytes data = GifImageData(minCodeSize, indices);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes GifControl(std::uint8_t flags, int delay, std::uint8_t transparent) {
    // Graphic control extension: block size 4, the flags (bit 0 means a transparent index is used,
    // bits 2 to 4 hold disposal), the delay in hundredths of a second, the transparent index and a
    // zero terminator.
    Bytes b = {'!', 0xF9, 4, flags};
    Put16(b, static_cast<std::uint32_t>(delay));
    b.push_back(transparent);
    b.push_back(0);
    return b;
}

Bytes GifStart(const char* version, int width, int height, std::uint8_t flags,
               std::uint8_t background, const Bytes& table) {
    // Header: the version text, canvas size, flags, background index and a zero aspect byte, then
    // the global table when flag bit 7 is set. Its size bits give 2^(n+1) entries, so 0x80 expects
    // 6 bytes and 0x81 expects 12.
    Bytes b = Text(version);
    Put16(b, static_cast<std::uint32_t>(width));
    Put16(b, static_cast<std::uint32_t>(height));
    b.insert(b.end(), {flags, background, 0});
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

std::vector<Bytes> GifSeeds() {
    const Bytes four = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // One transparent pixel.
    Bytes tiny = GifStart("GIF89a", 1, 1, 0x80, 0, {255, 255, 255, 0, 0, 0});
    // Flags 0x01 with index 0 make the lone pixel, written with index 0, transparent.
    const Bytes control = GifControl(0x01, 0, 0);
    tiny.insert(tiny.end(), control.begin(), control.end());
    const Bytes pixel = GifImage(0, 0, 1, 1, 0, {}, 2, {0});
    tiny.insert(tiny.end(), pixel.begin(), pixel.end());
    tiny.push_back(';');
    // A still picture of four colours.
    Bytes still = GifStart("GIF87a", 4, 3, 0x81, 0, four);
    const Bytes image = GifImage(0, 0, 4, 3, 0, {}, 2, {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2});
    still.insert(still.end(), image.begin(), image.end());
    still.push_back(';');
    // Two frames: delays, disposal to background, a transparent index, a comment, a loop count,
    // and a second frame placed inside the canvas with a local table, interlaced.
    Bytes anim = GifStart("GIF89a", 3, 4, 0x81, 1, four);
    const Bytes loop = {'!', 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                        'E', '2',  '.', '0', 3,   1,   0,   0,   0};
    const Bytes comment = {'!', 0xFE, 3, 'h', 'i', '!', 0};
    const Bytes first = GifControl(0x08, 10, 0);
    const Bytes frame1 = GifImage(0, 0, 3, 4, 0, {}, 2, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0});
    // Flags 0x05 give disposal 1 with transparent index 3, and the delay is 25 hundredths.
    const Bytes second = GifControl(0x05, 25, 3);
    const Bytes frame2 = GifImage(1, 1, 2, 3, 0xC1, {9, 9, 9, 200, 100, 50, 1, 2, 3, 4, 5, 6}, 2,
                                  {0, 1, 3, 1, 0, 3});
    for (const Bytes* part : {&loop, &comment, &first, &frame1, &second, &frame2})
        anim.insert(anim.end(), part->begin(), part->end());
    anim.push_back(';');
    return {tiny, still, anim};
}

// Network messages: a count and a size field, then the sub-messages.
Bytes NetMessage(std::uint32_t count, const std::vector<Bytes>& parts) {
    // The size counts the 8 header bytes and every part, so one 36-byte part gives 44. The count
    // is written as given and is not taken from parts.size().
    Bytes b;
    Put32(b, count);
    std::uint32_t size = 8;
    for (const auto& p : parts) size += static_cast<std::uint32_t>(p.size());
    Put32(b, size);
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::vector<Bytes> NetSeeds() {
    // Each sub-message starts with a 32-bit type. The text one is its type, the string and zero
    // fill up to 260 bytes.
    Bytes text;
    Put32(text, 3);
    const Bytes hello = Text("hello");
    text.insert(text.end(), hello.begin(), hello.end());
    text.resize(260, 0);
    Bytes vector;
    Put32(vector, 4);
    // Three IEEE single-precision floats: 1, 2 and −3.
    for (std::uint32_t f : {0x3F800000u, 0x40000000u, 0xC0400000u}) Put32(vector, f);
    Bytes matrix;
    Put32(matrix, 5);
    // Sixteen floats with 1 at indices 0, 5, 10 and 15, which is the diagonal of a 4 × 4 identity
    // matrix.
    for (int i = 0; i < 16; ++i) Put32(matrix, i % 5 == 0 ? 0x3F800000u : 0u);
    Bytes data;
    Put32(data, 6);
    // This part carries its own length, 5, before its bytes.
    Put32(data, 5);
    data.insert(data.end(), {1, 2, 3, 4, 5});
    Bytes ping;
    Put32(ping, 2);
    ping.resize(36, 0);
    Bytes unknown;
    Put32(unknown, 99);
    Put32(unknown, 0);
    // The seeds vary order and repetition, and one ends with the part named unknown.
    return {NetMessage(1, {ping}), NetMessage(4, {text, vector, matrix, data}),
            NetMessage(3, {vector, data, vector}), NetMessage(2, {data, unknown}),
            NetMessage(5, {matrix})};
}

// Session protocol scripts: a mode byte (0 host, 1 join), then records of command, argument,
// 16-bit payload size and payload (fuzz_session_protocol.cpp). Wire texts are a 16-bit length
// and UTF-16; the application and session identifiers are zero.
class SessionScript {
  public:
    // The script starts with the mode byte that the session target reads first.
    explicit SessionScript(std::uint8_t mode) : bytes_{mode} {}
    // Appends one record. The size field is 16 bits, so a payload must stay under 65536 bytes to
    // read back as written.
    SessionScript& Do(std::uint8_t command, std::uint8_t arg, const Bytes& payload = {}) {
        bytes_.push_back(command);
        bytes_.push_back(arg);
        Put16(bytes_, static_cast<std::uint32_t>(payload.size()));
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        return *this;
    }
    const Bytes& Get() const { return bytes_; }

  private:
    Bytes bytes_;
};

struct Wire {
    Bytes b;
    // Each writer appends to b and returns the builder, so calls chain and the result is taken
    // from b.
    Wire& U8(std::uint8_t v) { return b.push_back(v), *this; }
    Wire& U16(std::uint32_t v) { return Put16(b, v), *this; }
    Wire& U32(std::uint32_t v) { return Put32(b, v), *this; }
    Wire& Guid() { return b.insert(b.end(), 16, 0), *this; }
    // The length goes first as 16 bits, then each character widened to one 16-bit unit: "Joe"
    // gives 3, 0, 'J', 0, 'o', 0, 'e', 0.
    Wire& Text(const std::string& s) {
        U16(static_cast<std::uint32_t>(s.size()));
        for (char c : s) U16(static_cast<std::uint8_t>(c));
        return *this;
    }
    // A 32-bit length, then the raw bytes.
    Wire& Blob(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

std::vector<Bytes> SessionProtocolSeeds() {
    // Commands: 0 link up (argument 0x80 and up: an existing link), 0x01/0x11/0x21 a packet on
    // the control/data/probe channel, 2 link down, 3 time passes, 4 the application's answer,
    // 5 the host removes a player, 6 a search datagram.
    constexpr std::uint32_t kBob = 0x0200007F;  // 127.0.0.2
    const Bytes request = Wire().U8(1).Guid().Text("Joe").Blob("").b;
    const Bytes accept = Wire()
                             .U8(2)
                             .U32(3)
                             .U32(1)
                             .Guid()
                             .Guid()
                             .U32(4)
                             .U32(0)
                             .Text("S")
                             .Text("Host")
                             .Blob("r")
                             .U32(1)
                             .U32(2)
                             .U32(kBob)
                             .U16(2701)
                             .Text("Bob")
                             .b;
    const Bytes lonely = Wire()
                             .U8(2)
                             .U32(2)
                             .U32(1)
                             .Guid()
                             .Guid()
                             .U32(4)
                             .U32(0)
                             .Text("S")
                             .Text("Host")
                             .Blob("")
                             .U32(0)
                             .b;
    const Bytes search =
        Wire().U8('V').U8('X').U8('E').U8('N').U8('U').U8('M').U8('Q').U8(1).Guid().U32(7).b;
    // Links up a fresh link, sends a request on the control channel, gives an answer with bit 0
    // set and "hi", then sends data and probe packets and advances time by 10 × 100 = 1000. A
    // second link and request follow, then an answer with bit 0 clear and removal of player 2.
    // Answers are taken from the indicated connects in order.
    SessionScript host(0);
    host.Do(0, 1)
        .Do(0x01, 0, request)
        .Do(4, 1, Text("hi"))
        .Do(0x11, 0, {2, 0, 0, 0, 0, 0, 0, 0})
        .Do(0x21, 0, Wire().U8(10).U32(5).b)
        .Do(3, 10)
        .Do(0, 2)
        .Do(0x01, 1, Wire().U8(1).Guid().Text("Ann").Blob("x").b)
        .Do(4, 0)
        .Do(5, 2);
    SessionScript joiner(1);
    // Arguments 0x80 and up reuse books.links[arg % count]. While only the link dialled by the
    // join is known, both 0x80 and 0x81 pick it, since any number % 1 = 0; Do(0, 5) makes a fresh
    // link.
    joiner.Do(0, 0x80)
        .Do(0x01, 0, accept)
        .Do(0, 0x81)
        .Do(0x01, 1, Wire().U8(6).U32(2).Text("Bob").b)
        .Do(0, 5)
        .Do(0x01, 2, Wire().U8(5).Guid().U32(4).Text("Dan").b)
        .Do(0x01, 0, Wire().U8(4).U32(4).U32(kBob).U16(2702).Text("Dan").b)
        .Do(0x01, 0, Wire().U8(7).Text("Hostess").b)
        .Do(0x01, 0, Wire().U8(8).U32(4).b)
        .Do(2, 0)
        .Do(0x21, 1, Wire().U8(11).U32(0).b);
    SessionScript rejected(1);
    // A single type 3 answer on the dialled link, carrying a 32-bit value.
    rejected.Do(0, 0x80).Do(0x01, 0, Wire().U8(3).U32(0x80158680u).b);
    SessionScript kicked(1);
    // Joins through lonely, whose tail has a count of 0 where accept has 1 and an entry, then
    // sends a type 9 message with no body.
    kicked.Do(0, 0x80).Do(0x01, 0, lonely).Do(0x01, 0, Wire().U8(9).b);
    SessionScript searched(0);
    // Command 6 falls to the target's default case, which asks AnswerSearch about the payload and
    // traps if a reply comes for a search that is not ours.
    searched.Do(6, 0, search);
    return {host.Get(), joiner.Get(), rejected.Get(), kicked.Get(), searched.Get()};
}

// A WAV file: RIFF WAVE, then the given chunks (id, body).
Bytes Wav(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes body = Text("WAVE");
    for (const auto& [id, data] : chunks) {
        const Bytes name = Text(id);
        body.insert(body.end(), name.begin(), name.end());
        Put32(body, static_cast<std::uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        // An odd body gets a pad byte that its size does not count, which keeps the next chunk at
        // an even offset.
        if (data.size() % 2 != 0) body.push_back(0);
    }
    Bytes b = Text("RIFF");
    // The RIFF size counts "WAVE" and every chunk with its pad byte. The first seed's 16-byte fmt
    // and 32-byte data give 4 + 24 + 40 = 68.
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes WavFormat(int tag, int channels, int rate, int blockAlign, int bits, const Bytes& extra) {
    Bytes f;
    Put16(f, static_cast<std::uint32_t>(tag));
    Put16(f, static_cast<std::uint32_t>(channels));
    Put32(f, static_cast<std::uint32_t>(rate));
    // Average bytes a second is rate × block align, for example 22050 × 4 = 88200 for 16-bit
    // stereo.
    Put32(f, static_cast<std::uint32_t>(rate * blockAlign));
    Put16(f, static_cast<std::uint32_t>(blockAlign));
    Put16(f, static_cast<std::uint32_t>(bits));
    // Only formats other than PCM (tag 1) carry the extra-size field and its bytes.
    if (tag != 1) {
        Put16(f, static_cast<std::uint32_t>(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
    }
    return f;
}

std::vector<Bytes> WavSeeds() {
    Bytes ramp;
    for (int i = 0; i < 32; ++i) ramp.push_back(static_cast<std::uint8_t>(i * 8));
    Bytes ima(36, 0);  // one IMA ADPCM block: a 4-byte header and 64 samples after it
    for (std::size_t i = 4; i < ima.size(); ++i) ima[i] = static_cast<std::uint8_t>(i * 7);
    Bytes imaExtra;
    // Samples per block are the header's sample plus two per byte of the 32 data bytes: 1 + 64 =
    // 65.
    Put16(imaExtra, 65);
    Bytes floats;
    // The floats 0.5, −0.5, 0.25 and 0 for the 32-bit float format, tag 3.
    for (std::uint32_t f : {0x3F000000u, 0xBF000000u, 0x3E800000u, 0u}) Put32(floats, f);
    return {
        Wav({{"fmt ", WavFormat(1, 1, 8000, 1, 8, {})}, {"data", ramp}}),
        Wav({{"fmt ", WavFormat(1, 2, 22050, 4, 16, {})},
             {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0}},
             {"data", ramp}}),
        Wav({{"fmt ", WavFormat(7, 1, 8000, 1, 8, {})}, {"data", ramp}}),
        Wav({{"fmt ", WavFormat(3, 1, 11025, 4, 32, {})}, {"data", floats}}),
        Wav({{"fmt ", WavFormat(0x11, 1, 8000, 36, 4, imaExtra)}, {"data", ima}}),
    };
}

// A short tone encoded by libsndfile in `format`, read back as bytes.
Bytes EncodedTone(const std::filesystem::path& scratch, int format, int rate, int channels,
                  int frames) {
    // Interleaved 16-bit samples. Each channel is a sawtooth with its own step (300 for channel 0,
    // 500 for channel 1), wrapped into −8000 to 7999.
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>((i * (300 + 200 * c)) % 16000 - 8000));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // The tone is written to the scratch path, read back whole and removed, so each format can
    // reuse one path.
    SNDFILE* f = sf_open(scratch.string().c_str(), SFM_WRITE, &info);
    // If the file cannot be opened the seed is empty, and WriteSeeds still writes it.
    if (f == nullptr) return {};
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    std::ifstream in(scratch, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(scratch);
    return bytes;
}

// The encoder picks a random stream serial number; a fixed one (and the page checksums that go
// with it) keeps the seeds the same from run to run.
Bytes FixedOggSerial(Bytes ogg) {
    // The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, starting at 0, taken
    // over the page with its checksum field zeroed.
    auto crc = [](const std::uint8_t* p, std::size_t n) {
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= static_cast<std::uint32_t>(p[i]) << 24;
            for (int b = 0; b < 8; ++b)
                c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        return c;
    };
    std::size_t at = 0;
    // Walks page by page while a 27-byte header starting "OggS" fits; std::begin("OggS") compares
    // only its four letters.
    while (at + 27 <= ogg.size() &&
           std::equal(ogg.begin() + static_cast<std::ptrdiff_t>(at),
                      ogg.begin() + static_cast<std::ptrdiff_t>(at + 4), std::begin("OggS"))) {
        // Header byte 26 is the segment count. A page is the 27-byte header, the segment table and
        // the sum of the table's lacing values.
        const std::size_t segments = ogg[at + 26];
        // A page that is cut short stops the walk and leaves the rest unchanged.
        if (at + 27 + segments > ogg.size()) break;
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) length += ogg[at + 27 + i];
        if (at + length > ogg.size()) break;
        // The serial number sits at bytes 14 to 17, little-endian, and the checksum at 22 to 25 is
        // zeroed before the sum is taken.
        for (std::size_t i = 0; i < 4; ++i) {
            ogg[at + 14 + i] = static_cast<std::uint8_t>(0x5EED0000u >> (8 * i));
            ogg[at + 22 + i] = 0;
        }
        const std::uint32_t sum = crc(ogg.data() + at, length);
        for (std::size_t i = 0; i < 4; ++i)
            ogg[at + 22 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        at += length;
    }
    return ogg;
}

// Ogg Vorbis is as small as its codebooks allow (about 3 KiB); MP3 a few frames.
std::vector<Bytes> OggSeeds(const std::filesystem::path& scratch) {
    // Two tones: mono at 8000 Hz and stereo at 11025 Hz.
    const int ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return {FixedOggSerial(EncodedTone(scratch, ogg, 8000, 1, 400)),
            FixedOggSerial(EncodedTone(scratch, ogg, 11025, 2, 300))};
}

std::vector<Bytes> Mp3Seeds(const std::filesystem::path& scratch) {
    const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    return {EncodedTone(scratch, mp3, 8000, 1, 1200), EncodedTone(scratch, mp3, 22050, 2, 1200)};
}

// Terrain bitmaps behind the byte that chooses the side (1 + low four bits): a valid 4 × 4 one,
// and broken ones: cut short, 32-bit, compressed, not a bitmap, and too small for the side.
std::vector<Bytes> TerrainSeeds() {
    // A 4 × 4 24-bit BMP. The choosing byte 3 gives side 1 + 3 = 4 in the terrain target, which
    // also tries sides 256 and 512 on each seed.
    const Bytes valid = vemtrax::test_support::Bmp24(4, 4, Gradient(4, 4));
    // Five bytes short of its last texels.
    Bytes cut(valid.begin(), valid.end() - 5);
    Bytes deep = MakeBmp(4, 4, 32, 0, {}, {}, Bytes(64, 0x33));
    Bytes packed = valid;
    packed[30] = 1;  // compression
    Bytes other = valid;
    other[0] = 'P';
    other[1] = 'K';
    // Prefix 7 asks for side 8, too large for a 4 × 4 file. Prefix 0 asks for side 1 from a file
    // cut to 40 bytes, inside its header.
    return {Prefixed(3, valid),
            Prefixed(3, cut),
            Prefixed(3, deep),
            Prefixed(3, packed),
            Prefixed(3, other),
            Prefixed(7, valid),
            Prefixed(0, Bytes(valid.begin(), valid.begin() + 40))};
}

// A RIFF chunk: id, size, body and the pad byte of an odd size.
void PutChunk(Bytes& out, const std::string& id, const Bytes& body) {
    const Bytes name = Text(id);
    out.insert(out.end(), name.begin(), name.end());
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
}

// A LIST body: the list type, then its chunks, to be wrapped by PutChunk as "LIST".
Bytes RiffList(const std::string& type, const Bytes& body) {
    Bytes b = Text(type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// An AVI of one video stream: main header, stream header and format (a BITMAPINFOHEADER with
// `palette` after it), the frames as `chunkId` chunks in "movi", and the index of key frames.
Bytes Avi(int width, int height, int bits, const std::string& handler, std::uint32_t compression,
          const std::string& chunkId, const std::vector<Bytes>& frames,
          const std::vector<std::uint32_t>& palette) {
    const auto count = static_cast<std::uint32_t>(frames.size());
    Bytes avih;
    // Main header: 40000 microseconds a frame (25 a second, matching the stream's rate), then max
    // bytes a second, padding, flags 0x10 marking an index, total frames, initial frames, one
    // stream and the buffer size. Width, height and four reserved words follow.
    for (std::uint32_t v : {40000u, 0u, 0u, 0x10u, count, 0u, 1u, 0u}) Put32(avih, v);
    Put32(avih, static_cast<std::uint32_t>(width));
    Put32(avih, static_cast<std::uint32_t>(height));
    for (int i = 0; i < 4; ++i) Put32(avih, 0);
    Bytes strh = Text("vids");
    const Bytes fcc = Text(handler);
    strh.insert(strh.end(), fcc.begin(), fcc.end());
    Put32(strh, 0);  // flags
    Put32(strh, 0);  // priority and language
    // initial frames, scale, rate (25 frames a second), start, length, buffer size, quality, sample
    // size
    for (std::uint32_t v : {0u, 1u, 25u, 0u, count, 0u, 0xFFFFFFFFu, 0u}) Put32(strh, v);
    // The frame rectangle: left and top 0, right and bottom the picture's size.
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, static_cast<std::uint32_t>(width));
    Put16(strh, static_cast<std::uint32_t>(height));
    Bytes strf;
    // BITMAPINFOHEADER: size 40, width, height, planes 1, bits, compression, image size (the first
    // frame's), two resolutions, colours used (the palette's length) and colours important.
    Put32(strf, 40);
    Put32(strf, static_cast<std::uint32_t>(width));
    Put32(strf, static_cast<std::uint32_t>(height));
    Put16(strf, 1);
    Put16(strf, static_cast<std::uint32_t>(bits));
    Put32(strf, compression);
    Put32(strf, frames.empty() ? 0 : static_cast<std::uint32_t>(frames[0].size()));
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(palette.size()), 0u}) Put32(strf, v);
    for (std::uint32_t c : palette) Put32(strf, c);
    Bytes strl;
    PutChunk(strl, "strh", strh);
    PutChunk(strl, "strf", strf);
    Bytes hdrl;
    PutChunk(hdrl, "avih", avih);
    PutChunk(hdrl, "LIST", RiffList("strl", strl));
    Bytes movi;
    Bytes idx1;
    for (const Bytes& frame : frames) {
        const Bytes id = Text(chunkId);
        idx1.insert(idx1.end(), id.begin(), id.end());
        Put32(idx1, 0x10);                                         // key frame
        // idx1 offsets count from the "movi" type word, so the first frame's chunk is at 4 and
        // each next one 8 bytes plus the padded body later. An 8 × 6 24-bit frame of 144 bytes
        // puts the second frame at 156.
        Put32(idx1, static_cast<std::uint32_t>(4 + movi.size()));  // from the "movi" type
        Put32(idx1, static_cast<std::uint32_t>(frame.size()));
        PutChunk(movi, chunkId, frame);
    }
    Bytes body = Text("AVI ");
    PutChunk(body, "LIST", RiffList("hdrl", hdrl));
    PutChunk(body, "LIST", RiffList("movi", movi));
    PutChunk(body, "idx1", idx1);
    Bytes b;
    PutChunk(b, "RIFF", body);
    return b;
}

// Tiny AVIs of a few frames: uncompressed 24-bit and 8-bit with a palette, and Motion JPEG.
std::vector<Bytes> AviSeeds() {
    const int w = 8;
    const int h = 6;
    std::vector<Bytes> rgb;
    std::vector<Bytes> indexed;
    std::vector<Bytes> jpeg;
    for (int f = 0; f < 3; ++f) {
        // Each frame XORs the gradient with f × 0x402010, which changes red, green and blue by
        // different amounts so the three frames differ.
        std::vector<std::uint32_t> argb = Gradient(w, h);
        for (std::uint32_t& c : argb) c ^= static_cast<std::uint32_t>(f * 0x402010);
        rgb.push_back(vemtrax::test_support::Bmp24(w, h, argb));
        // Drops Bmp24's 54 header bytes (14 + 40). At width 8 and 3 bytes a pixel the rows are 24
        // bytes and need no padding.
        rgb.back().erase(rgb.back().begin(), rgb.back().begin() + 54);  // the pixels only
        Bytes rows;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rows.push_back(static_cast<std::uint8_t>((x + y + f) % 4));
        indexed.push_back(rows);
        // Motion JPEG frames are 16 x 12 baseline JPEGs of the same colours, scaled up.
        std::vector<std::uint8_t> pixels;
        // Pixel (x, y) of the 16 × 12 picture takes gradient pixel (x / 2, y / 2) and writes its
        // red, green and blue bytes.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                for (int shift : {16, 8, 0})
                    pixels.push_back(static_cast<std::uint8_t>(
                        argb[static_cast<std::size_t>(y / 2 * w + x / 2)] >> shift));
        Bytes file;
        stbi_write_jpg_to_func(vemtrax::test_support::AppendBytes, &file, 16, 12, 3, pixels.data(),
                               80);
        jpeg.push_back(file);
    }
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Packs "MJPG" with the first character in the low byte, the same order fourCC uses; the value
    // is the stream's compression field.
    const std::uint32_t kMjpg = 'M' | 'J' << 8 | 'P' << 16 | static_cast<std::uint32_t>('G') << 24;
    return {Avi(w, h, 24, "DIB ", 0, "00db", rgb, {}),
            Avi(w, h, 8, "DIB ", 0, "00db", indexed, palette),
            Avi(16, 12, 24, "MJPG", kMjpg, "00dc", jpeg, {})};
}

// .X: a framed, textured quad with normals and two materials (one by reference) in every form,
// and a template declaration with a mesh without normals or materials.
std::vector<Bytes> XFileSeeds() {
    using vemtrax::test_support::XFile;
    using vemtrax::test_support::XForm;
    // Five vertices, a four-index face and a triangle, one normal shared by every corner and a
    // texture coordinate per vertex. The material list gives face 0 material 1, the reference to
    // Red, and face 1 material 0, the inline textured one.
    const std::string quad =
        "Material Red { 1.0;0.0;0.0;1.0;; 4.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; }\n"
        "Frame Root { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, "
        "0.0,0.0,1.0,0.0, "
        "0.0,2.0,0.0,1.0;; }\n"
        " Mesh Quad { 5; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;0.0;0.0;, "
        "0.5;-1.0;0.0;;\n"
        "  2; 4;0,1,2,3;, 3;0,3,4;;\n"
        "  MeshNormals { 1; 0.0;0.0;-1.0;; 2; 4;0,0,0,0;, 3;0,0,0;; }\n"
        "  MeshTextureCoords { 5; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.5;1.0;; }\n"
        "  MeshMaterialList { 2; 2; 1, 0;;\n"
        "   Material { 1.0;1.0;1.0;0.5;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
        "TextureFilename { \"skin.png\"; } }\n"
        "   { Red }\n  }\n }\n}\n";
    // Declares a template by GUID, uses it once, then a one-triangle mesh with no normals,
    // coordinates or materials.
    const std::string plain =
        "template Marker { <11111111-2222-3333-4444-555555555555> DWORD n; }\n"
        "Marker { 3; }\n"
        "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,2,1;; }\n";
    std::vector<Bytes> seeds;
    // The quad goes out in each of the five forms, text and binary with 32- and 64-bit floats,
    // plain and compressed, while the plain file is text only.
    for (XForm form :
         {XForm::Text, XForm::Binary32, XForm::Binary64, XForm::TextZip, XForm::BinaryZip}) {
        const std::string file = XFile(quad, form);
        seeds.emplace_back(file.begin(), file.end());
    }
    const std::string file = XFile(plain, XForm::Text);
    seeds.emplace_back(file.begin(), file.end());
    return seeds;
}

bool WriteSeeds(const std::filesystem::path& dir, const std::vector<Bytes>& seeds) {
    // Creates the directory and any parents, then writes seed-0, seed-1 and so on in order.
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        vemtrax::test_support::WriteFile((dir / ("seed-" + std::to_string(i))).string(), seeds[i]);
        // Checks each file after writing it and returns false at the first one that is missing.
        if (!std::filesystem::exists(dir / ("seed-" + std::to_string(i)))) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Needs exactly one argument, the corpus root; otherwise prints the usage and exits with
    // status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus directory>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    // The && chain stops at the first target whose seeds could not be written and returns 1, so
    // later generators never run. The Ogg and MP3 scratch files live under root only while a tone
    // is encoded.
    const bool ok =
        WriteSeeds(root / "bmp", BmpSeeds()) && WriteSeeds(root / "dds", DdsSeeds()) &&
        WriteSeeds(root / "ppm", PpmSeeds()) && WriteSeeds(root / "image", ImageSeeds()) &&
        WriteSeeds(root / "ico", IcoSeeds()) &&
        WriteSeeds(root / "file_streams", FileStreamSeeds()) &&
        WriteSeeds(root / "gif", GifSeeds()) && WriteSeeds(root / "net_parse", NetSeeds()) &&
        WriteSeeds(root / "session_protocol", SessionProtocolSeeds()) &&
        WriteSeeds(root / "wav", WavSeeds()) &&
        WriteSeeds(root / "ogg", OggSeeds(root / "scratch.ogg")) &&
        WriteSeeds(root / "mp3", Mp3Seeds(root / "scratch.mp3")) &&
        WriteSeeds(root / "terrain", TerrainSeeds()) && WriteSeeds(root / "avi", AviSeeds()) &&
        WriteSeeds(root / "xfile", XFileSeeds());
    return ok ? 0 : 1;
}
