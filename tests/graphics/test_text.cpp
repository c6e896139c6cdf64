// Text: the font table, measuring, drawing in the current colour, centring, a lost device, and
// the device state the font leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/text.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/lifecycle.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {
namespace {

// The cleared background colour. Lit treats every other value as lit text.
constexpr std::uint32_t kBlack = 0xFF000000u;

// Starting with right and bottom below left and top means the first lit pixel sets all four edges.
// When nothing is lit, count stays 0 and the box stays inverted.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom inclusive
    int count = 0;
};

// Each test starts in a 640 x 480, 32-bit mode with an open scene, a black screen and white text
// colour.
class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        SetClearColorARGB(kBlack);
        SetDrawColorARGB(0xFFFFFFFFu);
        OpenScene();
        ClearScreen();
    }
    void TearDown() override {
        SetDrawColorARGB(0xFFFFFFFFu);
        ShutdownDevice();
    }
    std::vector<std::uint32_t> Pixels() { return ReadBackBufferPixels(GetDevice()); }
    // Scans the back buffer row by row, with index y * 640 + x, so it relies on the 640 x 480 mode
    // from SetUp.
    static Box Lit(const std::vector<std::uint32_t>& pixels) {
        Box b;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (pixels[static_cast<std::size_t>(y * 640 + x)] == kBlack) continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        }
        return b;
    }
};

// Slot 1 holds the default 12-point bold Courier and is current. New loads take slots 2 and 3, and
// once slot 2 is freed, the next load reuses it instead of adding a fourth slot.
TEST_F(TextTest, DefaultFontIsCurrentAndLoadFontReusesSlots) {
    EXPECT_EQ(CurrentFont(), 1);
    const Font* font = GetFontTable()->slots.Get(1);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->faceName.CStr(), "Courier");
    EXPECT_EQ(font->height, 12);
    EXPECT_EQ(font->bold, 1);
    EXPECT_NE(font->fontObject, nullptr);
    EXPECT_EQ(LoadFont("Courier", 20, 0, 0, 0), 2);
    EXPECT_EQ(LoadFont("Courier", 30, 0, 1, 7), 3);
    FreeFont(2);
    EXPECT_EQ(CurrentFont(), 1);
    EXPECT_EQ(LoadFont("Courier", 24, 0, 0, 0), 2);
    EXPECT_EQ(GetFontTable()->slots.Count(), 3);
}

// Measures in whole pixels of the font's advance x.
TEST_F(TextTest, MeasuresFollowTheFont) {
    const int x = FontWidth();
    EXPECT_GE(x, 6);
    EXPECT_LE(x, 8);
    EXPECT_EQ(TextWidth("X"), x);
    EXPECT_EQ(TextWidth("HELLO"), 5 * x);  // a monospace face
    EXPECT_EQ(TextWidth(""), 0);
    EXPECT_EQ(TextWidth("ab\nabcd"), 4 * x);  // the widest line
    // The tab moves from column 1 to the stop at column 8, so "a", the tab and "b" span 9
    // advances.
    EXPECT_EQ(TextWidth("a\tb"), 9 * x);      // the tab reaches the stop at 8 characters
    EXPECT_GE(FontHeight(), 12);
    // The height is always one line of the font, even for empty text or two lines.
    for (const char* s : {"", "x", "Hello\nWorld", "gjpq"}) EXPECT_EQ(TextHeight(s), FontHeight());
    SetFont(LoadFont("Courier", 24, 0, 0, 0));
    EXPECT_NEAR(FontWidth(), 2 * x, 2);
    EXPECT_GT(FontHeight(), 20);
}

TEST_F(TextTest, RedTextIsRedAndCoversItsMeasuredWidth) {
    SetDrawColor(255, 0, 0, 255);
    DrawString(100, 100, "HHHHHHHH", false, false);
    const auto pixels = Pixels();
    const Box b = Lit(pixels);
    ASSERT_GT(b.count, 0);
    // The lit box starts within half an advance of x and ends within the last half advance of the
    // measured width, since glyphs have side bearings.
    const int width = TextWidth("HHHHHHHH");
    const int advance = FontWidth();
    EXPECT_GE(b.left, 100);
    EXPECT_LT(b.left, 100 + advance / 2);
    EXPECT_LT(b.right, 100 + width);
    EXPECT_GT(b.right, 100 + width - advance / 2 - 1);
    EXPECT_GE(b.top, 100);
    EXPECT_LT(b.bottom, 100 + FontHeight());
    for (std::uint32_t p : pixels) {
        if (p == kBlack) continue;
        // The mask keeps the green and blue bytes of an A8R8G8B8 pixel, and both must stay zero on
        // the black background.
        EXPECT_EQ(p & 0x0000FFFFu, 0u);  // no green or blue anywhere
    }
    const bool fullRed = std::count(pixels.begin(), pixels.end(), 0xFFFF0000u) > 10;
    EXPECT_TRUE(fullRed);
    // Antialiased glyphs: their edges are partly covered.
    const bool partlyRed = std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
        const std::uint32_t red = (p >> 16) & 0xFF;
        return red > 0 && red < 255;
    });
    EXPECT_TRUE(partlyRed);
}

TEST_F(TextTest, HalfTransparentWhiteIsHalfBright) {
    SetDrawColor(255, 255, 255, 128);
    DrawString(50, 50, "I", false, false);  // one glyph: no overlapping quads
    const auto pixels = Pixels();
    std::uint32_t brightest = 0;
    // p & 0xFF is the blue byte. Alpha 128 over black gives about half brightness, give or take
    // rounding.
    for (std::uint32_t p : pixels) brightest = std::max(brightest, p & 0xFF);
    EXPECT_NEAR(static_cast<int>(brightest), 128, 2);
}

