// Icon directories: entries are tried from the best match down (size, then colour depth, then the
// earlier entry), damaged ones skipped, also in a directory of many thousand entries.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/window/icons.h"
#include "support/image_files.h"

namespace vemtrax {
namespace {

using test_support::Bytes;

struct Entry {
    int side;
    int bits;
    Bytes image;  // empty: an entry whose bytes lie outside the file
};

// A one-colour 8-bit entry of the given side: palette entry 0 is `rgb`, the mask is clear.
Bytes SolidDib(int side, std::uint32_t rgb) {
    const std::size_t colorStride = (static_cast<std::size_t>(side) + 3) / 4 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(side) + 31) / 32 * 4;
    Bytes rows(static_cast<std::size_t>(side) * (colorStride + maskStride), 0);
    return test_support::MakeDib(side, side * 2, 8, 0, {}, {rgb}, rows);
}

Bytes Ico(const std::vector<Entry>& entries) {
    Bytes b;
    test_support::Put16(b, 0);
    test_support::Put16(b, 1);
    test_support::Put16(b, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const Entry& e : entries) {
        b.insert(b.end(),
                 {static_cast<std::uint8_t>(e.side), static_cast<std::uint8_t>(e.side), 0, 0});
        test_support::Put16(b, 1);
        test_support::Put16(b, static_cast<std::uint32_t>(e.bits));
        test_support::Put32(b, e.image.empty() ? 64u : static_cast<std::uint32_t>(e.image.size()));
        test_support::Put32(b, e.image.empty() ? 0xFFFFFF00u : offset);
        offset += static_cast<std::uint32_t>(e.image.size());
    }
    for (const Entry& e : entries) b.insert(b.end(), e.image.begin(), e.image.end());
    return b;
}

// The top-left pixel of the decoded icon, 0 when nothing decodes.
std::uint32_t Decoded(const Bytes& ico, int side) {
    SDL_Surface* icon = DecodeIconImage(ico.data(), ico.size(), side, side);
    if (icon == nullptr) return 0;
    std::uint32_t p = 0;
    std::memcpy(&p, icon->pixels, 4);
    SDL_FreeSurface(icon);
    return p;
}

TEST(IconOrderTest, BestDecodableEntryWinsAndTiesGoToTheEarlierOne) {
    const Bytes ico = Ico({{16, 8, SolidDib(16, 0x0000FF)},
                           {32, 32, {}},  // the best match, damaged
                           {32, 8, SolidDib(32, 0x00FF00)},
                           {32, 8, SolidDib(32, 0xFF0000)}});
    EXPECT_EQ(Decoded(ico, 32), 0xFF00FF00u);
    EXPECT_EQ(Decoded(ico, 16), 0xFF0000FFu);
    EXPECT_EQ(Decoded(ico, 0), 0xFF00FF00u);  // no size asked for: the largest
}

TEST(IconOrderTest, ManyDamagedEntriesBeforeTheOneThatDecodes) {
    std::vector<Entry> entries(20000, Entry{48, 32, {}});
    entries.push_back({4, 8, SolidDib(4, 0x123456)});
    EXPECT_EQ(Decoded(Ico(entries), 48), 0xFF123456u);
}

}  // namespace
}  // namespace vemtrax
