// Images: loading from files and memory, tile sheets, handle reuse, the record's setters and
// getters, clones, pixel uploads, render images over a lost device, and broken input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/render_state.h"
#include "engine/shell/lifecycle.h"
#include "platform/gpu/gpu.h"
#include "platform/image/d3dx_image.h"

#include "engine/graphics/device_internal.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state_internal.h"
#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

using test_support::Bytes;
using test_support::WriteFile;
// The clear colour SetUp gives the back buffer, so any pixel that nothing was drawn on reads back
// as this value; ExpectDrawn relies on it to find the picture's edges.
constexpr std::uint32_t kBlack = 0xFF000000u;

// A picture in ARGB, top row first; `MakePicture` gives every pixel a colour naming its position.
struct Picture {
    int width;
    int height;
    // Row-major with width * height entries, so the pixel at (x, y) is at index y * width + x.
    std::vector<std::uint32_t> argb;
};

// Red is x * 4, green is y * 4, blue is fixed at 0x80 and alpha is opaque. For example, (3, 2)
// gives 0xFF0C0880. Coordinates stay unique while x and y are below 64, which covers the
// 64-pixel-wide sheet.
std::uint32_t PositionColor(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
           static_cast<std::uint32_t>(y * 4) << 8 | 0x80u;
}

// Rows are pushed top to bottom, so argb[y * w + x] equals PositionColor(x, y), which is the
// layout ExpectDrawn indexes.
Picture MakePicture(int w, int h) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.argb.push_back(PositionColor(x, y));
    return p;
}

Bytes BmpBytes(const Picture& p) {
    return test_support::Bmp24(p.width, p.height, p.argb);
}

Bytes PngBytes(const Picture& p) {
    return test_support::Png(p.width, p.height, p.argb);
}

// Reads the whole file into a string. A file that cannot be opened gives an empty string, so a
// later find() just misses.
std::string ReadText(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ImagesTest : public ::testing::Test {
  protected:
    // Every test starts on a 640 x 480 device, inside an open scene, with the back buffer cleared
    // to kBlack.
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        // At() assumes the 640-pixel row width chosen here.
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        SetClearColorARGB(kBlack);
        OpenScene();
        ClearScreen();
    }
    // ResetFormatSupport undoes formats refused by a test, so a narrowed capability table never
    // carries into the next test's device.
    void TearDown() override {
        ShutdownDevice();
        ResetFormatSupport();
    }

    // Draws are not visible to At() until this snapshot is taken again.
    void ReadBack() { pixels_ = ReadBackBufferPixels(GetDevice()); }
    std::uint32_t At(int x, int y) const {
        // An index past the snapshot returns 0xDEADBEEF instead of reading out of bounds, so any
        // colour check on it fails.
        const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
        return i < pixels_.size() ? pixels_[i] : 0xDEADBEEFu;
    }
    // Checks that the picture appears 1:1 with its top-left at (x, y) and nothing right or below.
    void ExpectDrawn(const Picture& p, int x, int y) {
        // Takes its own snapshot, so callers only need to draw first.
        ReadBack();
        for (int j = 0; j < p.height; ++j)
            for (int i = 0; i < p.width; ++i)
                ASSERT_EQ(At(x + i, y + j), p.argb[static_cast<std::size_t>(j * p.width + i)])
                    << "at " << i << "," << j;
        // One pixel past the right edge and one below the top-left corner must still be
        // background, which catches a picture drawn too large.
        EXPECT_EQ(At(x + p.width, y), kBlack);
        EXPECT_EQ(At(x, y + p.height), kBlack);
        // There is no on-screen column left of x = 0, so the left-edge check only runs for x > 0.
        if (x > 0) {
            EXPECT_EQ(At(x - 1, y), kBlack);
        }
    }
    // Level-0 texels of a texture.
    static std::vector<std::uint32_t> Texels(IDirect3DTexture9* texture, UINT* w, UINT* h) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        *w = desc.Width;
        *h = desc.Height;
        std::vector<std::uint32_t> out;
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return out;
        const UINT bpp = FormatBytesPerPixel(desc.Format);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                out.push_back(FormatPixelToArgb(
                    desc.Format,
                    static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * bpp));
        texture->UnlockRect(0);
        return out;
    }

    // Empty until the first ReadBack, so At() returns the sentinel before then.
    std::vector<std::uint32_t> pixels_;
};

