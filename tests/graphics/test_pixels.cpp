// Pixel access: the fast operations on locked images in every texture format the engine uses,
// locks of the screen and of render images, single-pixel reads and plots, rectangle copies in all
// four source and destination combinations, and the safe answers to bad handles and coordinates.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/shell/lifecycle.h"
#include "graphics/graphics_test_base.h"

namespace vemtrax {
namespace {

using namespace test_support;

class PixelsTest : public GraphicsModeTest {
  protected:
    // The locked level of an ordinary image as raw bytes.
    static std::vector<std::uint8_t> LockedBytes(int image) {
        const ImageRecord* r = GetImageRecord(image);
        const auto* p = static_cast<const std::uint8_t*>(r->lockedBits);
        return std::vector<std::uint8_t>(
            p, p + static_cast<std::size_t>(r->lockedPitch) * r->lockedHeight);
    }
    static std::uint32_t Stored(int image, int x, int y) {
        const ImageRecord* r = GetImageRecord(image);
        const UINT bytes = r->lockedFormat == D3DFMT_A8R8G8B8 ? 4 : 2;
        std::uint32_t v = 0;
        std::memcpy(&v,
                    static_cast<const std::uint8_t*>(r->lockedBits) + y * r->lockedPitch +
                        x * static_cast<int>(bytes),
                    bytes);
        return v;
    }
    static std::uint32_t RenderTexel(int image, int x, int y) {
        IDirect3DSurface9* s = GetImageRecord(image)->renderTarget->renderSurface.Get();
        D3DSURFACE_DESC desc{};
        s->GetDesc(&desc);
        return ReadSurfacePixels(GetDevice(), s)[static_cast<std::size_t>(y) * desc.Width + x];
    }
};

TEST_F(PixelsTest, ConversionTable) {
    struct Case {
        D3DFORMAT format;
        std::uint32_t argb, stored, readBack;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u},
        {D3DFMT_A1R5G5B5, 0xFFFFFFFFu, 0xFFFFu, 0x011F1F1Fu},
        {D3DFMT_A1R5G5B5, 0x00FFFFFFu, 0x7FFFu, 0x001F1F1Fu},
        {D3DFMT_A1R5G5B5, 0x01080808u, 0x8421u, 0x01010101u},
        {D3DFMT_A4R4G4B4, 0x12345678u, 0x1357u, 0x01030507u},
        {D3DFMT_A4R4G4B4, 0xFFFFFFFFu, 0xFFFFu, 0x0F0F0F0Fu},
        {D3DFMT_X8R8G8B8, 0xFFFFFFFFu, 0u, 0u},
        {D3DFMT_R5G6B5, 0xFFFFFFFFu, 0u, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.argb);
        EXPECT_EQ(ArgbToStoredPixel(c.format, c.argb), c.stored);
        EXPECT_EQ(StoredPixelToArgb(c.format, c.stored), c.readBack);
    }
}

// The fast operations through a real lock, in each texture format the capability table can leave
// the engine (the 16-bit ones by refusing the wider formats).
TEST_F(PixelsTest, FastOperationsStoreAndReadInTheEngineTextureFormat) {
    struct Case {
        std::vector<D3DFORMAT> refused;
        D3DFORMAT format;
        std::uint32_t argb, stored, readBack;
    } cases[] = {
        {{}, D3DFMT_A8R8G8B8, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u},
        {{D3DFMT_A8R8G8B8}, D3DFMT_A4R4G4B4, 0x12345678u, 0x1357u, 0x01030507u},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A1R5G5B5, 0xFFFFFFFFu, 0xFFFFu, 0x011F1F1Fu},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A1R5G5B5, 0x00FFFFFFu, 0x7FFFu, 0x001F1F1Fu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.argb);
        ShutdownDevice();
        ResetFormatSupport();
        for (D3DFORMAT f : c.refused) SetFormatSupported(FormatUse::Texture, f, false);
        OpenMode(2);
        ASSERT_EQ(GetTextureFormat(), c.format);
        const int image = CreateImage(8, 8, 1);
        LockImage(image);
        ASSERT_NE(GetImageRecord(image)->lockedBits, nullptr);
        WritePixelFast(3, 2, c.argb, image);
        EXPECT_EQ(Stored(image, 3, 2), c.stored);
        EXPECT_EQ(ReadPixelFast(3, 2, image), c.readBack);
        // The fast copy goes through the read conversion, which does not widen 16-bit
        // components, so there the copy is what storing the read value gives.
        CopyPixelFast(3, 2, image, 5, 6, image);
        EXPECT_EQ(Stored(image, 5, 6), ArgbToStoredPixel(c.format, c.readBack));
        UnlockImage(image);
        EXPECT_EQ(GetImageRecord(image)->lockedBits, nullptr);
        // The screen goes through the scratch picture in the same format.
        Fill(20, 20, 4, 4, kWhite);
        LockImage(SCREEN_IMAGE);
        EXPECT_EQ(ReadPixelFast(21, 21, SCREEN_IMAGE),
                  StoredPixelToArgb(c.format, ArgbToStoredPixel(c.format, kWhite)));
        WritePixelFast(30, 30, kWhite, SCREEN_IMAGE);
        UnlockImage(SCREEN_IMAGE);
        EXPECT_EQ(ScreenAt(30, 30), kWhite);
        EXPECT_EQ(ScreenAt(31, 30), kBlack);
    }
}

