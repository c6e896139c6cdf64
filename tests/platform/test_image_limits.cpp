// The picture limits: a file that claims more than kMaxImagePixels pixels, or a side over
// kMaxImageSide, is refused by every format's reader before its pixels are allocated, and the
// refusal says why; a picture exactly at the limit still decodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_decode.h"
#include "support/image_files.h"

namespace vemtrax {
namespace {

using test_support::Bytes;

// A few bytes of RLE8 BMP: the size in the header, then only "end of bitmap".
Bytes RleBomb(int width, int height) {
    return test_support::MakeBmp(width, height, 8, 1, {}, {0xFFFFFF}, {0, 1});
}

Bytes DdsClaim(int width, int height) {
    Bytes d =
        test_support::DdsHeader(width, height, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    d.resize(d.size() + 64, 0);
    return d;
}

Bytes PgmClaim(int width, int height) {
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes b(header.begin(), header.end());
    b.resize(b.size() + 64, 0);
    return b;
}

// A valid 1 x 1 PNG whose header is then made to claim another size (the decoder reads the
// size before anything else).
Bytes PngClaim(int width, int height) {
    Bytes png = test_support::Png(1, 1, {0xFF000000u});
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
    }
    return png;
}

// An uncompressed true-colour TGA header and one pixel.
Bytes TgaClaim(int width, int height) {
    Bytes t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    test_support::Put16(t, static_cast<std::uint32_t>(width));
    test_support::Put16(t, static_cast<std::uint32_t>(height));
    t.push_back(24);
    t.push_back(0x20);
    t.insert(t.end(), {1, 2, 3});
    return t;
}

TEST(ImageLimits, LimitsAreTheDocumentedOnes) {
    EXPECT_EQ(kMaxImageSide, 16384);
    EXPECT_EQ(kMaxImagePixels, 16777216);
}

TEST(ImageLimits, OversizedClaimsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"rle bmp over the pixel limit", RleBomb(4097, 4096),
         "picture of 4097 x 4096 pixels is over the size limit"},
        {"rle bmp of 16384 x 16384", RleBomb(16384, 16384),
         "picture of 16384 x 16384 pixels is over the size limit"},
        {"rle bmp wider than the side limit", RleBomb(16385, 1),
         "picture of 16385 x 1 pixels is over the size limit"},
        {"dds", DdsClaim(8192, 4096), "picture of 8192 x 4096 pixels is over the size limit"},
        {"pgm", PgmClaim(5000, 5000), "picture of 5000 x 5000 pixels is over the size limit"},
        {"png", PngClaim(4100, 4100), "picture of 4100 x 4100 pixels is over the size limit"},
        {"tga", TgaClaim(8000, 8000), "picture of 8000 x 8000 pixels is over the size limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage out;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &out));
        EXPECT_EQ(out.width, 0);
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_STREQ(ImageDecodeRefusal(), c.reason);
    }
}

TEST(ImageLimits, PicturesAtTheLimitDecode) {
    for (auto [w, h] : {std::pair{4096, 4096}, std::pair{16384, 1024}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Bytes file = RleBomb(w, h);
        DecodedImage out;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), &out));
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        EXPECT_STREQ(ImageDecodeRefusal(), "");
    }
}

TEST(ImageLimits, OtherRefusalsSayWhatFailed) {
    const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    DecodedImage out;
    EXPECT_FALSE(DecodeImage(text.data(), text.size(), &out));
    EXPECT_STREQ(ImageDecodeRefusal(), "not a complete image of a known format");
    EXPECT_FALSE(DecodeImageFile("no_such_file.bmp", &out));
    EXPECT_STREQ(ImageDecodeRefusal(), "the file cannot be read");
}

}  // namespace
}  // namespace vemtrax