TEST_F(ImagesTest, LoadedBmpAndPngAppearAtTheirPositionWithTheirColours) {
    const Picture p = MakePicture(12, 7);
    WriteFile("picture.bmp", BmpBytes(p));
    WriteFile("picture.png", PngBytes(p));
    for (const char* name : {"picture.bmp", "picture.png"}) {
        SCOPED_TRACE(name);
        // Clearing between formats keeps the second check from passing on the first format's
        // pixels.
        ClearScreen();
        const int h = LoadImageFile(name);
        ASSERT_NE(h, 0);
        EXPECT_EQ(ImageWidth(h), 12);
        EXPECT_EQ(ImageHeight(h), 7);
        DrawImage(h, 100, 50, 0);
        ExpectDrawn(p, 100, 50);
        FreeImage(h);
    }
}

TEST_F(ImagesTest, PngAlphaLetsTheBackgroundThrough) {
    Picture p = MakePicture(4, 1);
    // With alpha 0 the black background shows through, which the check at (11, 10) expects.
    p.argb[1] = 0x00FFFFFFu;  // fully clear
    // Blending full red at alpha 0x80 over black gives a red of about 0x80 with no green or blue.
    // That is why red gets a tolerance of 2 and the low 16 bits must be zero.
    p.argb[2] = 0x80FF0000u;  // half red
    WriteFile("alpha.png", PngBytes(p));
    const int h = LoadImageFile("alpha.png");
    ASSERT_NE(h, 0);
    DrawImage(h, 10, 10, 0);
    ReadBack();
    EXPECT_EQ(At(10, 10), p.argb[0]);
    EXPECT_EQ(At(11, 10), kBlack);
    EXPECT_NEAR(static_cast<int>((At(12, 10) >> 16) & 0xFF), 128, 2);
    EXPECT_EQ(At(12, 10) & 0xFFFF, 0u);
}

TEST_F(ImagesTest, FreedHandlesAreReusedLowestFirst) {
    // Handles start at 1; 0 is the failure answer the loaders return.
    EXPECT_EQ(CreateImage(8, 8, 1), 1);
    EXPECT_EQ(CreateImage(8, 8, 1), 2);
    EXPECT_EQ(CreateImage(8, 8, 1), 3);
    FreeImage(1);
    EXPECT_FALSE(IsValidImage(1));
    // The freed slot 1 is taken before a new slot 4 is opened, and the table then holds slots 1 to
    // 4.
    EXPECT_EQ(CreateImage(8, 8, 1), 1);
    EXPECT_EQ(CreateImage(8, 8, 1), 4);
    EXPECT_EQ(GetImageTable()->slots.Count(), 4);
}

TEST_F(ImagesTest, TileSheetFramesAreCutRowByRow) {
    struct Case {
        // The sheet and frame sizes, the frame count asked for, the frame drawn, and where that
        // frame's top-left sits in the sheet. First case: 64 / 16 gives 4 frames per row, so frame
        // 5 is row 1, column 1, at (16, 16). Second case: 60 / 20 gives 3 per row, so frame 4 is
        // at (20, 10), and 20 texels of a 32-wide texture give a uExtent of 20 / 32 = 0.625.
        int sheetW, sheetH, frameW, frameH, frameCount, frame, left, top;
        float uExtent;
    } cases[] = {
        {64, 32, 16, 16, 8, 5, 16, 16, 1.0f},
        // Frames that are no power of two sit unscaled at the top-left of their textures.
        {60, 20, 20, 10, 6, 4, 20, 10, 0.625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameW);
        ClearScreen();
        WriteFile("sheet.bmp", BmpBytes(MakePicture(c.sheetW, c.sheetH)));
        const int h = LoadTileSheet("sheet.bmp", static_cast<unsigned>(c.frameW),
                                    static_cast<unsigned>(c.frameH), 0, c.frameCount);
        ASSERT_NE(h, 0);
        const ImageRecord* r = GetImageRecord(h);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->frameCount, c.frameCount);
        EXPECT_EQ(ImageWidth(h), c.frameW);
        EXPECT_EQ(ImageHeight(h), c.frameH);
        EXPECT_FLOAT_EQ(r->uExtent, c.uExtent);
        DrawImage(h, 200, 100, c.frame);
        // The expected frame is rebuilt from sheet coordinates, so a frame cut from the wrong
        // place shows up as wrong colours.
        Picture frame{c.frameW, c.frameH, {}};
        for (int y = c.top; y < c.top + c.frameH; ++y)
            for (int x = c.left; x < c.left + c.frameW; ++x)
                frame.argb.push_back(PositionColor(x, y));
        ExpectDrawn(frame, 200, 100);
        FreeImage(h);
    }
}