TEST_F(PixelsTest, ScreenLockWritesBackOnlyWhatChanged) {
    Fill(0, 0, 640, 480, kBlue);
    Fill(10, 10, 5, 5, kGreen);
    LockImage(SCREEN_IMAGE);
    EXPECT_EQ(ReadPixelFast(12, 12, SCREEN_IMAGE), kGreen);
    EXPECT_EQ(ReadPixelFast(639, 479, FRONT_IMAGE), kBlue);  // both screen handles share the lock
    WritePixelFast(100, 200, kRed, SCREEN_IMAGE);
    UnlockImage(SCREEN_IMAGE);
    const auto screen = ReadBackBufferPixels(GetDevice());
    EXPECT_EQ(screen[200 * 640 + 100], kRed);
    EXPECT_EQ(screen[200 * 640 + 101], kBlue);
    EXPECT_EQ(screen[12 * 640 + 12], kGreen);
    EXPECT_EQ(screen[479 * 640 + 639], kBlue);
    // Nothing stays locked, so the fast operations answer 0 again.
    EXPECT_EQ(ReadPixelFast(12, 12, SCREEN_IMAGE), 0u);
}

TEST_F(PixelsTest, ScreenReadsAreOpaque) {
    SetClearColorARGB(0x00123456u);
    ClearScreen();
    EXPECT_EQ(ReadPixel(5, 5, SCREEN_IMAGE), 0xFF123456u);
    EXPECT_EQ(SetDrawColorFromScreen(6, 6), 0xFF123456u);
    EXPECT_EQ(GetDrawColor(), 0xFF123456u);
    // The front buffer is what was presented last.
    EndFrame();
    OpenScene();
    SetClearColorARGB(kBlack);
    ClearScreen();  // the back buffer moves on; the front keeps the old picture
    EXPECT_EQ(ReadPixel(5, 5, FRONT_IMAGE), 0xFF123456u);
    EXPECT_EQ(ReadPixel(5, 5, SCREEN_IMAGE), 0xFF000000u);
}

TEST_F(PixelsTest, RenderImagesAreReadAndWrittenThroughTheScratch) {
    const int image = CreateRenderImage(64, 32);
    SetRenderImage(image);
    SetClearColorARGB(kGreen);
    ClearScreen();
    Fill(1, 1, 2, 2, kRed);
    SetRenderImage(SCREEN_IMAGE);
    EXPECT_EQ(ReadPixel(1, 1, image), kRed);
    EXPECT_EQ(ReadPixel(3, 3, image), kGreen);
    // Reading drew the picture back unchanged.
    EXPECT_EQ(RenderTexel(image, 1, 1), kRed);
    EXPECT_EQ(RenderTexel(image, 3, 3), kGreen);
    LockImage(image);
    WritePixelFast(40, 20, kBlue, image);
    UnlockImage(image);
    EXPECT_EQ(RenderTexel(image, 40, 20), kBlue);
    EXPECT_EQ(RenderTexel(image, 41, 20), kGreen);
    // The write-back went through the image's scene: its backup has it.
    const auto backup =
        ReadSurfacePixels(GetDevice(), GetImageRecord(image)->renderTarget->backupSurface.Get());
    EXPECT_EQ(backup[20 * 64 + 40], kBlue);
    EXPECT_EQ(ScreenAt(40, 20), kBlack);
}

