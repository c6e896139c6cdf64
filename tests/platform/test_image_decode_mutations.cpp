// Damaged image files: valid files of every format with random bytes changed and random cuts must
// be refused or decode to a consistent picture, never crash or read outside the file (the
// sanitizer build runs this too).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/image/image_decode.h"
#include "support/image_files.h"

namespace vemtrax {
namespace {

using test_support::AppendBytes;
using test_support::Bytes;

// ARGB pixels, top row first: alpha 0x80, red x * 20, green y * 30, blue 0x40, so (2, 1) is
// 0x80281E40. Every channel stays under 256 for the 5 x 3 pictures made here.
std::vector<std::uint32_t> Gradient(int width, int height) {
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            argb.push_back(0x80000000u | static_cast<std::uint32_t>(x * 20) << 16 |
                           static_cast<std::uint32_t>(y * 30) << 8 | 0x40u);
    return argb;
}

// An 8-bit palettized BMP compressed with RLE8: runs, an absolute block, end of line and end.
Bytes Rle8Bmp() {
    const Bytes rows = {4, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 2, 0, 1};
    return test_support::MakeBmp(6, 2, 8, 1, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, rows);
}

// 4 bits per pixel over four colours; the bottom row holds indices 0, 1, 2, 3 and the top row 3,
// 2, 1, 0.
Bytes Palettized4Bmp() {
    return test_support::MakeBmp(4, 2, 4, 0, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                                 test_support::PadRows({{0x01, 0x23}, {0x32, 0x10}}));
}

// The TGA writer takes red, green, blue, alpha bytes, so each ARGB pixel is split into that order.
Bytes Tga() {
    const auto argb = Gradient(5, 3);
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t c : argb) {
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
    }
    Bytes tga;
    stbi_write_tga_to_func(AppendBytes, &tga, 5, 3, 4, rgba.data());
    return tga;
}

Bytes Jpg() {
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    Bytes jpg;
    stbi_write_jpg_to_func(AppendBytes, &jpg, 8, 8, 3, rgb.data(), 90);
    return jpg;
}

// Two identical blocks cover 8 x 4. c0 = 0xF800 (red) is greater than c1 = 0x07E0 (green), so all
// four index values pick colours.
Bytes Dxt1Dds() {
    Bytes dds = test_support::DdsHeader(8, 4, 0x4, 0x31545844u /* DXT1 */, 0, 0, 0, 0, 0);
    for (int block = 0; block < 2; ++block)
        dds.insert(dds.end(), {0x00, 0xF8, 0xE0, 0x07, 0x1B, 0x1B, 0xE4, 0xE4});
    return dds;
}

Bytes Argb32Dds() {
    Bytes dds = test_support::DdsHeader(3, 2, 0x41, 0, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                                        0xFF000000u);
    // Six 32-bit pixels for the 3 x 2 picture, laid out to match the masks given to the header.
    for (std::uint32_t c : Gradient(3, 2)) test_support::Put32(dds, c);
    return dds;
}

Bytes Ppm() {
    const std::string header = "P6\n3 2\n255\n";
    Bytes ppm(header.begin(), header.end());
    // 18 bytes for 3 x 2 pixels of three channels, each i * 13 cut to a byte.
    for (int i = 0; i < 3 * 2 * 3; ++i) ppm.push_back(static_cast<std::uint8_t>(i * 13));
    return ppm;
}

TEST(ImageDecodeMutationTest, DamagedFilesAreRefusedOrDecodeConsistently) {
    const struct {
        const char* name;
        Bytes file;
    } formats[] = {
        {"bmp24", test_support::Bmp24(5, 3, Gradient(5, 3))},
        {"bmp4", Palettized4Bmp()},
        {"bmp-rle8", Rle8Bmp()},
        {"png", test_support::Png(5, 3, Gradient(5, 3))},
        {"tga", Tga()},
        {"jpg", Jpg()},
        {"dds-dxt1", Dxt1Dds()},
        {"dds-argb", Argb32Dds()},
        {"ppm", Ppm()},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        DecodedImage original;
        // Each undamaged file must decode first, so a refusal below comes from the damage.
        ASSERT_TRUE(DecodeImage(format.file.data(), format.file.size(), &original));
        // A fixed seed damages the files the same way on every run, so a failure repeats.
        std::mt19937 random(2701);
        int refused = 0;
        for (int round = 0; round < 2000; ++round) {
            Bytes damaged = format.file;
            // Each round starts from the intact file and overwrites 1 to 8 random positions with
            // random bytes.
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int c = 0; c < changes; ++c)
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            // Every third round also cuts the file to a random length below its size, which can be
            // 0.
            if (round % 3 == 0) damaged.resize(random() % damaged.size());
            DecodedImage out;
            if (!DecodeImage(damaged.data(), damaged.size(), &out)) {
                ++refused;
                continue;
            }
            // Whatever its colours, an accepted file must give positive sides within kMaxImageSide
            // and exactly width x height pixels.
            ASSERT_GT(out.width, 0);
            ASSERT_GT(out.height, 0);
            ASSERT_LE(out.width, kMaxImageSide);
            ASSERT_LE(out.height, kMaxImageSide);
            ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height);
        }
        // Cuts alone make a third of the rounds unreadable for every format.
        EXPECT_GT(refused, 0);
    }
}

}  // namespace
}  // namespace vemtrax