TEST_F(ImagesTest, TileSheetBaseFrameAndFramesBeyondTheSheet) {
    WriteFile("sheet2.bmp", BmpBytes(MakePicture(32, 16)));
    // Two frames in the sheet, four asked: the last two exist but hold transparent black.
    const int h = LoadTileSheet("sheet2.bmp", 16, 16, 1, 4);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GetImageRecord(h)->baseFrame, 1);
    // Frame numbers are offset by baseFrame, so frame 0 is textures[1].
    EXPECT_EQ(GetImageFrameTexture(h, 0), GetImageRecord(h)->textures[1].Get());
    EXPECT_EQ(GetImageFrameTexture(h, 3), nullptr);  // 1 + 3 is past the frames
    UINT w = 0, hh = 0;
    // textures[3] lies past the two frames the 32 x 16 sheet holds, so every texel reads as 0.
    for (std::uint32_t t : Texels(GetImageRecord(h)->textures[3].Get(), &w, &hh)) EXPECT_EQ(t, 0u);
}

TEST_F(ImagesTest, SmallFileSitsTopLeftInAPowerOfTwoTexture) {
    const Picture p = MakePicture(20, 10);
    WriteFile("twenty.bmp", BmpBytes(p));
    const int h = LoadImageFile("twenty.bmp");
    ASSERT_NE(h, 0);
    const ImageRecord* r = GetImageRecord(h);
    EXPECT_FLOAT_EQ(r->width, 20);
    EXPECT_FLOAT_EQ(r->height, 10);
    EXPECT_FLOAT_EQ(r->frameWidth, 20);
    // The picture's 20 x 10 pixels sit in a 32 x 16 texture: 20 / 32 and 10 / 16 both give 0.625.
    EXPECT_FLOAT_EQ(r->uExtent, 0.625f);
    EXPECT_FLOAT_EQ(r->vExtent, 0.625f);
    UINT w = 0, hh = 0;
    const auto texels = Texels(r->textures[0].Get(), &w, &hh);
    ASSERT_EQ(w, 32u);
    ASSERT_EQ(hh, 16u);
    // Pixel (19, 9) is the last picture pixel. It lands at row 9, column 19 of the 32-wide
    // texture, showing that rows keep the texture's width and not the picture's.
    EXPECT_EQ(texels[9 * 32 + 19], p.argb[9 * 20 + 19]);
    EXPECT_EQ(texels[5 * 32 + 25], 0u);  // right of the picture
    EXPECT_EQ(texels[12 * 32 + 3], 0u);  // below it
    // A full mip chain down to 1 x 1.
    EXPECT_EQ(r->textures[0]->GetLevelCount(), 6u);
    DrawImage(h, 30, 40, 0);
    ExpectDrawn(p, 30, 40);
}

TEST_F(ImagesTest, MipLevelsOfAFileAreBoxFiltered) {
    // Two white and two black pixels on the diagonals. Level 1 is 1 x 1, and a box average gives
    // 127.5 per channel, hence 128 with a tolerance of 1.
    Picture checker{2, 2, {0xFFFFFFFFu, kBlack, kBlack, 0xFFFFFFFFu}};
    WriteFile("checker.bmp", BmpBytes(checker));
    const int h = LoadImageFile("checker.bmp");
    ASSERT_NE(h, 0);
    IDirect3DTexture9* t = GetImageRecord(h)->textures[0].Get();
    ASSERT_EQ(t->GetLevelCount(), 2u);
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(t->LockRect(1, &locked, nullptr, D3DLOCK_READONLY)));
    // Read as A8R8G8B8, the format the reset capability table leaves the engine using.
    const std::uint32_t grey = FormatPixelToArgb(D3DFMT_A8R8G8B8, locked.pBits);
    t->UnlockRect(1);
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 128, 1);
}

