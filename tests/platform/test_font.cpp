// Font faces found by Windows face name and rasterised: metrics, weights, glyph pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/font/d3dx_font.h"
#include "platform/font/font_face.h"

namespace vemtrax {
namespace {

// Weight is 400 and italic off unless asked. The tests pass negative heights, the Windows
// convention for character height in pixels. A null result counts as a failure to open.
std::unique_ptr<FontFace> OpenFace(const char* name, int height, int weight = 400,
                                   bool italic = false) {
    FontFaceRequest request;
    request.faceName = name;
    request.height = height;
    request.weight = weight;
    request.italic = italic;
    return FontFace::Open(request);
}

// Renders one byte and returns how far the pen moves after it; a failed render is recorded as a
// test failure.
int Advance(FontFace& face, char c) {
    GlyphBitmap g;
    EXPECT_TRUE(face.Render(static_cast<std::uint8_t>(c), &g));
    return g.advance;
}

// Sums every coverage byte, so 0 means the glyph has no ink.
int Ink(const GlyphBitmap& g) {
    int sum = 0;
    for (auto c : g.coverage) sum += c;
    return sum;
}

TEST(FontFaceTest, CourierFindsAMonospaceFaceOfTheAskedHeight) {
    auto face = OpenFace("Courier", -12, 700);
    ASSERT_NE(face, nullptr);
    // Every character of a Courier-metric face advances by the same 0.6 em.
    const int w = Advance(*face, 'W');
    EXPECT_EQ(Advance(*face, 'i'), w);
    EXPECT_EQ(Advance(*face, ' '), w);
    // 0.6 em of a 12-pixel face is 7.2, so 6 to 8 pixels passes.
    EXPECT_GE(w, 6);
    EXPECT_LE(w, 8);
    // The line holds the 12-pixel characters plus ascender and descender room, not much more.
    EXPECT_GE(face->LineHeight(), 12);
    EXPECT_LE(face->LineHeight(), 18);
    EXPECT_GT(face->Ascent(), face->Descent());
}

TEST(FontFaceTest, HeightScalesTheGlyphs) {
    auto small = OpenFace("Courier", -12);
    auto large = OpenFace("Courier", -48);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    GlyphBitmap a;
    GlyphBitmap b;
    ASSERT_TRUE(small->Render('H', &a));
    ASSERT_TRUE(large->Render('H', &b));
    // A capital is about 0.6 em tall: about 7 and 28 pixels.
    EXPECT_NEAR(a.height, 7, 2);
    EXPECT_NEAR(b.height, 28, 3);
    // 48 is four times 12, so the line height should grow fourfold, within 4 pixels.
    EXPECT_NEAR(large->LineHeight(), 4 * small->LineHeight(), 4);
}

TEST(FontFaceTest, BoldAndItalicChangeThePicture) {
    auto regular = OpenFace("Courier", -24, 400);
    auto bold = OpenFace("Courier", -24, 700);
    auto italic = OpenFace("Courier", -24, 400, true);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(italic, nullptr);
    GlyphBitmap r, b, i;
    ASSERT_TRUE(regular->Render('l', &r));
    ASSERT_TRUE(bold->Render('l', &b));
    ASSERT_TRUE(italic->Render('l', &i));
    // With integer division, a regular stroke of 400 ink needs more than 500 in bold.
    EXPECT_GT(Ink(b), Ink(r) * 5 / 4);  // heavier strokes
    // The slanted stroke's top sits further right than its bottom.
    auto firstInk = [](const GlyphBitmap& g, int row) {
        // Leftmost column whose coverage passes 128; -1 if the row has none.
        for (int x = 0; x < g.width; ++x) {
            if (g.coverage[static_cast<std::size_t>(row * g.width + x)] > 128) return x;
        }
        return -1;
    };
    // Rows one in from the top and bottom; only a difference between the two is required, not its
    // direction.
    int stemTop = firstInk(i, 1);
    int stemBottom = firstInk(i, i.height - 2);
    ASSERT_GE(stemTop, 0);
    ASSERT_GE(stemBottom, 0);
    EXPECT_NE(stemTop, stemBottom);
}

TEST(FontFaceTest, GlyphsAreAntialiasedAndSpacesEmpty) {
    auto face = OpenFace("Courier", -16);
    ASSERT_NE(face, nullptr);
    GlyphBitmap o;
    ASSERT_TRUE(face->Render('O', &o));
    // Any coverage strictly between 0 and 255 shows smoothed edges rather than a two-level bitmap.
    bool partial = std::any_of(o.coverage.begin(), o.coverage.end(),
                               [](std::uint8_t c) { return c > 0 && c < 255; });
    EXPECT_TRUE(partial);
    GlyphBitmap space;
    ASSERT_TRUE(face->Render(' ', &space));
    // A space has no ink yet still moves the pen.
    EXPECT_EQ(Ink(space), 0);
    EXPECT_GT(space.advance, 0);
}

TEST(FontFaceTest, UnknownFaceNamesFallBackToSomeFace) {
    auto face = OpenFace("No Such Face Anywhere", -12);
    ASSERT_NE(face, nullptr);
    GlyphBitmap g;
    EXPECT_TRUE(face->Render('A', &g));
    EXPECT_GT(Ink(g), 0);
}

TEST(FontFaceTest, AnsiBytesMapToTheirCharacters) {
    struct {
        std::uint8_t byte;
        std::uint32_t unicode;
    } cases[] = {{'A', 'A'},     {0x80, 0x20AC}, {0x96, 0x2013},
                 {0x9F, 0x0178}, {0xE9, 0xE9},   {0x81, 0x81}};
    // 'A' and 0xE9 keep their values, the tested bytes from 0x80 to 0x9F map elsewhere, and 0x81
    // comes back unchanged; the byte is printed as a number on failure.
    for (const auto& c : cases) EXPECT_EQ(AnsiToUnicode(c.byte), c.unicode) << int(c.byte);
}

TEST(FontFaceTest, CreatingAFontObjectNeedsADeviceAndAName) {
    // A non-null start value, so the check below shows the failing call clears the out pointer
    // rather than leaving it untouched.
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(0x1);
    EXPECT_EQ(D3DXCreateFontA(nullptr, -12, 0, 700, 1, 0, 0, 0, 4, 2, "Courier", &font),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(font, nullptr);
}

}  // namespace
}  // namespace vemtrax
