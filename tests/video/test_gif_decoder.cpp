// The GIF decoder: files written by the tests' own encoder and by the ffmpeg program, decoded and
// compared pixel for pixel, and damaged or hostile files that must end cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/video/gif_decoder.h"
#include "tests/support/gif_writer.h"

namespace vemtrax {
namespace {

using test_support::EncodeGif;
using test_support::GifBytes;
using test_support::GifImageRecipe;
using test_support::GifRecipe;

// Eight entries, so every index a 3-bit code can carry has a colour; tests below use entry 3
// (blue) as the background and entries 5 and 7 as transparent indices.
const std::vector<std::uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                             0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// The seed fixes the sequence, so equal arguments give equal patterns and one picture can be
// encoded twice, as the interlaced test does with seed h.
std::vector<std::uint8_t> Pattern(int w, int h, int colours, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
    // Runs of a colour with noise, so the LZW table both grows long strings and fills up.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            static_cast<std::uint8_t>((random() % 4 == 0) ? random() % colours : (i / 7) % colours);
    return out;
}

// Only position, size and indices are set; every other field keeps the recipe default, so callers
// switch on control blocks, tables or transparency afterwards.
GifImageRecipe Image(int left, int top, int w, int h, std::vector<std::uint8_t> indices) {
    GifImageRecipe im;
    im.left = left;
    im.top = top;
    im.width = w;
    im.height = h;
    im.indices = std::move(indices);
    return im;
}

// The opaque pixel an index of the table gives.
std::uint32_t Opaque(const std::vector<std::uint32_t>& table, int index) {
    // Decoded pixels carry alpha in the top byte, so an opaque table colour is compared with 0xFF
    // set; the index must lie inside the table, as nothing here checks it.
    return 0xFF000000u | table[static_cast<std::size_t>(index)];
}

// Frame n's pixel at (x, y) counted from the top.
std::uint32_t At(const GifDecoder& d, int n, int x, int y) {
    // Rows are stored bottom-up, so row y from the top sits at GifHeight - 1 - y: with a height of
    // 3, y = 0 reads stored row 2. GifFramePixels gives null for a frame outside the count, so n
    // must be a decoded frame.
    const std::uint32_t* p = GifFramePixels(&d, n);
    return p[static_cast<std::size_t>(GifHeight(&d) - 1 - y) * GifWidth(&d) + x];
}

// Keeps the decoder and the value LoadGifMemory returned side by side: 1 when the file is taken, 0
// when it is refused.
struct Loaded {
    GifDecoder decoder;
    int result = 0;
};

// The decoder is loaded in place inside the heap object, and the caller owns the result through
// the unique_ptr.
std::unique_ptr<Loaded> Load(const GifBytes& bytes) {
    auto l = std::make_unique<Loaded>();
    l->result = LoadGifMemory(&l->decoder, bytes.data(), bytes.size());
    return l;
}

// indices are row-major from the top and must hold width x height entries of the canvas; an ASSERT
// failure here returns from this helper only, and the calling test then carries on.
void ExpectFrame(const GifDecoder& d, int n, const std::vector<std::uint8_t>& indices,
                 const std::vector<std::uint32_t>& table) {
    for (int y = 0; y < GifHeight(&d); ++y)
        for (int x = 0; x < GifWidth(&d); ++x)
            ASSERT_EQ(At(d, n, x, y),
                      Opaque(table, indices[static_cast<std::size_t>(y) * GifWidth(&d) + x]))
                << "frame " << n << " at " << x << ", " << y;
}

// Both header versions, canvases from 1 x 1 to 200 x 150 and tables of 2 to 256 entries; none of
// the images has a control block, so each delay must read 0.
TEST(GifDecoderTest, SingleFramesDecodeAsEncoded) {
    const struct {
        const char* version;
        int w, h, colours;
        bool clearWhenFull;
    } cases[] = {
        {"87a", 1, 1, 2, true},
        {"87a", 7, 5, 4, true},
        {"89a", 300, 3, 8, true},
        {"89a", 64, 64, 256, true},
        {"89a", 200, 150, 256, true},
        {"89a", 200, 150, 256, false},  // the table fills to 4096 codes and stays full
        {"87a", 33, 17, 16, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> table(static_cast<std::size_t>(c.colours));
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<std::uint32_t>(i * 0x010203u + 0x100000u * (i % 3));
        GifRecipe recipe;
        recipe.version = c.version;
        recipe.width = c.w;
        recipe.height = c.h;
        recipe.globalTable = table;
        recipe.images.push_back(Image(0, 0, c.w, c.h, Pattern(c.w, c.h, c.colours)));
        recipe.images[0].clearWhenFull = c.clearWhenFull;
        auto l = Load(EncodeGif(recipe));
        ASSERT_EQ(l->result, 1) << c.version << " " << c.w << "x" << c.h;
        ASSERT_EQ(GifFrameCount(&l->decoder), 1);
        EXPECT_EQ(GifWidth(&l->decoder), c.w);
        EXPECT_EQ(GifHeight(&l->decoder), c.h);
        EXPECT_EQ(GifFrameDelay(&l->decoder, 0), 0);
        ExpectFrame(l->decoder, 0, recipe.images[0].indices, table);
    }
}

// Heights from 1 to 40 leave some of the four interlace passes (rows 0, 8, ...; 4, 12, ...; 2, 6,
// ...; 1, 3, ...) empty or short, which is where row placement can go wrong.
TEST(GifDecoderTest, InterlacedImagesMatchTheirNonInterlacedTwins) {
    for (const int h : {1, 2, 3, 4, 5, 8, 9, 13, 17, 40}) {
        GifRecipe recipe;
        recipe.width = 11;
        recipe.height = h;
        recipe.globalTable = kPalette;
        recipe.images.push_back(Image(0, 0, 11, h, Pattern(11, h, 8, static_cast<unsigned>(h))));
        GifRecipe twin = recipe;
        twin.images[0].interlaced = true;
        auto plain = Load(EncodeGif(recipe));
        auto interlaced = Load(EncodeGif(twin));
        ASSERT_EQ(interlaced->result, 1);
        // The whole pixel vectors are compared first, so a wrong row shows up even before
        // ExpectFrame checks the colours.
        ASSERT_EQ(interlaced->decoder.frames[0]->pixels, plain->decoder.frames[0]->pixels)
            << "height " << h;
        ExpectFrame(interlaced->decoder, 0, recipe.images[0].indices, kPalette);
    }
}

// Frame 1's four-entry local table must decide its colours although the eight-entry global table
// is still present.
TEST(GifDecoderTest, LocalTablesOverrideTheGlobalOne) {
    const std::vector<std::uint32_t> local = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    GifRecipe recipe;
    recipe.width = 6;
    recipe.height = 4;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 6, 4, Pattern(6, 4, 4)));
    recipe.images.push_back(Image(0, 0, 6, 4, Pattern(6, 4, 4, 9)));
    recipe.images[1].localTable = local;
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 2);
    ExpectFrame(l->decoder, 0, recipe.images[0].indices, kPalette);
    ExpectFrame(l->decoder, 1, recipe.images[1].indices, local);
    EXPECT_EQ(l->decoder.frames[1]->localColorCount, 4);
}

