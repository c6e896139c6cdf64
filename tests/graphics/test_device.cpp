// Graphics mode and device: mode setting, the display-mode list, the formats and the queries.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/file_streams.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/state_machines.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/text.h"
#include "engine/graphics/text_internal.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "tests/graphics/test_device_recording.h"

namespace vemtrax {
namespace {

// Each test sets up device recording. TearDown shuts the device down and clears the global wrapper
// factory, display-mode source and format overrides, so none of them carry into the next test.
class DeviceTest : public ::testing::Test {
  protected:
    // Recording is set before any SetGraphicMode, so the device that is created is the
    // RecordingDevice that Recorder's static_cast expects.
    void SetUp() override { RecordDevices(); }
    void TearDown() override {
        ShutdownDevice();
        SetDeviceWrapperFactory({});
        SetDisplayModeSource({});
        ResetFormatSupport();
    }
    RecordingDevice* Recorder() { return static_cast<RecordingDevice*>(GetDevice()); }
    // The pixel index is y * screen width + x. For example, (639, 479) at 640 wide is 307199, the
    // last of 307200 pixels. An index past the buffer returns the sentinel 0xDEADBEEF instead of
    // reading out of range.
    std::uint32_t BackBufferPixel(int x, int y) {
        const std::vector<std::uint32_t> pixels = ReadBackBufferPixels(GetDevice());
        const std::size_t index = static_cast<std::size_t>(y) * GetScreenWidth() + x;
        return index < pixels.size() ? pixels[index] : 0xDEADBEEFu;
    }
};

TEST_F(DeviceTest, ClearColourReachesTheBackBuffer) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    // The stored colour gets alpha FF, and 117 is 0x75, so (0, 117, 0) is 0xFF007500.
    SetClearColor(0, 117, 0);
    EXPECT_EQ(GetClearColor(), 0xFF007500u);
    OpenScene();
    ClearScreen();
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFF007500u);
    EXPECT_EQ(BackBufferPixel(639, 479), 0xFF007500u);
    EXPECT_EQ(BackBufferPixel(320, 240), 0xFF007500u);
    // EndFrame returns 0 when Present succeeds.
    EXPECT_EQ(EndFrame(), 0);  // Present succeeds
    SetClearColorARGB(0xFF000000u);
}

TEST_F(DeviceTest, ScreenSizeAndDepthAfterSetGraphicMode) {
    struct Case {
        int depth;
        int stored;
    };
    // Only 32 is kept as 32: a request of 16, 24 or 0 is stored as 16.
    for (const Case& c : {Case{32, 32}, Case{16, 16}, Case{24, 16}, Case{0, 16}}) {
        ASSERT_EQ(SetGraphicMode(640, 480, c.depth, 2, 0), 1);
        EXPECT_EQ(GetScreenWidth(), 640u);
        EXPECT_EQ(GetScreenHeight(), 480u);
        EXPECT_EQ(GetColorDepth(), c.stored) << "requested " << c.depth;
    }
}

TEST_F(DeviceTest, WindowedPresentationParameters) {
    // The fake desktop is 32-bit X8R8G8B8 while 16 bits are requested, which shows which of the
    // two the windowed back buffer follows.
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    SetDesktopModeSource([&] { return desktop; });
    ASSERT_EQ(SetGraphicMode(640, 480, 16, 2, 0), 1);
    // The source is cleared before the parameters are read, and they still hold the desktop
    // format, so the parameters are fixed during SetGraphicMode.
    SetDesktopModeSource({});
    const D3DPRESENT_PARAMETERS* pp = GetPresentParameters();
    EXPECT_EQ(pp->BackBufferWidth, 640u);
    EXPECT_EQ(pp->BackBufferHeight, 480u);
    EXPECT_EQ(pp->BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's, whatever the depth
    EXPECT_EQ(pp->BackBufferCount, 1u);
    EXPECT_EQ(pp->SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp->Windowed, 1);
    EXPECT_EQ(pp->EnableAutoDepthStencil, 1);
    EXPECT_EQ(pp->AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp->PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(IsWindowedMode());
    // The stored depth stays the requested 16 even though the back buffer is the 32-bit desktop
    // format.
    EXPECT_EQ(GetColorDepth(), 16);
}

// Full screen (mode 1) uses the chosen full-screen format, the default present interval rather
// than the immediate one used in a window, and a refresh rate of 0.
TEST_F(DeviceTest, FullScreenPresentationParameters) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 1, 0), 1);
    const D3DPRESENT_PARAMETERS* pp = GetPresentParameters();
    EXPECT_EQ(pp->Windowed, 0);
    EXPECT_EQ(pp->BackBufferFormat, GetFullScreenFormat());
    EXPECT_NE(GetFullScreenFormat(), D3DFMT_UNKNOWN);
    EXPECT_EQ(pp->PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(pp->FullScreen_RefreshRateInHz, 0u);
    EXPECT_FALSE(IsWindowedMode());
}