TEST_F(ImagesTest, MemoryLoadersMatchTheFileLoaders) {
    const Picture p = MakePicture(32, 16);
    const Bytes png = PngBytes(p);
    const int single = LoadImageMemory(png.data(), static_cast<std::uint32_t>(png.size()));
    const int sheet =
        LoadTileSheetMemory(png.data(), static_cast<std::uint32_t>(png.size()), 16, 16, 0, 2);
    ASSERT_NE(single, 0);
    ASSERT_NE(sheet, 0);
    EXPECT_EQ(ImageWidth(single), 32);
    DrawImage(single, 0, 0, 0);
    ExpectDrawn(p, 0, 0);
    ClearScreen();
    // Frame 1 of 16 x 16 frames in a 32 x 16 sheet is the right half, columns 16 to 31.
    DrawImage(sheet, 300, 300, 1);
    Picture second{16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) second.argb.push_back(PositionColor(x, y));
    ExpectDrawn(second, 300, 300);
}

TEST_F(ImagesTest, AutoCentreAppliesToImagesCreatedAfterIt) {
    WriteFile("sheet3.bmp", BmpBytes(MakePicture(32, 16)));
    const int before = CreateImage(16, 16, 1);
    // The switch is read when an image is made: the image created before it keeps hotspot (0, 0),
    // and so does the one made after it is turned off. The sheet loaded while it is on gets half
    // of its 16 x 16 frame, (8, 8).
    SetAutoCentreHotspots(true);
    const int after = LoadTileSheet("sheet3.bmp", 16, 16, 0, 2);
    SetAutoCentreHotspots(false);
    const int later = CreateImage(16, 16, 1);
    EXPECT_EQ(ImageHotspotX(before), 0);
    EXPECT_EQ(ImageHotspotY(before), 0);
    EXPECT_EQ(ImageHotspotX(after), 8);
    EXPECT_EQ(ImageHotspotY(after), 8);
    EXPECT_EQ(ImageHotspotX(later), 0);
}

TEST_F(ImagesTest, SizeScaleHotspotAndColourSetters) {
    // Each case runs its setters on a fresh 16 x 16 image, then checks the drawn size, the stored
    // scale, the packed ARGB colour and the hotspot.
    struct Case {
        const char* name;
        void (*apply)(int h);
        int width, height;
        float scaleX, scaleY;
        std::uint32_t color;
        int hotX, hotY;
    } cases[] = {
        {"scale twice", [](int h) { SetImageScale(h, 2, 2), SetImageScale(h, 2, 2); }, 64, 64, 2, 2,
         0xFFFFFFFF, 0, 0},
        {"size", [](int h) { SetImageSize(h, 32, 8); }, 32, 8, 2, 0.5f, 0xFFFFFFFF, 0, 0},
        {"colour then alpha then colour",
         [](int h) {
             // The comma operator runs the calls left to right. The alpha of 128 (0x80) set in
             // between survives the second colour call, giving 0x80010203.
             SetImageColor(h, 10, 20, 30), SetImageAlpha(h, 128), SetImageColor(h, 1, 2, 3);
         },
         16, 16, 1, 1, 0x80010203, 0, 0},
        {"alpha then colour", [](int h) { SetImageAlpha(h, 128), SetImageColor(h, 10, 20, 30); },
         16, 16, 1, 1, 0x800A141E, 0, 0},
        {"centre after size", [](int h) { SetImageSize(h, 31, 9), CentreImageHotspot(h); }, 31, 9,
         31.0f / 16, 9.0f / 16, 0xFFFFFFFF, 15, 4},
        {"hotspot", [](int h) { SetImageHotspot(h, -3, 7); }, 16, 16, 1, 1, 0xFFFFFFFF, -3, 7},
        {"scale truncates", [](int h) { SetImageScale(h, 1.99f, 0.5f); }, 31, 8, 1.99f, 0.5f,
         0xFFFFFFFF, 0, 0},
    };
    // Worked cases: size 32 x 8 on 16 x 16 stores scales 2 and 0.5. Centring a 31 x 9 image halves
    // with truncation to (15, 4). A scale of 1.99 on 16 pixels gives 31.84, reported as width 31.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int h = CreateImage(16, 16, 1);
        c.apply(h);
        const ImageRecord* r = GetImageRecord(h);
        EXPECT_EQ(ImageWidth(h), c.width);
        EXPECT_EQ(ImageHeight(h), c.height);
        EXPECT_FLOAT_EQ(r->scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(r->scaleY, c.scaleY);
        EXPECT_EQ(r->color, c.color);
        EXPECT_EQ(ImageHotspotX(h), c.hotX);
        EXPECT_EQ(ImageHotspotY(h), c.hotY);
        FreeImage(h);
    }
}

