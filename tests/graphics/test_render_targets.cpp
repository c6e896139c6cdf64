// Render images: drawing into them and back to the screen, their scene bracket, a second render
// image while one is current, the backup through a lost device, and the render-to-surface object.
#include <gtest/gtest.h>

#include "engine/shell/lifecycle.h"
#include "engine/shell/window.h"
#include "graphics/graphics_test_base.h"
#include "platform/gpu/d3dx_render_to_surface.h"

namespace vemtrax {
namespace {

using namespace test_support;

class RenderTargetTest : public GraphicsModeTest {
  protected:
    // A render image of w x h: green, with a red 8 x 8 square at (4, 4).
    int PaintedRenderImage(int w, int h) {
        const int image = CreateRenderImage(w, h);
        SetRenderImage(image);
        SetClearColorARGB(kGreen);
        ClearScreen();
        Fill(4, 4, 8, 8, kRed);
        SetRenderImage(SCREEN_IMAGE);
        SetClearColorARGB(kBlack);
        return image;
    }
    // The render image's own texels (its render surface), row length = surface width.
    static std::vector<std::uint32_t> Texels(int image, UINT* width) {
        IDirect3DSurface9* surface = GetImageRecord(image)->renderTarget->renderSurface.Get();
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        *width = desc.Width;
        return ReadSurfacePixels(GetDevice(), surface);
    }
};

TEST_F(RenderTargetTest, DrawingGoesIntoTheRenderImageAndTheScreenComesBack) {
    const int image = PaintedRenderImage(64, 32);
    ASSERT_NE(image, 0);
    EXPECT_FALSE(IsRenderTargetActive());
    EXPECT_EQ(CurrentRenderImage(), SCREEN_IMAGE);
    // Nothing of it reached the screen; drawing goes to the screen again.
    EXPECT_EQ(ScreenAt(6, 6), kBlack);
    Fill(300, 300, 2, 2, kBlue);
    DrawImage(image, 100, 100, 0);
    const auto screen = ReadBackBufferPixels(GetDevice());
    auto at = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(300, 300), kBlue);
    EXPECT_EQ(at(100, 100), kGreen);
    EXPECT_EQ(at(104, 104), kRed);
    EXPECT_EQ(at(111, 111), kRed);
    EXPECT_EQ(at(112, 112), kGreen);
    EXPECT_EQ(at(163, 131), kGreen);
    EXPECT_EQ(at(164, 100), kBlack);
    EXPECT_EQ(at(100, 132), kBlack);
    // The frame's scene is open again after the image's.
    EXPECT_TRUE(IsSceneOpen());
}

TEST_F(RenderTargetTest, SizesThatAreNoPowerOfTwoDrawOneToOne) {
    const int image = PaintedRenderImage(100, 50);
    DrawImage(image, 10, 10, 0);
    EXPECT_EQ(ScreenAt(14, 14), kRed);
    EXPECT_EQ(ScreenAt(22, 22), kGreen);
    EXPECT_EQ(ScreenAt(109, 59), kGreen);
    EXPECT_EQ(ScreenAt(110, 10), kBlack);
    EXPECT_EQ(ScreenAt(10, 60), kBlack);
}

TEST_F(RenderTargetTest, HandlesWithoutARenderTargetLeaveTheTargetAlone) {
    const int render = CreateRenderImage(32, 32);
    const int plain = CreateImage(32, 32, 1);
    for (int handle : {plain, 0, 999, -5}) {
        SCOPED_TRACE(handle);
        SetRenderImage(handle);
        EXPECT_FALSE(IsRenderTargetActive());
        Fill(0, 0, 4, 4, kRed);
        EXPECT_EQ(ScreenAt(1, 1), kRed);
        ClearScreen();
    }
    // While a render image is current, such handles keep it current.
    SetRenderImage(render);
    SetRenderImage(plain);
    EXPECT_TRUE(IsRenderTargetActive());
    EXPECT_EQ(CurrentRenderImage(), render);
    Fill(0, 0, 4, 4, kBlue);
    SetRenderImage(FRONT_IMAGE);  // the front buffer handle returns to the screen as well
    EXPECT_FALSE(IsRenderTargetActive());
    EXPECT_EQ(ScreenAt(1, 1), kBlack);
    UINT width = 0;
    EXPECT_EQ(Texels(render, &width)[1 * width + 1], kBlue);
}

// Choice: selecting a second render image closes the first one's scene (its picture and backup
// are kept), so drawing goes into the second and the first is whole afterwards.
TEST_F(RenderTargetTest, ASecondRenderImageClosesTheFirst) {
    const int first = CreateRenderImage(32, 32);
    const int second = CreateRenderImage(32, 32);
    SetRenderImage(first);
    ClearScreen();
    Fill(0, 0, 8, 8, kRed);
    SetRenderImage(second);
    EXPECT_EQ(CurrentRenderImage(), second);
    ClearScreen();
    Fill(0, 0, 8, 8, kBlue);
    SetRenderImage(SCREEN_IMAGE);
    UINT width = 0;
    EXPECT_EQ(Texels(first, &width)[2 * width + 2], kRed);
    EXPECT_EQ(Texels(second, &width)[2 * width + 2], kBlue);
    // The first one's backup holds its last picture.
    const auto backup =
        ReadSurfacePixels(GetDevice(), GetImageRecord(first)->renderTarget->backupSurface.Get());
    EXPECT_EQ(backup[2 * width + 2], kRed);
    // And it can be drawn into again.
    SetRenderImage(first);
    Fill(0, 0, 8, 8, kWhite);
    SetRenderImage(SCREEN_IMAGE);
    EXPECT_EQ(Texels(first, &width)[2 * width + 2], kWhite);
}

TEST_F(RenderTargetTest, EveryImageSceneEndRefreshesTheBackup) {
    const int image = PaintedRenderImage(32, 32);
    ImageRecord* r = GetImageRecord(image);
    auto backupAt = [&](int x, int y) {
        return ReadSurfacePixels(GetDevice(), r->renderTarget->backupSurface.Get())[y * 32 + x];
    };
    EXPECT_EQ(backupAt(5, 5), kRed);
    BeginImageScene(image);
    Fill(0, 0, 32, 32, kBlue);
    EndImageScene(image);
    EXPECT_EQ(backupAt(5, 5), kBlue);
    // An ordinary image has no scene bracket: nothing happens.
    const int plain = CreateImage(8, 8, 1);
    BeginImageScene(plain);
    EndImageScene(plain);
    EXPECT_TRUE(IsSceneOpen());
}

// Work on another render image (a pixel write-back, a reload) while one is current goes into that
// image and leaves the current one current and drawable; work on the current one stays in it.
TEST_F(RenderTargetTest, WorkOnOtherRenderImagesKeepsTheCurrentOne) {
    const int current = CreateRenderImage(32, 32);
    const int other = CreateRenderImage(32, 32);
    SetRenderImage(current);
    ClearScreen();
    LockImage(other);
    WritePixelFast(3, 3, kRed, other);
    UnlockImage(other);
    EXPECT_EQ(CurrentRenderImage(), current);
    Fill(0, 0, 8, 8, kBlue);
    EXPECT_EQ(ReadPixel(1, 1, current), kBlue);  // a read of the current image itself
    Fill(8, 8, 8, 8, kGreen);
    SetRenderImage(SCREEN_IMAGE);
    UINT width = 0;
    EXPECT_EQ(Texels(other, &width)[3 * width + 3], kRed);
    const auto texels = Texels(current, &width);
    EXPECT_EQ(texels[1 * width + 1], kBlue);
    EXPECT_EQ(texels[9 * width + 9], kGreen);
    EXPECT_EQ(texels[3 * width + 3], kBlue);
    EXPECT_EQ(ScreenAt(9, 9), kBlack);
}

// The render-to-surface object: its scene puts a D16 depth buffer of the surface's size and the
// surface in place, and the end puts the device's own back with the viewport.
TEST_F(RenderTargetTest, TheSceneDriverSwapsTargetAndDepthAndPutsThemBack) {
    const int image = CreateRenderImage(64, 32);
    ID3DXRenderToSurface* driver = GetImageRecord(image)->renderTarget->sceneDriver.Get();
    ASSERT_NE(driver, nullptr);
    D3DXRTS_DESC desc{};
    ASSERT_EQ(driver->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.DepthStencilFormat, D3DFMT_D16);
    IDirect3DDevice9* device = GetDevice();
    IDirect3DSurface9* screenTarget = nullptr;
    IDirect3DSurface9* screenDepth = nullptr;
    device->GetRenderTarget(0, &screenTarget);
    device->GetDepthStencilSurface(&screenDepth);

    SetRenderImage(image);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    EXPECT_EQ(target, GetImageRecord(image)->renderTarget->renderSurface.Get());
    ASSERT_NE(depth, nullptr);
    D3DSURFACE_DESC depthDesc{};
    depth->GetDesc(&depthDesc);
    EXPECT_EQ(depthDesc.Format, D3DFMT_D16);
    EXPECT_EQ(depthDesc.Width, 64u);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 64u);
    // A second scene on the same driver is refused while one is open.
    EXPECT_EQ(driver->BeginScene(target, nullptr), D3DERR_INVALIDCALL);
    target->Release();
    depth->Release();