TEST_F(DeviceTest, TablesLiveFromInitToShutdown) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_NE(GetImageTable(), nullptr);
    ASSERT_NE(GetFontTable(), nullptr);
    // Font 1 is current right after the mode is set.
    EXPECT_EQ(CurrentFont(), 1);
    const int image = CreateImage(8, 8, 1);
    EXPECT_TRUE(IsValidImage(image));
    // A second mode starts with empty tables: the old handle names nothing any more.
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_FALSE(IsValidImage(image));
    // After shutdown the image table, font table, device and Direct3D object are all null.
    ShutdownDevice();
    EXPECT_EQ(GetImageTable(), nullptr);
    EXPECT_EQ(GetFontTable(), nullptr);
    EXPECT_EQ(GetDevice(), nullptr);
    EXPECT_EQ(GetDirect3D(), nullptr);
    ShutdownDevice();  // twice is harmless
}

// Entries merge when width, height and bit depth match. A8R8G8B8 and X8R8G8B8 are both 32-bit, so
// their three 800 x 600 modes become one entry with the highest rate, 85. 1024 x 768 is a second
// entry, and the 16-bit R5G6B5 800 x 600 is a third.
TEST_F(DeviceTest, DisplayModesAreMergedBySizeAndDepth) {
    SetDisplayModeSource([](D3DFORMAT format) {
        std::vector<D3DDISPLAYMODE> modes;
        if (format == D3DFMT_A8R8G8B8) modes = {{800, 600, 60, format}, {1024, 768, 60, format}};
        if (format == D3DFMT_X8R8G8B8) modes = {{800, 600, 85, format}, {800, 600, 60, format}};
        if (format == D3DFMT_R5G6B5) modes = {{800, 600, 70, format}};
        return modes;
    });
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    ASSERT_EQ(GetDisplayModeCount(), 3u);
    EXPECT_EQ(GetDisplayModeWidth(0), 800u);
    EXPECT_EQ(GetDisplayModeHeight(0), 600u);
    EXPECT_EQ(GetDisplayModeRefreshRate(0), 85u);
    EXPECT_EQ(GetDisplayModeWidth(1), 1024u);
    EXPECT_EQ(GetDisplayModeRefreshRate(1), 60u);
    EXPECT_EQ(GetDisplayModeRefreshRate(2), 70u);  // the 16-bit 800 x 600 stays its own entry

    // 1024 x 768 is listed only at 32 bits, no listed format has 24 bits, and 640 x 480 is not
    // listed at all even though it is the current mode, so those three queries answer 0.
    EXPECT_EQ(IsDisplayModeSupported(800, 600, 32), 1);
    EXPECT_EQ(IsDisplayModeSupported(800, 600, 16), 1);
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 16), 0);
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 32), 1);
    EXPECT_EQ(IsDisplayModeSupported(800, 600, 24), 0);
    EXPECT_EQ(IsDisplayModeSupported(640, 480, 32), 0);

    // Any index equal to the count or beyond answers 0, including 0xFFFFFFFF.
    const std::uint32_t count = GetDisplayModeCount();
    EXPECT_EQ(GetDisplayModeWidth(count), 0u);
    EXPECT_EQ(GetDisplayModeHeight(count), 0u);
    EXPECT_EQ(GetDisplayModeRefreshRate(count), 0u);
    EXPECT_EQ(GetDisplayModeWidth(0xFFFFFFFFu), 0u);
}