// Frame 1 covers (5, 5) to (14, 14) and has no disposal set, so outside that square and at its
// transparent pixels it must equal frame 0 exactly.
TEST(GifDecoderTest, APartialFrameShowsThePreviousOneAroundAndThroughIt) {
    GifRecipe recipe;
    recipe.width = 20;
    recipe.height = 20;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 20, 20, Pattern(20, 20, 8)));
    std::vector<std::uint8_t> inner(100, 2);
    for (int i = 0; i < 100; i += 3) inner[static_cast<std::size_t>(i)] = 5;  // 5 is transparent
    recipe.images.push_back(Image(5, 5, 10, 10, inner));
    recipe.images[1].control = true;
    recipe.images[1].transparent = true;
    recipe.images[1].transparentIndex = 5;
    recipe.images[1].delay = 7;
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 2);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            // i is only computed for pixels inside the square; for the others 0 is a placeholder
            // that is never read.
            const int i = inside ? (y - 5) * 10 + (x - 5) : 0;
            const std::uint32_t first = At(l->decoder, 0, x, y);
            if (!inside || inner[static_cast<std::size_t>(i)] == 5)
                ASSERT_EQ(At(l->decoder, 1, x, y), first) << x << ", " << y;
            else
                ASSERT_EQ(At(l->decoder, 1, x, y), Opaque(kPalette, 2)) << x << ", " << y;
        }
    }
    // Frame 0 has no control block, so its delay reads 0, and frames 2 and -1 lie outside the two
    // decoded frames, so they give 0 delay and no pixels.
    EXPECT_EQ(GifFrameDelay(&l->decoder, 0), 0);
    EXPECT_EQ(GifFrameDelay(&l->decoder, 1), 7);
    EXPECT_EQ(GifFrameDelay(&l->decoder, 2), 0);
    EXPECT_EQ(GifFrameDelay(&l->decoder, -1), 0);
    EXPECT_EQ(GifFramePixels(&l->decoder, 2), nullptr);
    EXPECT_EQ(GifFramePixels(&l->decoder, -1), nullptr);
}

