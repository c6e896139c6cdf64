// Overlap and collision: the inclusive box tests, the hotspot and scale of images, and the
// pixel test on the alpha of two frames, with the edge cases of thin and scaled overlaps.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "graphics/graphics_test_base.h"

namespace vemtrax {
namespace {

using namespace test_support;

class CollisionTest : public GraphicsModeTest {
  protected:
    // A 16 x 16 image with two frames: frame 0 opaque, frame 1 fully transparent.
    static int Sprite() {
        const int image = CreateImage(16, 16, 2);
        std::vector<std::uint32_t> opaque(256, kRed);
        std::vector<std::uint32_t> transparent(256, 0x00FF0000u);
        WriteImagePixels(image, opaque.data(), 0);
        WriteImagePixels(image, transparent.data(), 1);
        return image;
    }
};

TEST(RectsOverlapTest, EdgesAreInclusive) {
    const struct {
        int x1, y1, w1, h1, x2, y2, w2, h2;
        bool overlap;
    } cases[] = {
        {0, 0, 10, 10, 10, 0, 5, 5, true},   // touching at x = 10
        {0, 0, 10, 10, 11, 0, 5, 5, false},  // one pixel apart
        {0, 0, 10, 10, 10, 10, 5, 5, true},  // corners touch
        {0, 0, 10, 10, 3, 3, 2, 2, true},    // inside
        {0, 0, 10, 10, 3, -20, 2, 5, false},
        {5, 5, 0, 0, 5, 5, 0, 0, true},                 // two points at the same place
        {0, 0, -10, 10, -5, 0, 2, 2, false},            // choice: a negative size is an empty box
        {INT_MAX, INT_MAX, 10, 10, 0, 0, 1, 1, false},  // no overflow at the ends of int
        {INT_MIN, 0, INT_MAX, 1, -1, 0, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EXPECT_EQ(RectsOverlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.overlap);
        EXPECT_EQ(RectsOverlap(c.x2, c.y2, c.w2, c.h2, c.x1, c.y1, c.w1, c.h1), c.overlap);
    }
}

TEST_F(CollisionTest, ImageBoxesUseHotspotAndDrawnSize) {
    const int a = Sprite();
    const int b = CreateImage(8, 4, 1);
    SetImageHotspot(a, 8, 8);
    SetImageScale(b, 2.0f, 2.0f);  // 16 x 8 drawn
    const struct {
        int xa, ya, xb, yb;
        bool overlap;
    } cases[] = {
        {100, 100, 108, 92, true},  // b's left edge on a's right edge (x = 108)
        {100, 100, 109, 92, false},
        {100, 100, 76, 100, true},  // b's right edge (76 + 16) on a's left edge (92)
        {100, 100, 75, 100, false},
        {100, 100, 100, 84, true},  // b's bottom (84 + 8) on a's top
        {100, 100, 100, 83, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xb << "," << c.yb);
        EXPECT_EQ(ImagesOverlap(a, c.xa, c.ya, b, c.xb, c.yb), c.overlap);
        EXPECT_EQ(ImagesOverlap(b, c.xb, c.yb, a, c.xa, c.ya), c.overlap);
        EXPECT_EQ(ImageRectOverlap(a, c.xa, c.ya, c.xb, c.yb, 16, 8), c.overlap);
    }
    EXPECT_FALSE(ImagesOverlap(a, 0, 0, 999, 0, 0));
    EXPECT_FALSE(ImageRectOverlap(0, 0, 0, 0, 0, 10, 10));
}

TEST_F(CollisionTest, PixelTestOnTheAlphaWhereTheBoxesMeet) {
    const int a = Sprite();
    const int b = Sprite();
    const struct {
        const char* what;
        int x2, y2, frame2;
        bool collide;
    } cases[] = {
        {"4 x 4 overlap of opaque frames", 12, 12, 0, true},
        {"the same over a transparent frame", 12, 12, 1, false},
        {"edges touch: no width", 16, 0, 0, false},
        {"two pixels wide", 14, 0, 0, true},
        {"one pixel wide", 15, 0, 0, false},
        {"apart", 40, 0, 0, false},
        {"frame that does not exist", 12, 12, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImagesCollide(a, 0, 0, 0, b, c.x2, c.y2, c.frame2), c.collide);
        EXPECT_EQ(ImagesCollide(b, c.x2, c.y2, c.frame2, a, 0, 0, 0), c.collide);
    }
    // An image with itself, and handles that name nothing.
    EXPECT_TRUE(ImagesCollide(a, 0, 0, 0, a, 4, 4, 0));
    EXPECT_FALSE(ImagesCollide(a, 0, 0, 0, 999, 0, 0, 0));
}

TEST_F(CollisionTest, HotspotsThatOnlyTouchDoNotCollide) {
    const int a = Sprite();
    const int b = Sprite();
    SetImageHotspot(a, 8, 8);
    SetImageHotspot(b, 8, 8);
    EXPECT_TRUE(ImagesOverlap(a, 100, 100, b, 116, 100));
    EXPECT_FALSE(ImagesCollide(a, 100, 100, 0, b, 116, 100, 0));
    EXPECT_TRUE(ImagesCollide(a, 100, 100, 0, b, 112, 100, 0));
}

TEST_F(CollisionTest, ScaledImagesAreTestedInTheirOwnTexels) {
    // Only the top left texel of `a` is opaque; at scale 2 it covers 2 x 2 screen pixels.
    std::vector<std::uint32_t> pixels(256, 0u);
    pixels[0] = kRed;
    const int a = ImageWithPixels(16, 16, pixels);
    const int b = Sprite();
    SetImageScale(a, 2.0f, 2.0f);
    // A 3 x 3 overlap at a's top left corner is one texel of a (3 / 2 truncates to 1): false.
    EXPECT_FALSE(ImagesCollide(a, 100, 100, 0, b, 100 - 13, 100 - 13, 0));
    // 4 x 4 covers 2 x 2 texels of a, the opaque one among them.
    EXPECT_TRUE(ImagesCollide(a, 100, 100, 0, b, 100 - 12, 100 - 12, 0));
    // Away from the opaque texel nothing collides.
    EXPECT_FALSE(ImagesCollide(a, 100, 100, 0, b, 110, 110, 0));
    // Choice: a scale of zero or below never collides.
    SetImageScale(a, 0.0f, 1.0f);
    EXPECT_FALSE(ImagesCollide(a, 100, 100, 0, b, 100, 100, 0));
}

// Choice: 16-bit frames are tested on their own alpha bits.
TEST_F(CollisionTest, SixteenBitFramesUseTheirAlphaBits) {
    ShutdownDevice();
    SetFormatSupported(FormatUse::Texture, D3DFMT_A8R8G8B8, false);
    OpenMode(2);
    ASSERT_EQ(GetTextureFormat(), D3DFMT_A4R4G4B4);
    const int solid = CreateImage(16, 16, 1);
    const int clear = CreateImage(16, 16, 1);
    std::vector<std::uint16_t> opaque(256, 0xF00Fu);
    std::vector<std::uint16_t> transparent(256, 0x0FFFu);
    WriteImagePixels(solid, opaque.data(), 0);
    WriteImagePixels(clear, transparent.data(), 0);
    EXPECT_TRUE(ImagesCollide(solid, 0, 0, 0, solid, 8, 8, 0));
    EXPECT_FALSE(ImagesCollide(solid, 0, 0, 0, clear, 8, 8, 0));
}

}  // namespace
}  // namespace vemtrax