TEST_F(ImagesTest, ColourAndAlphaModulateTheDrawnImage) {
    Picture white{4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu)};
    WriteFile("white.bmp", BmpBytes(white));
    const int h = LoadImageFile("white.bmp");
    ASSERT_NE(h, 0);
    // Colour 255, 0, 0 on a white picture draws opaque pure red.
    SetImageColor(h, 255, 0, 0);
    DrawImage(h, 0, 0, 0);
    SetImageColor(h, 0, 0, 255);
    // Blue at alpha 128 over black leaves red and green at 0 and blue near 0x80; the checks mask
    // them apart.
    SetImageAlpha(h, 128);
    DrawImage(h, 10, 0, 0);
    ReadBack();
    EXPECT_EQ(At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(12, 2) & 0xFFFF00, 0u);
    EXPECT_NEAR(static_cast<int>(At(12, 2) & 0xFF), 128, 2);
}

TEST_F(ImagesTest, ScaledImageCoversItsDrawnSize) {
    WriteFile("small.bmp", BmpBytes(MakePicture(8, 8)));
    const int h = LoadImageFile("small.bmp");
    ASSERT_NE(h, 0);
    // An 8 x 8 image sized to 24 x 16 at (100, 100) covers columns 100 to 123 and rows 100 to 115.
    // Pixel (0, 0) of the picture is 0xFF000080, not black, so the corner check is meaningful.
    SetImageSize(h, 24, 16);
    DrawImage(h, 100, 100, 0);
    ReadBack();
    EXPECT_NE(At(100, 100), kBlack);
    EXPECT_NE(At(123, 115), kBlack);
    EXPECT_EQ(At(124, 115), kBlack);
    EXPECT_EQ(At(123, 116), kBlack);
}

TEST_F(ImagesTest, CloneKeepsSettingsAndPictures) {
    const Picture p = MakePicture(20, 10);
    WriteFile("clone.bmp", BmpBytes(p));
    const int source = LoadImageFile("clone.bmp");
    ASSERT_NE(source, 0);
    SetImageHotspot(source, 5, 2);
    SetImageColor(source, 200, 100, 50);
    SelectImageFrame(source, 0);
    const int copy = CloneImage(source);
    ASSERT_NE(copy, 0);
    const ImageRecord* a = GetImageRecord(source);
    const ImageRecord* b = GetImageRecord(copy);
    EXPECT_EQ(b->color, a->color);
    EXPECT_EQ(b->hotspotX, 5);
    EXPECT_FLOAT_EQ(b->uExtent, a->uExtent);
    // The copy holds a different texture object from the source.
    EXPECT_NE(b->textures[0], a->textures[0]);
    // Both colours are reset to white so the drawn pixels equal the picture's own colours.
    SetImageColor(source, 255, 255, 255);
    SetImageColor(copy, 255, 255, 255);
    DrawImage(copy, 105, 52, 0);  // hotspot (5, 2): the picture starts at (100, 50)
    ExpectDrawn(p, 100, 50);
    // A clone of an enlarged image is held at its drawn size and draws the same picture.
    SetImageScale(source, 2, 2);
    // The source now draws at 40 x 20. Drawn at (5, 2) with the carried hotspot (5, 2), its
    // top-left lands on (0, 0), and each source pixel covers a 2 x 2 block, hence the (y / 2) * 20
    // + x / 2 lookup.
    const int big = CloneImage(source);
    ClearScreen();
    DrawImage(big, 5, 2, 0);
    ReadBack();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y), p.argb[static_cast<std::size_t>((y / 2) * 20 + x / 2)]);
    // Column 40 is one past the 40-pixel-wide copy.
    EXPECT_EQ(At(40, 0), kBlack);
}