// Frame 0 in colour 1 with the given disposal, frame 1 in colour 2 with the given disposal, then
// a fully transparent frame 2 that shows the working picture.
TEST(GifDecoderTest, DisposalMethodsDecideWhatTheNextFrameShowsThrough) {
    // Frame 2 is fully transparent, so its pixels show whatever frame 1's disposal left behind on
    // the working picture.
    const struct {
        int disposal;
        std::uint32_t shown;  // what frame 2 shows
    } cases[] = {
        {0, 0xFF00FF00u}, {1, 0xFF00FF00u}, {2, 0xFF0000FFu},  // background is entry 3, blue
        {3, 0xFFFF0000u},  // frame 1 leaves the picture as frame 0 left it
        {5, 0xFFFF0000u},
    };
    for (const auto& c : cases) {
        GifRecipe recipe;
        recipe.width = 4;
        recipe.height = 3;
        recipe.globalTable = kPalette;
        recipe.background = 3;
        recipe.images.push_back(Image(0, 0, 4, 3, std::vector<std::uint8_t>(12, 1)));
        recipe.images.push_back(Image(0, 0, 4, 3, std::vector<std::uint8_t>(12, 2)));
        recipe.images[1].control = true;
        recipe.images[1].disposal = c.disposal;
        recipe.images.push_back(Image(0, 0, 4, 3, std::vector<std::uint8_t>(12, 7)));
        recipe.images[2].control = true;
        recipe.images[2].transparent = true;
        recipe.images[2].transparentIndex = 7;
        auto l = Load(EncodeGif(recipe));
        ASSERT_EQ(GifFrameCount(&l->decoder), 3);
        // Disposal acts only after a frame is shown, so frame 1 itself is green whatever its
        // disposal value.
        EXPECT_EQ(At(l->decoder, 1, 2, 1), 0xFF00FF00u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(At(l->decoder, 2, x, y), c.shown) << "disposal " << c.disposal;
    }
}

TEST(GifDecoderTest, TheFirstFrameStartsOnTheBackground) {
    // The first frame's transparent pixels show the background colour, transparent when the
    // first frame's transparent index is the background index.
    for (const int transparentIndex : {3, 4}) {
        GifRecipe recipe;
        recipe.width = 2;
        recipe.height = 1;
        recipe.globalTable = kPalette;
        recipe.background = 3;
        recipe.images.push_back(
            Image(0, 0, 2, 1, {static_cast<std::uint8_t>(transparentIndex), 1}));
        recipe.images[0].control = true;
        recipe.images[0].transparent = true;
        recipe.images[0].transparentIndex = transparentIndex;
        auto l = Load(EncodeGif(recipe));
        const std::uint32_t alpha = transparentIndex == 3 ? 0 : 0xFF000000u;
        EXPECT_EQ(At(l->decoder, 0, 0, 0), alpha | 0x0000FFu);
        EXPECT_EQ(At(l->decoder, 0, 1, 0), 0xFFFF0000u);
    }
}

// Neither a global nor a local table is given; code size 5 lets indices reach 31, and 25 reads the
// same as 9 because it is taken modulo 16.
TEST(GifDecoderTest, WithoutTablesTheDefaultPaletteIsUsedModulo16) {
    GifRecipe recipe;
    recipe.width = 4;
    recipe.height = 1;
    recipe.images.push_back(Image(0, 0, 4, 1, {9, 25, 0, 15}));
    recipe.images[0].minCodeSize = 5;
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 1);
    EXPECT_EQ(At(l->decoder, 0, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(l->decoder, 0, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(At(l->decoder, 0, 2, 0), 0xFF000000u);
    EXPECT_EQ(At(l->decoder, 0, 3, 0), 0xFFFFFFFFu);
}

// Each bad header differs from a valid one in a single feature: the version digits, the last
// letter, the signature, or the case.
TEST(GifDecoderTest, HeadersOtherThanGif87aAndGif89aAreRefused) {
    GifRecipe recipe;
    recipe.width = 1;
    recipe.height = 1;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 1, 1, {1}));
    const GifBytes good = EncodeGif(recipe);
    for (const char* header : {"GIF88a", "GIF89b", "PNG89a", "gif89a"}) {
        GifBytes bytes = good;
        std::copy(header, header + 6, bytes.begin());
        EXPECT_EQ(Load(bytes)->result, 0) << header;
    }
    // Nine bytes hold the signature and width but only half of the height, so the logical screen
    // descriptor is cut short.
    EXPECT_EQ(Load(GifBytes(good.begin(), good.begin() + 9))->result, 0) << "no logical screen";
    EXPECT_EQ(Load(GifBytes{})->result, 0);
    // The same decoder is reused: after a refused file it shows no frame and no delay, and it
    // still loads good.gif afterwards.
    GifDecoder d;
    EXPECT_EQ(LoadGif(&d, "no_such_file.gif"), 0);
    EXPECT_EQ(GifFramePixels(&d, 0), nullptr);
    EXPECT_EQ(GifFrameDelay(&d, 0), 0);
    test_support::WriteGifFile("good.gif", good);
    EXPECT_EQ(LoadGif(&d, "good.gif"), 1);
    EXPECT_EQ(GifFrameCount(&d), 1);
}

TEST(GifDecoderTest, ExtensionsWithSeveralSubBlocksAreSkippedWhole) {
    // The comment block is 255 bytes of ',' (the image separator byte) followed by 45 bytes of '!'
    // (the extension introducer), so reading only the first sub-block would start parsing in the
    // middle of the text.
    GifBytes comment{0x21, 0xFE, 255};
    comment.insert(comment.end(), 255, ',');  // text that looks like image separators
    comment.insert(comment.end(), {45});
    comment.insert(comment.end(), 45, '!');
    comment.push_back(0);
    // The 11-byte application header is followed by three 4-byte sub-blocks of ';', the trailer
    // byte, which would end the file early if taken as structure.
    GifBytes application{0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
    for (int i = 0; i < 3; ++i) {
        application.push_back(4);
        application.insert(application.end(), {';', ';', ';', ';'});
    }
    application.push_back(0);
    // A plain text extension with its 12-byte header block and a 3-byte text block, then an
    // unknown label 0x77: both must be skipped by their sub-block lengths.
    GifBytes plainText{0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 3, 'a', 'b', 'c', 0};
    GifBytes unknown{0x21, 0x77, 2, 1, 2, 3, ';', ';', ';', 0};
    GifRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.globalTable = kPalette;
    recipe.extensionsBefore = {comment, application, plainText, unknown};
    recipe.images.push_back(Image(0, 0, 3, 2, {1, 2, 3, 4, 5, 6}));
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 1);
    ExpectFrame(l->decoder, 0, recipe.images[0].indices, kPalette);
}

// The 65535 x 65535 canvas must be refused, and the size must be written to debug.log.
TEST(GifDecoderTest, HostileHeadersAreRefusedOrCutToTheCanvas) {
    GifRecipe huge;
    huge.width = 65535;
    huge.height = 65535;
    huge.globalTable = kPalette;
    huge.images.push_back(Image(0, 0, 1, 1, {1}));
    EXPECT_EQ(Load(EncodeGif(huge))->result, 0);
    std::ifstream log("debug.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("65535 x 65535"), std::string::npos) << text.str();

    // Frames reaching past the screen, or starting beyond it, are cut at its edges.
    GifRecipe recipe;
    recipe.width = 8;
    recipe.height = 8;
    recipe.globalTable = kPalette;
    // Frame 0 at (6, 5) with size 5 x 5 is clipped to x 6..7 and y 5..7, all red; frame 1 starts
    // far past the canvas and adds nothing, so frames 0 and 1 must match.
    recipe.images.push_back(Image(6, 5, 5, 5, std::vector<std::uint8_t>(25, 1)));
    recipe.images.push_back(Image(60000, 60000, 2, 2, std::vector<std::uint8_t>(4, 2)));
    recipe.images.push_back(Image(0, 0, 4000, 1, std::vector<std::uint8_t>(4000, 3)));
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 3);
    for (int n = 0; n < 2; ++n) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(At(l->decoder, n, x, y), x >= 6 && y >= 5 ? 0xFFFF0000u : 0xFF000000u);
    }
    // Frame 2 is 4000 wide and 1 high: it is clipped to the eight pixels of row 0, which become
    // blue, while lower rows keep the earlier picture.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(l->decoder, 2, x, 0), 0xFF0000FFu);
    EXPECT_EQ(At(l->decoder, 2, 7, 6), 0xFFFF0000u) << "row 6 shows the frame before";
}

