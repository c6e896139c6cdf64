// Decoding of image files into ARGB pixels: every BMP depth, DIB, PNG, JPG, TGA, PPM and DDS,
// and files that must be refused without reading outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/image_decode.h"

#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

using test_support::AppendBytes;
using test_support::Bytes;
using test_support::DdsHeader;
using test_support::MakeBmp;
using test_support::MakeDib;
using test_support::PadRows;
using test_support::Put32;

// Uses EXPECT rather than ASSERT, so a failed decode is recorded and the test goes on with
// whatever the decoder left in img; the caller's own checks then show what went wrong.
DecodedImage MustDecode(const Bytes& b) {
    DecodedImage img;
    EXPECT_TRUE(DecodeImage(b.data(), b.size(), &img));
    return img;
}

// Pixels are row-major with the top row first, so (x, y) is index y * width + x; for width 3, (2,
// 1) is index 5. The product is taken in size_t, and at() throws std::out_of_range rather than
// reading past a short pixel vector, which gtest reports as a failure.
std::uint32_t At(const DecodedImage& img, int x, int y) {
    return img.pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                         static_cast<std::size_t>(x));
}

// Every BMP depth decodes a 3 x 2 picture whose top row is red, green, blue and whose bottom row
// is white, black, grey.
struct BmpCase {
    const char* name;
    int bits;
    // BMP compression code: 0 for plain rows, 1 for RLE8, 3 for colour masks given in masks.
    std::uint32_t compression;
    // Red, green and blue masks, used only with compression 3 and empty otherwise.
    std::vector<std::uint32_t> masks;
    // Colour table as 0xRRGGBB for the 1-, 4- and 8-bit cases; its entries come out opaque, e.g.
    // 0x808080 as 0xFF808080.
    std::vector<std::uint32_t> palette;
    // Rows as the file stores them, bottom row first, before PadRows brings each to a multiple of
    // four bytes.
    std::vector<Bytes> rowsBottomUp;
    // Expected ARGB for y = 0, which comes from the last stored row.
    std::uint32_t top[3];
    std::uint32_t bottom[3];
};