TEST_F(ImagesTest, WriteImagePixelsFillsAFrameRowByRow) {
    // The 20-pixel rows go into a 32-texel-wide texture: each row lands at its own texture row.
    WriteFile("target.bmp", BmpBytes(MakePicture(20, 10)));
    const int h = LoadImageFile("target.bmp");
    ASSERT_NE(h, 0);
    Picture q{20, 10, {}};
    // Index i sits in the green byte, so all 200 pixels differ and a row landing in the wrong
    // place would show.
    for (int i = 0; i < 200; ++i)
        q.argb.push_back(0xFF000000u | static_cast<std::uint32_t>(i) << 8 | 0x11u);
    WriteImagePixels(h, q.argb.data(), 0);
    DrawImage(h, 0, 0, 0);
    ExpectDrawn(q, 0, 0);
}

TEST_F(ImagesTest, TextureFormatFollowsTheCapabilityTable) {
    struct Case {
        std::vector<D3DFORMAT> refused;
        // Refusing A8R8G8B8 leaves A4R4G4B4. Refusing both of those leaves A1R5G5B5.
        D3DFORMAT expected;
    } cases[] = {
        {{D3DFMT_A8R8G8B8}, D3DFMT_A4R4G4B4},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A1R5G5B5},
    };
    // Pure colours and full or no alpha survive every one of the formats.
    Picture p{3, 1, {0xFFFF0000u, 0xFF00FF00u, 0x00000000u}};
    WriteFile("fmt.png", PngBytes(p));
    p.argb[2] = kBlack;  // the clear pixel shows the black screen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The device is rebuilt after changing the table, so the new mode picks its texture format
        // from the narrowed list.
        ShutdownDevice();
        ResetFormatSupport();
        for (D3DFORMAT f : c.refused) SetFormatSupported(FormatUse::Texture, f, false);
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        ASSERT_EQ(GetTextureFormat(), c.expected);
        const int single = LoadImageFile("fmt.png");
        // With 1 x 1 frames, frame 1 is the second pixel, the opaque green checked at the end.
        const int sheet = LoadTileSheet("fmt.png", 1, 1, 0, 3);
        const int empty = CreateImage(4, 4, 1);
        for (int h : {single, sheet, empty}) {
            ASSERT_NE(h, 0);
            D3DSURFACE_DESC desc{};
            GetImageRecord(h)->textures[0]->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Format, c.expected);
        }
        // The new device needs its own scene before anything is drawn.
        OpenScene();
        ClearScreen();
        DrawImage(single, 0, 0, 0);
        ExpectDrawn(p, 0, 0);
        ClearScreen();
        DrawImage(sheet, 10, 10, 1);
        ReadBack();
        EXPECT_EQ(At(10, 10), 0xFF00FF00u);
    }
}

// The copy the loaders and CloneImage build on: a rectangle of one surface into another of a
// different size and format, scaled by point sampling.
TEST_F(ImagesTest, SurfaceCopyScalesByPointSamplingAndConvertsTheFormat) {
    IDirect3DTexture9* from = nullptr;
    IDirect3DTexture9* to = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        D3DXCreateTexture(GetDevice(), 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &from)));
    ASSERT_TRUE(SUCCEEDED(
        D3DXCreateTexture(GetDevice(), 4, 4, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &to)));
    // Source row 0: red, green, blue, white; row 1: black, clear, red, green.
    const std::uint32_t source[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                     kBlack,      0x00000000u, 0xFFFF0000u, 0xFF00FF00u};
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(from->LockRect(0, &locked, nullptr, 0)));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            FormatArgbToPixel(D3DFMT_A8R8G8B8, source[y * 4 + x],
                              static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    from->UnlockRect(0);
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* dst = nullptr;
    ASSERT_TRUE(SUCCEEDED(from->GetSurfaceLevel(0, &src)));
    ASSERT_TRUE(SUCCEEDED(to->GetSurfaceLevel(0, &dst)));
    // The right half (2 x 2) of the source grows to the whole 4 x 4 destination.
    const RECT right{2, 0, 4, 2};
    EXPECT_TRUE(SUCCEEDED(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, &right,
                                                     D3DX_FILTER_POINT, 0)));
    UINT w = 0, h = 0;
    const auto texels = Texels(to, &w, &h);
    const std::uint32_t expected[16] = {
        0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu,  //
        0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu,  //
        0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u,  //
        0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u,
    };
    ASSERT_EQ(texels.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[static_cast<std::size_t>(i)], expected[i]) << i;
    // A source rectangle reaching outside the source is refused and leaves the destination alone.
    const RECT outside{2, 0, 5, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, &outside,
                                         D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(Texels(to, &w, &h), texels);
    // Each surface and texture reference taken in this test is released here.
    src->Release();
    dst->Release();
    from->Release();
    to->Release();
}