TEST(GifDecoderTest, BrokenCodeStreamsDecodeWhatTheyCanAndNoMore) {
    using Codes = std::vector<std::pair<int, int>>;
    const std::vector<std::uint32_t> four = {0x123456, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<std::uint32_t> two = {0x123456, 0xFF0000};
    const struct {
        const char* name;
        std::vector<std::uint32_t> table;
        // Each pair is a code and its bit width, packed by GifPackCodes; with code size 2, codes 0
        // to 3 are colours, 4 clears, 5 ends and 6 is the first free entry, and all codes are 3
        // bits wide.
        Codes codes;                     // code size 2: clear 4, end 5
        std::vector<std::uint32_t> top;  // the first row, pixels from the left
    } cases[] = {
        // A first code past the table reads as 0.
        {"first code past the table",
         four,
         {{4, 3}, {7, 3}, {1, 3}, {5, 3}},
         {0xFF123456u, 0xFFFF0000u}},
        // A code ahead of the next free one repeats the previous string and its first character.
        {"code far ahead",
         four,
         {{4, 3}, {1, 3}, {7, 3}, {5, 3}},
         {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u}},
        // Indices past a 2-entry table are black, not a read beyond it.
        {"index past the table", two, {{4, 3}, {3, 3}, {2, 3}, {5, 3}}, {0xFF000000u, 0xFF000000u}},
        // Clear codes in a row are skipped; the end code stores the incomplete line.
        {"clear codes", four, {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}, {0xFF00FF00u}},
    };
    // top lists only the pixels each case reaches; the pixels after them are not checked.
    for (const auto& c : cases) {
        GifRecipe recipe;
        recipe.width = 3;
        recipe.height = 2;
        recipe.globalTable = c.table;
        GifImageRecipe im = Image(0, 0, 3, 2, {});
        im.rawData = test_support::GifPackCodes(c.codes, 2);
        recipe.images.push_back(im);
        auto l = Load(EncodeGif(recipe));
        ASSERT_EQ(GifFrameCount(&l->decoder), 1) << c.name;
        for (std::size_t x = 0; x < c.top.size(); ++x)
            EXPECT_EQ(At(l->decoder, 0, static_cast<int>(x), 0), c.top[x]) << c.name << " " << x;
    }
}

TEST(GifDecoderTest, TooMuchDataIsDroppedAndTooLittleKeepsWholeLines) {
    GifRecipe recipe;
    recipe.width = 4;
    recipe.height = 3;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 4, 3, Pattern(4, 3, 8)));
    // Twice the pixels the frame holds: the rows beyond its height are dropped.
    std::vector<std::uint8_t> twice = recipe.images[0].indices;
    twice.insert(twice.end(), twice.begin(), twice.end());
    recipe.images[0].rawData = test_support::GifPackCodes(test_support::GifLzwCodes(twice, 3), 3);
    auto l = Load(EncodeGif(recipe));
    ASSERT_EQ(GifFrameCount(&l->decoder), 1);
    ExpectFrame(l->decoder, 0, recipe.images[0].indices, kPalette);

    // Six literal codes and no end code: one whole line, the partial second one is dropped.
    GifRecipe cut = recipe;
    // Code 8 is the clear code for code size 3, and 4-bit codes carry literals 1..6: row 0 gets 1,
    // 2, 3, 4, while 5 and 6 form an unfinished row and are dropped.
    cut.images[0].rawData =
        test_support::GifPackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}, 3);
    auto c = Load(EncodeGif(cut));
    ASSERT_EQ(GifFrameCount(&c->decoder), 1);
    // (Entries added on the way widen the codes; only the first line's literals matter here.)
    EXPECT_EQ(At(c->decoder, 0, 0, 0), Opaque(kPalette, 1));
    EXPECT_EQ(At(c->decoder, 0, 0, 1), 0xFF000000u) << "unreached rows show the background";
}