// Both formats are 32-bit and list the same size, so all four modes collapse into one entry. The
// rate is the highest, 85, even though 60 comes first in each list.
TEST_F(DeviceTest, SingleEntryKeepsFirstFormatAndHighestRate) {
    SetDisplayModeSource([](D3DFORMAT format) {
        std::vector<D3DDISPLAYMODE> modes;
        if (format == D3DFMT_A8R8G8B8) modes = {{800, 600, 60, format}, {800, 600, 85, format}};
        if (format == D3DFMT_X8R8G8B8) modes = {{800, 600, 60, format}, {800, 600, 85, format}};
        return modes;
    });
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    ASSERT_EQ(GetDisplayModeCount(), 1u);
    EXPECT_EQ(GetDisplayModeRefreshRate(0), 85u);
    EXPECT_EQ(IsDisplayModeSupported(800, 600, 32), 1);
    EXPECT_EQ(IsDisplayModeSupported(800, 600, 16), 0);
}

// Formats are tried in the order A8R8G8B8, A4R4G4B4, A1R5G5B5, and the first one not refused is
// used.
TEST_F(DeviceTest, TextureFormatIsTheFirstAccepted) {
    struct Case {
        std::vector<D3DFORMAT> refused;
        D3DFORMAT expected;
    };
    const Case cases[] = {
        {{}, D3DFMT_A8R8G8B8},
        {{D3DFMT_A8R8G8B8}, D3DFMT_A4R4G4B4},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A1R5G5B5},
    };
    for (const Case& c : cases) {
        // Support is reset for each case, so the refusals of earlier cases don't add up.
        ResetFormatSupport();
        for (D3DFORMAT f : c.refused) SetFormatSupported(FormatUse::Texture, f, false);
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        EXPECT_EQ(GetTextureFormat(), c.expected);
    }
}

TEST_F(DeviceTest, FullScreenFormatIsTheFirstAcceptedDisplayFormat) {
    const D3DFORMAT list[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                              D3DFMT_R5G6B5};
    // The first `refused` formats of the list are refused. The expected format is found with
    // IsFormatSupported rather than taken as list[refused], so the test still holds if the fake
    // refuses other formats on its own.
    for (std::size_t refused = 0; refused < 5; ++refused) {
        ResetFormatSupport();
        for (std::size_t i = 0; i < refused; ++i)
            SetFormatSupported(FormatUse::Display, list[i], false);
        D3DFORMAT expected = D3DFMT_UNKNOWN;
        for (D3DFORMAT f : list) {
            if (IsFormatSupported(FormatUse::Display, f)) {
                expected = f;
                break;
            }
        }
        ASSERT_NE(expected, D3DFMT_UNKNOWN);
        // The mode is windowed, yet the full-screen format is still chosen during SetGraphicMode.
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        EXPECT_EQ(GetFullScreenFormat(), expected) << refused << " refused";
    }
    // With none accepted the last found format stays; a windowed mode doesn't need it.
    const D3DFORMAT before = GetFullScreenFormat();
    // With every display format refused, a windowed SetGraphicMode still succeeds and
    // GetFullScreenFormat keeps the value from the previous mode.
    for (D3DFORMAT f : list) SetFormatSupported(FormatUse::Display, f, false);
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_EQ(GetFullScreenFormat(), before);
}

TEST_F(DeviceTest, QueriesAnswerWithADevice) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_GT(GetVideoCardName().Length(), 0);
    EXPECT_GT(GetInitialTextureMemory(), 0u);
    EXPECT_LE(GetAvailableTextureMemory(), GetInitialTextureMemory());
    // The scan line only has a loose upper bound, since its value depends on timing.
    EXPECT_LE(GetScanLine(), 100000u);
    WaitVerticalBlank(0);  // one status read, no wait
    WaitVerticalBlank(2);  // returns once two blanking intervals have passed
}