TEST_F(ImagesTest, RenderImageSurvivesALostDevice) {
    const int h = CreateRenderImage(64, 32);
    ASSERT_NE(h, 0);
    ImageRecord* r = GetImageRecord(h);
    // 64 x 32 are powers of two, so the texture is used in full.
    EXPECT_FLOAT_EQ(r->uExtent, 1.0f);
    EXPECT_FLOAT_EQ(r->frameWidth, 64);
    ASSERT_NE(r->renderTarget, nullptr);
    ASSERT_NE(r->textures[0], nullptr);
    ASSERT_NE(r->renderTarget->renderSurface, nullptr);
    ASSERT_NE(r->renderTarget->backupSurface, nullptr);
    // Put a picture in the backup, as the end of an image scene does.
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(r->renderTarget->backupSurface->LockRect(&locked, nullptr, 0)));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF3366CCu;
    r->renderTarget->backupSurface->UnlockRect();

    // The reset release drops the texture and render surface, while the render-target record and
    // its backup stay in place.
    RunLifecycleEvent(LifecycleEvent::ReleaseForReset);
    EXPECT_EQ(r->textures[0], nullptr);
    EXPECT_EQ(r->renderTarget->renderSurface, nullptr);
    // Rebuilding refills the new render surface from the backup; the first and last texels are
    // both checked.
    EXPECT_TRUE(RunLifecycleEvent(LifecycleEvent::RebuildAfterReset));
    ASSERT_NE(r->textures[0], nullptr);
    ASSERT_NE(r->renderTarget->renderSurface, nullptr);
    const auto texels = ReadSurfacePixels(GetDevice(), r->renderTarget->renderSurface.Get());
    ASSERT_EQ(texels.size(), 64u * 32u);
    EXPECT_EQ(texels[0], 0xFF3366CCu);
    EXPECT_EQ(texels[64 * 32 - 1], 0xFF3366CCu);
    // The clone gets its own render surface holding the same pixels; index 100 is row 1, column
    // 36.
    const int copy = CloneImage(h);
    ASSERT_NE(copy, 0);
    const auto copied =
        ReadSurfacePixels(GetDevice(), GetImageRecord(copy)->renderTarget->renderSurface.Get());
    ASSERT_EQ(copied.size(), 64u * 32u);
    EXPECT_EQ(copied[100], 0xFF3366CCu);
}