    SetRenderImage(SCREEN_IMAGE);
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    EXPECT_EQ(target, screenTarget);
    EXPECT_EQ(depth, screenDepth);
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(driver->EndScene(0), D3DERR_INVALIDCALL);  // nothing open
    for (IDirect3DSurface9* s : {target, depth, screenTarget, screenDepth}) s->Release();
}

// The whole path of a minimize in full screen: the render texture and the driver's depth buffer
// go, the device is reset, and the image comes back with its last picture.
TEST_F(RenderTargetTest, RenderImageKeepsItsPictureThroughMinimizeAndRestore) {
    ShutdownDevice();
    OpenMode(1);
    ASSERT_FALSE(IsWindowedMode());
    const int image = PaintedRenderImage(64, 64);
    ASSERT_TRUE(IsValidImage(image));
    HWND window = GetMainWindow();
    NotifyWindowMinimized(window, true);
    PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(GetImageRecord(image)->textures[0], nullptr);
    EXPECT_NE(GetDevice()->TestCooperativeLevel(), D3D_OK);
    NotifyWindowMinimized(window, false);
    ASSERT_EQ(UpdateFrame(), 1);
    ASSERT_NE(GetImageRecord(image)->textures[0], nullptr);

    ClearScreen();
    DrawImage(image, 200, 100, 0);
    EXPECT_EQ(ScreenAt(200, 100), kGreen);
    EXPECT_EQ(ScreenAt(206, 106), kRed);
    // The image can still be drawn into: its scene driver has its depth buffer again.
    SetRenderImage(image);
    ClearScreen();
    Fill(0, 0, 64, 64, kBlue);
    SetRenderImage(SCREEN_IMAGE);
    DrawImage(image, 200, 100, 0);
    EXPECT_EQ(ScreenAt(206, 106), kBlue);
}

}  // namespace
}  // namespace vemtrax