TEST_F(PixelsTest, PlotAndCopyPixel) {
    PlotPixel(5, 6, kRed, SCREEN_IMAGE);
    EXPECT_EQ(ScreenAt(5, 6), kRed);
    CopyPixel(5, 6, SCREEN_IMAGE, 7, 8, SCREEN_IMAGE);
    EXPECT_EQ(ScreenAt(7, 8), kRed);
    // Into a render image: the target and the colour stay as the plot left them.
    const int image = CreateRenderImage(16, 16);
    PlotPixel(2, 3, kBlue, image);
    EXPECT_TRUE(IsRenderTargetActive());
    EXPECT_EQ(GetDrawColor(), kBlue);
    CopyPixel(5, 6, SCREEN_IMAGE, 4, 4, image);
    SetRenderImage(SCREEN_IMAGE);
    EXPECT_EQ(RenderTexel(image, 2, 3), kBlue);
    EXPECT_EQ(RenderTexel(image, 4, 4), kRed);
    EXPECT_EQ(ScreenAt(2, 3), kBlack);
}

TEST_F(PixelsTest, CopyImageRectInEveryCombination) {
    const int a = ImageWithPixels(64, 32, std::vector<std::uint32_t>(64 * 32, kRed));
    const int b = ImageWithPixels(32, 64, std::vector<std::uint32_t>(32 * 64, kBlue));
    // Image to image: limited by both drawn sizes, 32 x 32.
    CopyImageRect(0, 0, 100, 100, 0, 0, a, b);
    LockImage(b);
    EXPECT_EQ(ReadPixelFast(31, 31, b), kRed);
    EXPECT_EQ(ReadPixelFast(0, 32, b), kBlue);
    UnlockImage(b);

    // Image to render image: drawn, with the source's hotspot.
    const int target = CreateRenderImage(32, 32);
    SetRenderImage(target);
    SetClearColorARGB(kGreen);
    ClearScreen();
    SetRenderImage(SCREEN_IMAGE);
    SetClearColorARGB(kBlack);
    const int small = ImageWithPixels(8, 8, std::vector<std::uint32_t>(64, kRed));
    SetImageHotspot(small, 2, 3);
    CopyImageRect(0, 0, 8, 8, 10, 10, small, target);
    EXPECT_FALSE(IsRenderTargetActive());
    EXPECT_EQ(RenderTexel(target, 8, 7), kRed);
    EXPECT_EQ(RenderTexel(target, 15, 14), kRed);
    EXPECT_EQ(RenderTexel(target, 16, 15), kGreen);
    EXPECT_EQ(RenderTexel(target, 7, 7), kGreen);

    // Image to screen: limited by the source only.
    CopyImageRect(0, 0, 100, 100, 50, 50, a, SCREEN_IMAGE);
    auto screen = ReadBackBufferPixels(GetDevice());
    EXPECT_EQ(screen[50 * 640 + 50], kRed);
    EXPECT_EQ(screen[81 * 640 + 113], kRed);
    EXPECT_EQ(screen[50 * 640 + 114], kBlack);
    EXPECT_EQ(screen[82 * 640 + 50], kBlack);

    // Screen to image: limited by the destination; GrabImage is this copy into a frame.
    Fill(200, 200, 16, 16, kGreen);
    const int c = ImageWithPixels(16, 16, std::vector<std::uint32_t>(256, kWhite));
    CopyImageRect(200, 200, 100, 100, 0, 0, SCREEN_IMAGE, c);
    LockImage(c);
    EXPECT_EQ(ReadPixelFast(0, 0, c), kGreen);
    EXPECT_EQ(ReadPixelFast(15, 15, c), kGreen);
    UnlockImage(c);
    const int grabbed = CreateImage(8, 8, 2);
    GrabImage(grabbed, 196, 196, 1);
    SelectImageFrame(grabbed, 1);
    EXPECT_EQ(ReadPixel(3, 3, grabbed), kBlack);
    EXPECT_EQ(ReadPixel(4, 4, grabbed), kGreen);
    SelectImageFrame(grabbed, 0);
    EXPECT_EQ(ReadPixel(4, 4, grabbed), 0u);  // frame 0 is untouched (transparent black)

    // Screen to render image: copied around the scene, so the backup is refreshed too.
    CopyImageRect(200, 200, 4, 4, 0, 0, SCREEN_IMAGE, target);
    EXPECT_EQ(RenderTexel(target, 1, 1), kGreen);
    const auto backup =
        ReadSurfacePixels(GetDevice(), GetImageRecord(target)->renderTarget->backupSurface.Get());
    EXPECT_EQ(backup[1 * 32 + 1], kGreen);

    // Any other combination does nothing.
    screen = ReadBackBufferPixels(GetDevice());
    CopyImageRect(200, 200, 16, 16, 0, 0, SCREEN_IMAGE, SCREEN_IMAGE);
    CopyImageRect(0, 0, 16, 16, 0, 0, 0, SCREEN_IMAGE);
    CopyImageRect(0, 0, 16, 16, 0, 0, a, 999);
    EXPECT_EQ(ReadBackBufferPixels(GetDevice()), screen);
}