// The first raw byte is the minimum code size, followed by a single 1-byte sub-block and a
// terminator; each size tried is refused, and the load still returns 1.
TEST(GifDecoderTest, BadCodeSizesDropTheFrameAndKeepTheOnesBefore) {
    for (const std::uint8_t size : {0, 1, 10, 200}) {
        GifRecipe recipe;
        recipe.width = 2;
        recipe.height = 2;
        recipe.globalTable = kPalette;
        recipe.images.push_back(Image(0, 0, 2, 2, {1, 2, 3, 4}));
        recipe.images.push_back(Image(0, 0, 2, 2, {}));
        recipe.images[1].rawData = {size, 1, 0xFF, 0};
        recipe.images.push_back(Image(0, 0, 2, 2, {4, 3, 2, 1}));
        auto l = Load(EncodeGif(recipe));
        EXPECT_EQ(l->result, 1);
        // Decoding stops at the bad frame, so frame 2 is lost along with it, although its own data
        // is valid.
        EXPECT_EQ(GifFrameCount(&l->decoder), 1) << int{size};
    }
}

// Every prefix of the file, from empty to whole, is loaded: the frame count must never fall as
// bytes are added, and every counted frame must have pixels.
TEST(GifDecoderTest, EveryTruncationEndsCleanly) {
    GifRecipe recipe;
    recipe.width = 9;
    recipe.height = 7;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 9, 7, Pattern(9, 7, 8)));
    recipe.images.push_back(Image(2, 2, 5, 4, Pattern(5, 4, 8, 3)));
    recipe.images[1].control = true;
    recipe.images[1].delay = 4;
    recipe.images[1].localTable = kPalette;
    const GifBytes whole = EncodeGif(recipe);
    int previousFrames = 0;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        auto l = Load(GifBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        const int frames = GifFrameCount(&l->decoder);
        EXPECT_GE(frames, previousFrames) << n << " bytes";
        previousFrames = frames;
        for (int f = 0; f < frames; ++f) ASSERT_NE(GifFramePixels(&l->decoder, f), nullptr);
    }
    EXPECT_EQ(previousFrames, 2);
    // Without the trailer the file still decodes whole.
    recipe.trailer = false;
    EXPECT_EQ(GifFrameCount(&Load(EncodeGif(recipe))->decoder), 2);
}