TEST_F(ImagesTest, BrokenFilesGiveHandleZeroAndALogLine) {
    WriteFile("empty.png", {});
    Bytes png = PngBytes(MakePicture(16, 16));
    // Cutting the PNG in half leaves a stream that ends early.
    png.resize(png.size() / 2);
    WriteFile("half.png", png);
    Bytes huge = BmpBytes(MakePicture(2, 2));
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x00;  // width 16 million
    WriteFile("huge.bmp", huge);
    WriteFile("text.bmp", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // Declares 256 x 256 pixels of 32 bits and holds one row.
    Bytes lying =
        test_support::DdsHeader(256, 256, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // 256 pixels of 4 bytes make the one row of data.
    lying.resize(lying.size() + 256 * 4, 0xFF);
    WriteFile("lying.dds", lying);
    for (const char* name :
         {"missing_file.bmp", "empty.png", "half.png", "huge.bmp", "text.bmp", "lying.dds"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadImageFile(name), 0);
        EXPECT_EQ(LoadTileSheet(name, 16, 16, 0, 4), 0);
        // After each failed pair of loads, the log must name that file.
        EXPECT_NE(ReadText("debug.log").find(name), std::string::npos);
    }
    // png here is the halved stream, so memory loading fails like the file did.
    EXPECT_EQ(LoadImageMemory(png.data(), static_cast<std::uint32_t>(png.size())), 0);
    EXPECT_EQ(LoadImageMemory(nullptr, 100), 0);
    // No failed load leaves an occupied slot behind.
    EXPECT_EQ(GetImageTable()->slots.Count(), 0);
    // Frame sizes that don't fit the sheet.
    WriteFile("sheet4.bmp", BmpBytes(MakePicture(32, 16)));
    // A zero frame width, a frame wider than the 32-pixel sheet, and a zero frame count are each
    // refused.
    EXPECT_EQ(LoadTileSheet("sheet4.bmp", 0, 16, 0, 2), 0);
    EXPECT_EQ(LoadTileSheet("sheet4.bmp", 64, 16, 0, 2), 0);
    EXPECT_EQ(LoadTileSheet("sheet4.bmp", 16, 16, 0, 0), 0);
    // A zero width and a negative frame count make no image.
    EXPECT_EQ(CreateImage(0, 16, 1), 0);
    EXPECT_EQ(CreateImage(16, 16, -1), 0);
}

TEST_F(ImagesTest, HandlesThatNameNothingAreHarmless) {
    const int live = CreateImage(8, 8, 2);
    const int freed = CreateImage(8, 8, 1);
    FreeImage(freed);
    const std::vector<std::uint32_t> pixels(64, 0xFFFFFFFFu);
    // A null handle, a freed one, one never given out, a negative one, and the two screen handles,
    // none of which names an image record.
    for (int h : {0, freed, 99, -5, SCREEN_IMAGE, FRONT_IMAGE}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(IsValidImage(h));
        EXPECT_EQ(GetImageRecord(h), nullptr);
        EXPECT_EQ(GetImageFrameTexture(h, 0), nullptr);
        EXPECT_EQ(CloneImage(h), 0);
        EXPECT_EQ(SelectImageFrame(h, 0), 0);
        SetImageScale(h, 2, 2);
        SetImageSize(h, 4, 4);
        SetImageHotspot(h, 1, 1);
        CentreImageHotspot(h);
        SetImageColor(h, 1, 2, 3);
        SetImageAlpha(h, 4);
        WriteImagePixels(h, pixels.data(), 0);
        EXPECT_EQ(ImageWidth(h), 0);
        EXPECT_EQ(ImageHeight(h), 0);
        EXPECT_EQ(ImageHotspotX(h), 0);
        EXPECT_EQ(ImageHotspotY(h), 0);
        // Freeing a handle that names nothing must not touch the live image.
        FreeImage(h);
    }
    // Frames the image does not have.
    EXPECT_EQ(SelectImageFrame(live, 2), 0);
    EXPECT_EQ(SelectImageFrame(live, -1), 0);
    EXPECT_EQ(SelectImageFrame(live, 1), live);
    EXPECT_EQ(GetImageRecord(live)->selectedFrame, 1);
    // A frame the image lacks, and null pixels, must both be ignored.
    WriteImagePixels(live, pixels.data(), 7);
    WriteImagePixels(live, nullptr, 0);
    EXPECT_EQ(GetImageFrameTexture(live, 2), nullptr);
    EXPECT_EQ(ScreenImage(), -1);
    // Compared as unsigned so the expected bit pattern can be written in hex.
    EXPECT_EQ(static_cast<std::uint32_t>(FrontImage()), 0xEFFFFFFFu);
}

TEST_F(ImagesTest, NothingIsMadeWithoutADevice) {
    ShutdownDevice();
    // Without a device nothing can be created, size queries answer 0, and both lifecycle events
    // still run; the rebuild still reports success.
    EXPECT_EQ(CreateImage(8, 8, 1), 0);
    EXPECT_EQ(LoadImageFile("anything.bmp"), 0);
    EXPECT_EQ(ImageWidth(1), 0);
    SetAutoCentreHotspots(true);
    RunLifecycleEvent(LifecycleEvent::ReleaseForReset);
    EXPECT_TRUE(RunLifecycleEvent(LifecycleEvent::RebuildAfterReset));
}

}  // namespace
}  // namespace vemtrax