std::vector<BmpCase> BmpCases() {
    // Shared colour table for the 4- and 8-bit cases: indices 0 to 2 are the top row's colours and
    // 3 to 5 the bottom row's.
    const std::vector<std::uint32_t> pal = {0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFFFF, 0x000000, 0x808080};
    std::vector<BmpCase> cases;
    // Pixels pack from the high bit: 0xA0 is 1010 0000, so the bottom row reads indices 1, 0, 1
    // (white, black, white), and 0x40 gives 0, 1, 0 for the top.
    cases.push_back({"1-bit",
                     1,
                     0,
                     {},
                     {0x000000, 0xFFFFFF},
                     {{0xA0}, {0x40}},  // bottom row 1 0 1, top row 0 1 0
                     {0xFF000000, 0xFFFFFFFF, 0xFF000000},
                     {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
    // High nibble first: 0x34, 0x50 is 3, 4, 5 (white, black, grey) and 0x01, 0x20 is 0, 1, 2; the
    // last nibble of each row is unused.
    cases.push_back({"4-bit",
                     4,
                     0,
                     {},
                     pal,
                     {{0x34, 0x50}, {0x01, 0x20}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080}});
    cases.push_back({"8-bit",
                     8,
                     0,
                     {},
                     pal,
                     {{3, 4, 5}, {0, 1, 2}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080}});
    // Little-endian 5-5-5 words: 0x7FFF is white and 0x4210 holds 16 in each channel, which comes
    // out as 0x84, not 0x80, because five bits are scaled to the full 0 to 255 range. The top row
    // is 0x7C00, 0x03E0, 0x001F.
    cases.push_back({"16-bit 555",
                     16,
                     0,
                     {},
                     {},
                     {{0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF848484}});
    // With 5-6-5 masks the grey word 0x8410 holds red 16, green 32 of 63 and blue 16, giving 0x84,
    // 0x82 and 0x84 once each field is scaled to eight bits.
    cases.push_back({"16-bit 565 bitfields",
                     16,
                     3,
                     {0xF800, 0x07E0, 0x001F},
                     {},
                     {{0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF848284}});
    // Bytes are blue, green, red per pixel, so the top row's 0, 0, 255 is red.
    cases.push_back({"24-bit",
                     24,
                     0,
                     {},
                     {},
                     {{255, 255, 255, 0, 0, 0, 128, 128, 128}, {0, 0, 255, 0, 255, 0, 255, 0, 0}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080}});
    // Blue, green, red, alpha: the first top pixel 0, 0, 255, 128 is red at alpha 0x80. While some
    // alpha bytes are non-zero, alpha is kept as stored, so the all-zero pixel comes back
    // 0x00000000.
    cases.push_back({"32-bit with alpha",
                     32,
                     0,
                     {},
                     {},
                     {{255, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 64},
                      {0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 255}},
                     {0x80FF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0x00000000, 0x40808080}});
    // The same colours with every alpha byte 0 must come out opaque, not fully clear.
    cases.push_back({"32-bit, alpha byte all zero, is opaque",
                     32,
                     0,
                     {},
                     {},
                     {{255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0},
                      {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080}});
    return cases;
}

TEST(ImageDecodeTest, EveryBmpDepthDecodesItsColours) {
    for (const auto& c : BmpCases()) {
        SCOPED_TRACE(c.name);
        Bytes file =
            MakeBmp(3, 2, c.bits, c.compression, c.masks, c.palette, PadRows(c.rowsBottomUp));
        DecodedImage img = MustDecode(file);
        ASSERT_EQ(img.width, 3);
        ASSERT_EQ(img.height, 2);
        EXPECT_EQ(img.kind, ImageFileKind::Bmp);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(img, x, 0), c.top[x]) << "top x=" << x;
            EXPECT_EQ(At(img, x, 1), c.bottom[x]) << "bottom x=" << x;
        }
    }
}

// Index 2 is the 8-bit palettized case. The same bits without the file header must be recognised
// and reported as Dib, with the same colours: (1, 0) green and (2, 1) grey.
TEST(ImageDecodeTest, HeaderlessDibDecodesLikeBmp) {
    const auto c = BmpCases()[2];  // 8-bit palettized
    Bytes dib = MakeDib(3, 2, c.bits, 0, {}, c.palette, PadRows(c.rowsBottomUp));
    DecodedImage img = MustDecode(dib);
    EXPECT_EQ(img.kind, ImageFileKind::Dib);
    EXPECT_EQ(At(img, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(At(img, 2, 1), 0xFF808080u);
}

TEST(ImageDecodeTest, TopDownBmpKeepsRowOrder) {
    // A negative height stores the top row first.
    Bytes rows = PadRows({{0, 0, 255}, {255, 0, 0}});
    // Height -2 means the top row is stored first, so the first stored row, 0, 0, 255 (red in
    // blue-green-red order), must land at y = 0.
    Bytes file = MakeBmp(1, -2, 24, 0, {}, {}, rows);
    DecodedImage img = MustDecode(file);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(At(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(img, 0, 1), 0xFF0000FFu);
}

TEST(ImageDecodeTest, Rle8BmpDecodesRunsAndAbsoluteRuns) {
    // Bottom row: a run of 4 of colour 1. Top row: absolute 3 pixels 2, 0, 2, then a run of 1 of 1.
    Bytes rle = {4, 1, 0, 0, 0, 3, 2, 0, 2, 0, 1, 1, 0, 1};
    // Byte pairs: 4, 1 is a run; 0, 0 ends the line; 0, 3 starts an absolute run of 2, 0, 2
    // followed by one pad byte 0 that keeps it word-aligned; 1, 1 is a run of one; 0, 1 ends the
    // bitmap.
    Bytes file = MakeBmp(4, 2, 8, 1, {}, {0x000000, 0xFF0000, 0x0000FF}, rle);
    DecodedImage img = MustDecode(file);
    // The bottom row is stored first, so the run of colour 1 (red) fills y = 1 and the absolute
    // pixels fill y = 0 as blue, black, blue, red.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(img, x, 1), 0xFFFF0000u);
    EXPECT_EQ(At(img, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(img, 1, 0), 0xFF000000u);
    EXPECT_EQ(At(img, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(At(img, 3, 0), 0xFFFF0000u);
}

// 4 x 2 RGBA picture: red, green half-transparent, blue, clear / white, black, grey, yellow.
const std::uint8_t kRgba[] = {255, 0,   0,   255, 0,   255, 0,   128, 0,   0,  255,
                              255, 0,   0,   0,   0,   255, 255, 255, 255, 0,  0,
                              0,   255, 128, 128, 128, 255, 255, 255, 0,   255};
// kRgba in ARGB form, row-major with the top row first: the second pixel, RGBA 0, 255, 0, 128,
// becomes 0x8000FF00.
const std::uint32_t kArgb[] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00000000,
                               0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFFFFF00};

// Encodes kRgba as a 4 x 2 RGBA PNG in memory with stb_image_write. The stride of 16 bytes is 4
// pixels of 4 bytes, and AppendBytes collects the output in png.
Bytes PngFile() {
    Bytes png;
    stbi_write_png_to_func(AppendBytes, &png, 4, 2, 4, kRgba, 16);
    return png;
}

// Both formats must keep alpha, so the layout must be Argb32 and the half-transparent green must
// come back as 0x8000FF00.
TEST(ImageDecodeTest, PngAndTgaKeepTheirAlpha) {
    Bytes tga;
    stbi_write_tga_to_func(AppendBytes, &tga, 4, 2, 4, kRgba);
    struct {
        const char* name;
        Bytes file;
        ImageFileKind kind;
    } cases[] = {{"png", PngFile(), ImageFileKind::Png}, {"tga", tga, ImageFileKind::Tga}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img = MustDecode(c.file);
        ASSERT_EQ(img.width, 4);
        ASSERT_EQ(img.height, 2);
        EXPECT_EQ(img.kind, c.kind);
        EXPECT_EQ(img.layout, ImageSourceLayout::Argb32);
        for (int i = 0; i < 8; ++i) {
            // A fully clear pixel may carry any colour; only its alpha matters.
            if ((kArgb[i] >> 24) == 0) {
                EXPECT_EQ(img.pixels[static_cast<std::size_t>(i)] >> 24, 0u);
            } else {
                EXPECT_EQ(img.pixels[static_cast<std::size_t>(i)], kArgb[i]) << "pixel " << i;
            }
        }
    }
}

TEST(ImageDecodeTest, PpmAndJpgDecodeOpaqueColour) {
    // A binary PPM of 2 x 1 with maximum 255: three bytes per pixel, red then blue.
    Bytes ppm = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 255, 0, 0, 0, 0, 255};
    DecodedImage p = MustDecode(ppm);
    EXPECT_EQ(p.kind, ImageFileKind::Ppm);
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 1, 0), 0xFF0000FFu);

    // 16 bits per channel, most significant byte first.
    Bytes ppm16 = {'P', '6', ' ',  '1',  ' ',  '1',  ' ',  '6',  '5', '5',
                   '3', '5', '\n', 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    // With a maximum of 65535 each channel takes two bytes, high byte first: 0xFFFF gives 0xFF,
    // 0x8000 gives 0x80 and 0 stays 0, hence 0xFFFF8000.
    DecodedImage p16 = MustDecode(ppm16);
    EXPECT_EQ(At(p16, 0, 0), 0xFFFF8000u);

    // A flat 16 x 16 orange block survives JPG compression within a few levels.
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 240, rgb[i + 1] = 120, rgb[i + 2] = 16;
    Bytes jpg;
    // Quality 95. The centre pixel (8, 8) is checked to within 6 levels per channel, and since JPG
    // carries no alpha it must come out 255.
    stbi_write_jpg_to_func(AppendBytes, &jpg, 16, 16, 3, rgb.data(), 95);
    DecodedImage j = MustDecode(jpg);
    EXPECT_EQ(j.kind, ImageFileKind::Jpg);
    std::uint32_t c = At(j, 8, 8);
    EXPECT_EQ(c >> 24, 255u);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 240, 6);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 120, 6);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 16, 6);
}

// DDS pixel-format flags are 0x40 for RGB and 0x1 for alpha present. With 0x41 the top mask byte
// is kept as alpha; with 0x40 alone it is ignored and the pixel made opaque, so 0x80FF0000 decodes
// as 0x80FF0000 or as 0xFFFF0000.
TEST(ImageDecodeTest, UncompressedDdsArgbAndXrgb) {
    struct {
        const char* name;
        std::uint32_t flags;
        std::uint32_t aMask;
        std::uint32_t expected0;
        ImageSourceLayout layout;
    } cases[] = {
        {"argb", 0x41, 0xFF000000, 0x80FF0000, ImageSourceLayout::Argb32},
        {"xrgb", 0x40, 0, 0xFFFF0000, ImageSourceLayout::Xrgb32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 x 1 picture at 32 bits per pixel with red, green, blue and alpha masks; the two
        // Put32 calls append its only two pixels.
        Bytes d = DdsHeader(2, 1, c.flags, 0, 32, 0xFF0000, 0xFF00, 0xFF, c.aMask);
        Put32(d, 0x80FF0000);
        Put32(d, 0x400000FF);
        DecodedImage img = MustDecode(d);
        EXPECT_EQ(img.kind, ImageFileKind::Dds);
        EXPECT_EQ(img.layout, c.layout);
        EXPECT_EQ(At(img, 0, 0), c.expected0);
        // Only the colour bits are compared, since the second pixel's alpha comes out differently
        // in the two cases.
        EXPECT_EQ(At(img, 1, 0) & 0xFFFFFF, 0x0000FFu);
    }
}

// Flag 0x4 says the four-letter code field is in use, and here it holds a Direct3D 9 format number
// instead: 20 R8G8B8, 21 A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, 25 A1R5G5B5, 26 A4R4G4B4.
TEST(ImageDecodeTest, DdsWithADirect3DFormatNumberInPlaceOfTheLetters) {
    struct {
        std::uint32_t number;
        Bytes pixel;
        std::uint32_t expected;
        ImageSourceLayout layout;
    } cases[] = {
        {20, {0x00, 0x00, 0xFF}, 0xFFFF0000, ImageSourceLayout::Rgb24},
        {21, {0x00, 0x00, 0xFF, 0x80}, 0x80FF0000, ImageSourceLayout::Argb32},
        {22, {0xFF, 0x00, 0x00, 0x00}, 0xFF0000FF, ImageSourceLayout::Xrgb32},
        {23, {0x00, 0xF8}, 0xFFFF0000, ImageSourceLayout::Rgb565},
        {25, {0xE0, 0x03}, 0x0000FF00, ImageSourceLayout::Argb1555},
        {26, {0x00, 0x8F}, 0x88FF0000, ImageSourceLayout::Argb4444},
    };
    // For 25 the word 0x03E0 has alpha bit 0 and green 31, giving 0x0000FF00. For 26 the word
    // 0x8F00 has alpha 8 and red 15, each scaled by 17 to 0x88 and 0xFF. For 22 the fourth byte is
    // ignored, so blue is opaque.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // A 1 x 1 picture with bit count and masks left 0, so only the format number describes the
        // pixel appended after the header.
        Bytes d = DdsHeader(1, 1, 0x4, c.number, 0, 0, 0, 0, 0);
        d.insert(d.end(), c.pixel.begin(), c.pixel.end());
        DecodedImage img = MustDecode(d);
        EXPECT_EQ(img.layout, c.layout);
        EXPECT_EQ(At(img, 0, 0), c.expected);
    }
}

TEST(ImageDecodeTest, Dxt1BlocksDecodeBothColourModes) {
    // The four letters in little-endian order, so the file bytes read D, X, T, 1.
    constexpr std::uint32_t kDxt1 = '1' << 24 | 'T' << 16 | 'X' << 8 | 'D';
    // 8 x 4: two blocks. Block 0: c0 red > c1 blue, indices 0,1,2,3 across each row.
    // Block 1: c0 <= c1 (three colours + transparent), index 3 everywhere.
    Bytes d = DdsHeader(8, 4, 0x4, kDxt1, 0, 0, 0, 0, 0);
    // c0 = 0xF800 (red), c1 = 0x001F (blue), then four index bytes 0xE4 = 11 10 01 00. Indices are
    // read from the low bits, giving 0, 1, 2, 3 across each row.
    Bytes block0 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // c0 = 0x001F is not greater than c1 = 0xF800, so index 3 means transparent black rather than
    // a blend.
    Bytes block1 = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    d.insert(d.end(), block0.begin(), block0.end());
    d.insert(d.end(), block1.begin(), block1.end());
    // Two 8-byte blocks of 4 x 4 cover the 8 x 4 picture: x 0 to 3 come from block 0 and x 4 to 7
    // from block 1.
    DecodedImage img = MustDecode(d);
    ASSERT_EQ(img.width, 8);
    EXPECT_EQ(img.layout, ImageSourceLayout::Dxt1);
    EXPECT_EQ(At(img, 0, 2), 0xFFFF0000u);  // colour 0
    EXPECT_EQ(At(img, 1, 2), 0xFF0000FFu);  // colour 1
    EXPECT_EQ(At(img, 2, 2), 0xFFAA0055u);  // 2/3 red + 1/3 blue
    EXPECT_EQ(At(img, 3, 2), 0xFF5500AAu);
    EXPECT_EQ(At(img, 5, 1), 0x00000000u);  // transparent black
}

// In DXT5 the first 8 bytes of a block hold alpha, two endpoints then 3-bit indices packed from
// the low bit; the last 8 are a DXT1-style colour block.
TEST(ImageDecodeTest, Dxt5InterpolatesAlpha) {
    constexpr std::uint32_t kDxt5 = '5' << 24 | 'T' << 16 | 'X' << 8 | 'D';
    Bytes d = DdsHeader(4, 4, 0x4, kDxt5, 0, 0, 0, 0, 0);
    // Alpha 255 and 0 (eight-value mode); index 0 for texel 0, 1 for texel 1, 2 for texel 2.
    Bytes block = {255, 0, 0x08 | (2 << 6), 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    d.insert(d.end(), block.begin(), block.end());
    // Byte 2 is 0x88 = 10 001 000: texel 0 gets index 0 (255), texel 1 index 1 (0), and texel 2
    // takes bits 10 from byte 2 and a top bit 0 from byte 3, index 2. Both colours are 0xFFFF, so
    // every texel is white.
    DecodedImage img = MustDecode(d);
    EXPECT_EQ(At(img, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(img, 1, 0), 0x00FFFFFFu);
    // Index 2 in eight-value mode is (6 x 255 + 1 x 0) / 7 = 218 with the fraction dropped; a
    // decoder that rounds to 219 fails this check.
    EXPECT_EQ(At(img, 2, 0) >> 24, (6u * 255u) / 7u);
}

// Each file is built to fail a different check. shortBmp's 4000 x 4000 is 16,000,000 pixels, under
// kMaxImagePixels, so it must be refused for holding too few bytes rather than for its size.
TEST(ImageDecodeTest, BrokenFilesAreRefused) {
    // Index 5 is the 24-bit case; cutting five bytes leaves the last stored row short.
    Bytes bmp = MakeBmp(3, 2, 24, 0, {}, {}, PadRows(BmpCases()[5].rowsBottomUp));
    Bytes truncatedBmp(bmp.begin(), bmp.end() - 5);
    Bytes png = PngFile();
    Bytes truncatedPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // Declares 100000 x 100000 pixels in a file of a few bytes.
    Bytes hugeBmp = MakeBmp(100000, 100000, 24, 0, {}, {}, {1, 2, 3, 4});
    // Within the size limit but holding far less than it declares.
    Bytes shortBmp = MakeBmp(4000, 4000, 32, 0, {}, {}, {1, 2, 3, 4});
    // The 64 x 64 header is complete, but no pixel bytes follow it.
    Bytes dds = DdsHeader(64, 64, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // 1 << 30 on each side is over the side limit, and the pixel count would not fit in 32 bits.
    Bytes hugeDds = DdsHeader(1 << 30, 1 << 30, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    constexpr std::uint32_t kDxt5 = '5' << 24 | 'T' << 16 | 'X' << 8 | 'D';
    // Headers that lie: 64 x 64 compressed pixels in one block, a header of the wrong size,
    // four letters nobody knows, no pixel format at all.
    Bytes shortDxt = DdsHeader(64, 64, 0x4, kDxt5, 0, 0, 0, 0, 0);
    // A 64 x 64 DXT5 picture needs 16 x 16 blocks of 16 bytes, 4096 bytes, but only one block
    // follows.
    shortDxt.resize(shortDxt.size() + 16, 0xFF);
    Bytes badHeaderSize = DdsHeader(1, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // Offset 4, right after the DDS magic, is the header's size field, which should read 124; 100
    // must be refused.
    badHeaderSize[4] = 100;
    badHeaderSize.resize(badHeaderSize.size() + 4, 0xFF);
    Bytes unknownFourCC = DdsHeader(4, 4, 0x4, 0x41414141, 0, 0, 0, 0, 0);
    unknownFourCC.resize(unknownFourCC.size() + 64, 0xFF);
    // Flags 0 name neither RGB masks nor a format code, so the 32 bits per pixel describe nothing.
    Bytes noFormat = DdsHeader(1, 1, 0, 0, 32, 0, 0, 0, 0);
    noFormat.resize(noFormat.size() + 4, 0xFF);
    Bytes badDepth = MakeBmp(2, 2, 7, 0, {}, {}, {0, 0, 0, 0, 0, 0, 0, 0});
    Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    // 2 x 2 at one byte per channel needs 12 pixel bytes, but only 5 follow.
    Bytes shortPpm = {'P', '6', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n', 1, 2, 3, 4, 5};
    Bytes rleOverrun = MakeBmp(4, 2, 8, 1, {}, {0}, {0, 5, 1});  // absolute run past the end
    struct {
        const char* name;
        Bytes file;
    } cases[] = {{"truncated bmp", truncatedBmp},
                 {"truncated png", truncatedPng},
                 {"huge bmp", hugeBmp},
                 {"short bmp", shortBmp},
                 {"dds without pixels", dds},
                 {"huge dds", hugeDds},
                 {"dxt with too few blocks", shortDxt},
                 {"dds header of the wrong size", badHeaderSize},
                 {"dds of unknown letters", unknownFourCC},
                 {"dds without a pixel format", noFormat},
                 {"7-bit bmp", badDepth},
                 {"text", text},
                 {"rle past the end", rleOverrun},
                 {"short ppm", shortPpm},
                 {"two bytes", {'B', 'M'}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img;
        // A value no decode would leave there, so the check below can tell that a refused decode
        // left the output as it was.
        img.width = 77;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &img));
        EXPECT_EQ(img.width, 77);  // untouched
    }
    // A size of 0 with valid data and a null pointer with a non-zero size must be refused as well.
    DecodedImage img;
    EXPECT_FALSE(DecodeImage(bmp.data(), 0, &img));
    EXPECT_FALSE(DecodeImage(nullptr, 10, &img));
}

// Writes a real PNG and an empty file into the working directory, reads them through the file
// entry point, and removes them at the end; a missing file, an empty file and a directory must all
// fail.
TEST(ImageDecodeTest, FilesAreReadWholeOrRefused) {
    Bytes png = PngFile();
    std::FILE* f = std::fopen("decode_test.png", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    f = std::fopen("empty.bmp", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    DecodedImage img;
    EXPECT_TRUE(DecodeImageFile("decode_test.png", &img));
    EXPECT_EQ(img.width, 4);
    EXPECT_FALSE(DecodeImageFile("no_such_file.png", &img));
    EXPECT_FALSE(DecodeImageFile("empty.bmp", &img));
    EXPECT_FALSE(DecodeImageFile(".", &img));  // a directory
    std::remove("decode_test.png");
    std::remove("empty.bmp");
}

}  // namespace
}  // namespace vemtrax