TEST(GifDecoderTest, RandomlyDamagedFilesEndCleanly) {
    GifRecipe recipe;
    recipe.width = 24;
    recipe.height = 18;
    recipe.globalTable = kPalette;
    recipe.images.push_back(Image(0, 0, 24, 18, Pattern(24, 18, 8)));
    recipe.images.push_back(Image(3, 2, 10, 9, Pattern(10, 9, 8, 5)));
    recipe.images[1].control = true;
    recipe.images[1].transparent = true;
    recipe.images[1].disposal = 2;
    recipe.images[1].interlaced = true;
    recipe.images[1].localTable = kPalette;
    const GifBytes whole = EncodeGif(recipe);
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        GifBytes bytes = whole;
        // One to six bytes are overwritten in each of the 2000 rounds; seed 7 makes every round
        // repeatable.
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            // Past the header, which only decides between refusing and decoding.
            const std::size_t at = 6 + random() % (bytes.size() - 6);
            bytes[at] = static_cast<std::uint8_t>(random());
        }
        auto l = Load(bytes);
        const int frames = GifFrameCount(&l->decoder);
        // Whatever the damage does, every frame that is kept must hold exactly one pixel per
        // canvas position.
        const std::size_t canvas =
            static_cast<std::size_t>(GifWidth(&l->decoder)) * GifHeight(&l->decoder);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(l->decoder.frames[static_cast<std::size_t>(f)]->pixels.size(), canvas);
    }
}