// With no device, every query answers 0, WaitVerticalBlank returns and EndFrame gives 0.
TEST_F(DeviceTest, QueriesWithoutADeviceAnswerZero) {
    ShutdownDevice();
    EXPECT_EQ(GetDevice(), nullptr);
    EXPECT_EQ(GetDisplayModeCount(), 0u);
    EXPECT_EQ(GetDisplayModeWidth(0), 0u);
    EXPECT_EQ(GetAvailableTextureMemory(), 0u);
    EXPECT_EQ(GetScanLine(), 0u);
    WaitVerticalBlank(3);
    EXPECT_EQ(EndFrame(), 0);
}

TEST_F(DeviceTest, SetGraphicModeLeavesNoSceneOpenAndPresentsOnce) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_FALSE(IsSceneOpen());
    RecordingDevice* rec = Recorder();
    // InitDevice's frame update opened a scene; the 2D set-up closed it, cleared and presented.
    EXPECT_EQ(rec->count(CallKind::BeginScene), 1u);
    EXPECT_EQ(rec->count(CallKind::EndScene), 1u);
    EXPECT_EQ(rec->count(CallKind::Present), 1u);
    const std::vector<RecordedCall> clears = rec->callsOf(CallKind::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].clearFlags, D3DCLEAR_TARGET);
    EXPECT_EQ(clears[0].clearColor, 0u);
}

// The second mode must restore the engine's blend states on its new device.
TEST_F(DeviceTest, SecondModeKeepsTheEngineBlendStates) {
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    // The new device must blend as the first did: half-transparent white over black is grey.
    OpenScene();
    SetClearColorARGB(0xFF000000u);
    ClearScreen();
    SetDrawColorARGB(0x80FFFFFFu);
    DrawRect(0, 0, 11, 11, true);
    SetDrawColorARGB(0xFFFFFFFFu);
    const std::uint32_t pixel = BackBufferPixel(5, 5);
    // Blending 0x80 white over black gives about 128 in the red channel, so 0x71 to 0x8F is
    // accepted as grey.
    const std::uint32_t red = (pixel >> 16) & 0xFF;
    EXPECT_GT(red, 0x70u);
    EXPECT_LT(red, 0x90u);
    // Both the real device state and the engine's cache must report alpha blending as on; the two
    // must agree.
    DWORD blend = 0;
    GetDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 1u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_ALPHABLENDENABLE), 1u);
}

TEST_F(DeviceTest, FormatBitsPerPixel) {
    struct Case {
        D3DFORMAT format;
        int bits;
    };
    // Only the six 16- and 32-bit formats listed count; R8G8B8 and the depth format D16 both give
    // 0.
    for (const Case& c :
         {Case{D3DFMT_A8R8G8B8, 32}, Case{D3DFMT_X8R8G8B8, 32}, Case{D3DFMT_R5G6B5, 16},
          Case{D3DFMT_X1R5G5B5, 16}, Case{D3DFMT_A1R5G5B5, 16}, Case{D3DFMT_A4R4G4B4, 16},
          Case{D3DFMT_R8G8B8, 0}, Case{D3DFMT_D16, 0}})
        EXPECT_EQ(FormatBitsPerPixel(c.format), c.bits) << c.format;
}

using DeviceDeathTest = DeviceTest;

TEST_F(DeviceDeathTest, UnknownModeIsFatal) {
    // The threadsafe style re-runs the test binary for the death test instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Mode 3 is neither 1 (full screen) nor 2 (window), so SetGraphicMode exits with code 1 and
    // the message.
    EXPECT_EXIT(SetGraphicMode(640, 480, 32, 3, 0), ::testing::ExitedWithCode(1),
                "Could not set graphic mode");
}

TEST_F(DeviceDeathTest, FailedDeviceIsFatalWithTheLongMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With every display format refused, a full-screen mode has no format to use, and the exit
    // message names the 640x480 32 request.
    EXPECT_EXIT(
        {
            for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                D3DFMT_R5G6B5})
                SetFormatSupported(FormatUse::Display, f, false);
            SetGraphicMode(640, 480, 32, 1, 0);
        },
        ::testing::ExitedWithCode(1),
        "Could not set graphic mode. This app requires a video card capable to enter 640x480 32 "
        "mode. Make also sure you have DirectX9.0 correctly installed.");
}

}  // namespace
}  // namespace vemtrax
