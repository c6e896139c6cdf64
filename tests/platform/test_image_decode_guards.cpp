// Files that the stb decoders would mishandle are refused before stb sees them: a JPEG Huffman
// table of more than 256 codes (stb 2.27 writes past its table) and a PNG chunk that claims more
// bytes than the file holds (stb would allocate the claimed size first). Valid files still decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_decode.h"
#include "support/image_files.h"

namespace vemtrax {
namespace {

using test_support::Bytes;

Bytes Jpeg() {
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    Bytes jpg;
    stbi_write_jpg_to_func(test_support::AppendBytes, &jpg, 8, 8, 3, rgb.data(), 90);
    return jpg;
}

// Position of the first marker FF `marker`.
std::size_t Find(const Bytes& b, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return b.size();
}

bool Decodes(const Bytes& file) {
    DecodedImage out;
    return DecodeImage(file.data(), file.size(), &out);
}

TEST(ImageDecodeGuards, JpegHuffmanTableOfMoreThan256CodesIsRefused) {
    const Bytes good = Jpeg();
    ASSERT_TRUE(Decodes(good));
    const std::size_t dht = Find(good, 0xC4);
    ASSERT_LT(dht, good.size());
    Bytes bad = good;
    for (int i = 0; i < 16; ++i) bad[dht + 5 + i] = 0x11;  // 16 x 17 = 272 codes
    EXPECT_FALSE(Decodes(bad));
    // Fill bytes before the start of the image don't hide it.
    Bytes filled(20 + bad.size() - 1, 0xFF);
    std::copy(bad.begin() + 1, bad.end(), filled.begin() + 20);
    EXPECT_FALSE(Decodes(filled));
    // Exactly 256 codes is a table stb can hold: the file is no longer refused for it (it may
    // still fail to decode with the wrong codes, but not by writing past the table).
    Bytes full = good;
    for (int i = 0; i < 16; ++i) full[dht + 5 + i] = 16;
    Decodes(full);
}

TEST(ImageDecodeGuards, PngChunkLongerThanTheFileIsRefused) {
    const Bytes good = test_support::Png(3, 2, std::vector<std::uint32_t>(6, 0xFF336699u));
    ASSERT_TRUE(Decodes(good));
    // The chunk after the 13-byte header chunk is the first data chunk.
    const std::size_t idat = 8 + 12 + 13;
    ASSERT_EQ(std::string(good.begin() + idat + 4, good.begin() + idat + 8), "IDAT");
    Bytes bad = good;
    bad[idat] = 0x7F;
    bad[idat + 1] = 0xFF;
    bad[idat + 2] = 0xFF;
    bad[idat + 3] = 0xF0;
    EXPECT_FALSE(Decodes(bad));
    EXPECT_STREQ(ImageDecodeRefusal(), "not a complete image of a known format");
}

}  // namespace
}  // namespace vemtrax