TEST_F(TextTest, CentringShiftsByHalfTheMeasure) {
    const char* text = "Centre me";
    DrawString(320 - TextWidth(text) / 2, 200 - TextHeight(text) / 2, text, false, false);
    const auto plain = Pixels();
    ClearScreen();
    // With both flags set, the text is drawn shifted left by half its width and up by half its
    // height, so it lands on exactly the pixels of the hand-centred call.
    DrawString(320, 200, text, true, true);
    const auto centred = Pixels();
    EXPECT_GT(Lit(plain).count, 0);
    EXPECT_EQ(plain, centred);
    ClearScreen();
    // The first flag alone centres only horizontally, so the top lies half a text height lower
    // than when both flags are set.
    DrawString(320, 200, text, true, false);
    EXPECT_EQ(Lit(Pixels()).top, Lit(plain).top + TextHeight(text) / 2);
}

TEST_F(TextTest, LineBreaksAndTabsPlaceTheText) {
    DrawString(10, 10, "A\nA", false, false);
    const Box two = Lit(Pixels());
    ClearScreen();
    DrawString(10, 10, "A", false, false);
    const Box one = Lit(Pixels());
    EXPECT_EQ(two.left, one.left);
    // A line break moves the next line down by one FontHeight and back to the starting x.
    EXPECT_EQ(two.bottom, one.bottom + FontHeight());
    ClearScreen();
    DrawString(10, 10, "\tA", false, false);
    // A leading tab moves the text right by 8 advances.
    EXPECT_EQ(Lit(Pixels()).left, one.left + 8 * FontWidth());
}

TEST_F(TextTest, ReleasedFontsMeasureZeroAndDrawNothing) {
    const int width = TextWidth("abc");
    ASSERT_GT(width, 0);
    // After the release the font object is gone, so measuring gives 0 and drawing does nothing.
    // Once the fonts are rebuilt, the width matches its old value.
    RunLifecycleEvent(LifecycleEvent::ReleaseForReset);
    EXPECT_EQ(GetFontTable()->slots.Get(1)->fontObject, nullptr);
    EXPECT_EQ(TextWidth("abc"), 0);
    EXPECT_EQ(FontHeight(), 0);
    EXPECT_EQ(FontWidth(), 0);
    DrawString(100, 100, "abc", true, true);
    EXPECT_EQ(Lit(Pixels()).count, 0);
    EXPECT_TRUE(RunLifecycleEvent(LifecycleEvent::RebuildAfterReset));
    EXPECT_EQ(TextWidth("abc"), width);
    DrawString(100, 100, "abc", false, false);
    EXPECT_GT(Lit(Pixels()).count, 0);
}

TEST_F(TextTest, FontNumbersThatNameNothingDrawNothing) {
    // Fonts 0, 5 and -1 were never loaded, and font 1 is freed first. Selecting any of them leaves
    // no usable font.
    for (int n : {0, 5, -1, 1}) {
        SCOPED_TRACE(n);
        if (n == 1) FreeFont(1);
        SetFont(n);
        EXPECT_EQ(TextWidth("abc"), 0);
        EXPECT_EQ(FontHeight(), 0);
        DrawString(100, 100, "abc", true, true);
        EXPECT_EQ(Lit(Pixels()).count, 0);
        FreeFont(n);
    }
}

TEST_F(TextTest, DrawingPutsBackEveryDeviceState) {
    // Put unusual values in place: the text must leave all of them as it found them.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    SetSamplerStateCached(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    IDirect3DDevice9* device = GetDevice();
    device->SetFVF(D3DFVF_XYZ);
    // Reads the device itself, not the caches: render states 7 to 209, stage types 1 to 32 on
    // stages 0 and 1, sampler 0's types 1 to 13, the FVF, and whether a texture is bound to stage
    // 0.
    auto snapshot = [&]() {
        std::vector<DWORD> values;
        for (DWORD s = 7; s < 210; ++s) {
            DWORD v = 0;
            device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v);
            values.push_back(v);
        }
        for (DWORD stage = 0; stage < 2; ++stage) {
            for (DWORD t = 1; t < 33; ++t) {
                DWORD v = 0;
                device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &v);
                values.push_back(v);
            }
        }
        for (DWORD t = 1; t < 14; ++t) {
            DWORD v = 0;
            device->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(t), &v);
            values.push_back(v);
        }
        DWORD fvf = 0;
        device->GetFVF(&fvf);
        values.push_back(fvf);
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(0, &texture);
        values.push_back(texture != nullptr ? 1 : 0);
        if (texture != nullptr) texture->Release();
        return values;
    };
    const auto before = snapshot();
    SetDrawColor(255, 255, 0, 255);
    DrawString(20, 20, "State", false, false);
    // Text appears even with blending off and a destination factor of ZERO, because the font sets
    // up its own states while it draws.
    EXPECT_GT(Lit(Pixels()).count, 0);  // drawn with its own blending despite the states above
    EXPECT_EQ(snapshot(), before);
    // The cache still holds ONE, so the values the text restored on the device match the cache as
    // well.
    EXPECT_EQ(GetCachedRenderState(D3DRS_SRCBLEND), static_cast<std::uint32_t>(D3DBLEND_ONE));
}

}  // namespace
}  // namespace vemtrax