// With no image, the file is still taken (result 1) and simply has no frames.
TEST(GifDecoderTest, ZeroAndThousandsOfFrames) {
    GifRecipe none;
    none.width = 5;
    none.height = 5;
    none.globalTable = kPalette;
    auto empty = Load(EncodeGif(none));
    EXPECT_EQ(empty->result, 1);
    EXPECT_EQ(GifFrameCount(&empty->decoder), 0);
    EXPECT_EQ(GifFramePixels(&empty->decoder, 0), nullptr);

    GifRecipe many = none;
    for (int i = 0; i < 3000; ++i) {
        many.images.push_back(Image(0, 0, 5, 5, std::vector<std::uint8_t>(25, i % 8)));
        many.images.back().control = true;
        many.images.back().delay = i % 100;
    }
    auto l = Load(EncodeGif(many));
    ASSERT_EQ(GifFrameCount(&l->decoder), 3000);
    // Frame 2999 is filled with index 2999 % 8 = 7, which is white, and frame 1234's delay is 1234
    // % 100 = 34.
    EXPECT_EQ(At(l->decoder, 2999, 4, 4), Opaque(kPalette, 2999 % 8));
    EXPECT_EQ(GifFrameDelay(&l->decoder, 1234), 34);

    // A frame of no size shows the picture beneath it.
    GifRecipe zero = none;
    zero.images.push_back(Image(0, 0, 5, 5, std::vector<std::uint8_t>(25, 1)));
    // A frame with width 0 and a small raw block must decode to frame 0's picture.
    zero.images.push_back(Image(1, 1, 0, 3, {}));
    zero.images[1].rawData = {2, 2, 0x4C, 0x01, 0};
    auto z = Load(EncodeGif(zero));
    ASSERT_EQ(GifFrameCount(&z->decoder), 2);
    EXPECT_EQ(At(z->decoder, 1, 2, 2), Opaque(kPalette, 1));
}