TEST_F(PixelsTest, BadHandlesAndCoordinatesAreHarmless) {
    const int image = ImageWithPixels(8, 8, std::vector<std::uint32_t>(64, kRed));
    // Not locked: reads answer 0, writes change nothing.
    EXPECT_EQ(ReadPixelFast(1, 1, image), 0u);
    WritePixelFast(1, 1, kBlue, image);
    UnlockImage(image);  // no lock: nothing
    EXPECT_EQ(ReadPixel(1, 1, image), kRed);

    // Outside the locked picture.
    LockImage(image);
    const auto before = LockedBytes(image);
    const int w = static_cast<int>(GetImageRecord(image)->lockedWidth);
    const int h = static_cast<int>(GetImageRecord(image)->lockedHeight);
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {w, 0}, {0, h}, {INT_MAX, INT_MAX}, {INT_MIN, 3}};
    for (const auto& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(ReadPixelFast(p.x, p.y, image), 0u);
        WritePixelFast(p.x, p.y, kBlue, image);
    }
    EXPECT_EQ(LockedBytes(image), before);
    LockImage(image);  // a second lock keeps the first
    EXPECT_EQ(ReadPixelFast(0, 0, image), kRed);
    UnlockImage(image);

    // Handles that name nothing.
    for (int handle : {0, 999, -7}) {
        SCOPED_TRACE(handle);
        LockImage(handle);
        EXPECT_EQ(ReadPixelFast(0, 0, handle), 0u);
        WritePixelFast(0, 0, kBlue, handle);
        UnlockImage(handle);
        EXPECT_EQ(ReadPixel(0, 0, handle), 0u);
    }
    EXPECT_EQ(ReadPixel(640, 0, SCREEN_IMAGE), 0u);
    EXPECT_EQ(ReadPixel(0, -1, SCREEN_IMAGE), 0u);

    // An unlock of the screen does not draw a render image's lock over it, and that lock stays.
    const int render = CreateRenderImage(16, 16);
    SetRenderImage(render);
    SetClearColorARGB(kGreen);
    ClearScreen();
    SetRenderImage(SCREEN_IMAGE);
    LockImage(render);
    UnlockImage(SCREEN_IMAGE);
    UnlockImage(FRONT_IMAGE);
    EXPECT_EQ(ScreenAt(1, 1), kBlack);
    EXPECT_EQ(ReadPixelFast(1, 1, SCREEN_IMAGE), 0u);
    EXPECT_EQ(ReadPixelFast(1, 1, render), kGreen);
    UnlockImage(render);
    // A render image that lost its texture between lock and unlock: the write-back is dropped,
    // it never lands on the screen.
    LockImage(render);
    WritePixelFast(1, 1, kRed, render);
    RunLifecycleEvent(LifecycleEvent::ReleaseForReset);
    UnlockImage(render);
    EXPECT_EQ(ScreenAt(1, 1), kBlack);
    ASSERT_TRUE(RunLifecycleEvent(LifecycleEvent::RebuildAfterReset));
    EXPECT_EQ(ReadPixel(1, 1, render), kGreen);
    // A second lock of another screen-like source replaces the first.
    LockImage(render);
    LockImage(SCREEN_IMAGE);
    EXPECT_EQ(ReadPixelFast(1, 1, render), 0u);
    UnlockImage(SCREEN_IMAGE);
}

}  // namespace
}  // namespace vemtrax