TEST(GifDecoderTest, FrameMemoryIsBounded) {
    // 4096 x 4096 is the largest canvas taken; its frames take 64 MiB each, so the fifth is
    // beyond the 256 MiB budget and the frames before it stay.
    GifRecipe recipe;
    recipe.width = 4096;
    recipe.height = 4096;
    recipe.globalTable = kPalette;
    // Each frame covers a single pixel, yet each one costs a whole canvas: 4096 x 4096 x 4 bytes =
    // 64 MiB, so four frames fill 256 MiB.
    for (int i = 0; i < 6; ++i) recipe.images.push_back(Image(i, i, 1, 1, {1}));
    auto l = Load(EncodeGif(recipe));
    EXPECT_EQ(l->result, 1);
    EXPECT_EQ(GifFrameCount(&l->decoder), 4);
    std::ifstream log("debug.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("exceed 256 MiB"), std::string::npos);

    GifRecipe wide = recipe;
    // One column beyond 4096 refuses the whole file, rather than only dropping frames.
    wide.width = 4097;
    EXPECT_EQ(Load(EncodeGif(wide))->result, 0);
}

// An encoder that is not ours: ffmpeg writes an animated GIF of frames with known colours, using
// partial frames and transparency of its own choosing; the composited frames must be the input.
TEST(GifDecoderTest, AnAnimationWrittenByFfmpegDecodesToItsFrames) {
    const int w = 32;
    const int h = 24;
    const int frames = 6;
    const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFFFFFF, 0x000000};
    std::vector<std::vector<std::uint32_t>> expected;
    {
        std::ofstream raw("ffmpeg_frames.rgb", std::ios::binary | std::ios::trunc);
        for (int f = 0; f < frames; ++f) {
            std::vector<std::uint32_t> picture;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // A background with a square that moves and changes colour.
                    const bool square = x >= f * 4 && x < f * 4 + 8 && y >= 4 && y < 12;
                    const std::uint32_t c =
                        square ? colours[f] : colours[(x / 16 + y / 12) % 2 + 2];
                    picture.push_back(0xFF000000u | c);
                    const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                                         static_cast<char>(c)};
                    raw.write(rgb, 3);
                }
            }
            expected.push_back(picture);
        }
    }
    // Removes any earlier output, so LoadGif can only read what this run wrote.
    std::remove("ffmpeg.gif");
    // The input holds only six colours, and paletteuse runs without dithering, so each pixel maps
    // back to its own colour.
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 32x24 -r 10 -i ffmpeg_frames.rgb "
        "-filter_complex \"split[a][b];[a]palettegen=reserve_transparent=0:stats_mode=full[p];"
        "[b][p]paletteuse=dither=none\" ffmpeg.gif";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    GifDecoder d;
    ASSERT_EQ(LoadGif(&d, "ffmpeg.gif"), 1);
    ASSERT_EQ(GifFrameCount(&d), frames);
    ASSERT_EQ(GifWidth(&d), w);
    for (int f = 0; f < frames; ++f) {
        // Ten frames a second gives a delay of 10 hundredths for every frame.
        EXPECT_EQ(GifFrameDelay(&d, f), 10);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(
                    At(d, f, x, y),
                    expected[static_cast<std::size_t>(f)][static_cast<std::size_t>(y * w + x)])
                    << "frame " << f << " at " << x << ", " << y;
    }
}

}  // namespace
}  // namespace vemtrax
