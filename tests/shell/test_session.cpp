// A whole program session: WinMain runs a game that opens a full-screen mode, draws nothing but
// clear colours, reacts to keys, is minimized and restored, and quits on a close request. Input
// arrives as posted messages at chosen frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/text.h"
#include "engine/input/input.h"
#include "engine/shell/app.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace vemtrax {

// Defined in test_shell.cpp, where GameMain calls it; the session test sets it inside its
// death-test child so that WinMain plays the session as the game.
extern std::function<void()> gameMainHook;  // the game entry of this test program

namespace {

// The comma expression sets the variable during static initialization, before any test body runs,
// so a failed check ends the process rather than waiting on a message box; the test asserts the
// flag so the constant stays in use.
const bool kQuietBoxes = (setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1), true);

// Every state the engine caches is what the device holds.
std::string CachesDifferFromDevice() {
    // Compares each managed render state, the listed texture stage states of stages 0 and 1, and
    // sampler states 1 to 13 of samplers 0 and 1 with the engine's caches, and returns a label for
    // the first mismatch, or an empty string when all of them agree.
    IDirect3DDevice9* device = GetDevice();
    for (std::uint32_t state : ManagedRenderStateNumbers()) {
        DWORD value = 0;
        device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
        if (value != GetCachedRenderState(state)) return "render state " + std::to_string(state);
    }
    for (DWORD stage = 0; stage < 2; ++stage) {
        for (DWORD type : {1u, 2u, 3u, 4u, 5u, 6u, 11u, 24u, 26u, 27u, 28u}) {
            DWORD value = 0;
            device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                         &value);
            if (value != GetCachedTextureStageState(stage, type))
                return "stage " + std::to_string(stage) + " state " + std::to_string(type);
        }
    }
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        for (DWORD type = 1; type <= 13; ++type) {
            DWORD value = 0;
            device->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), &value);
            if (value != GetCachedSamplerState(type))
                return "sampler " + std::to_string(sampler) + " state " + std::to_string(type);
        }
    }
    return "";
}

std::uint32_t CentrePixel() {
    const auto pixels = ReadBackBufferPixels(GetDevice());
    // A readback of any other size gives 0, which never equals a game colour because each one has
    // alpha 0xFF, so the check fails instead of indexing out of range; 240 * 640 + 320 is row 240,
    // column 320.
    return pixels.size() == 640u * 480u ? pixels[240 * 640 + 320] : 0;
}

struct SessionLog {
    std::string failure;
    int frames = 0;
    int framesWhileLost = 0;

    // Only the first failure is kept, stamped with its frame, so later checks cannot hide the
    // cause.
    void Check(bool ok, const std::string& what) {
        if (!ok && failure.empty()) failure = what + " (frame " + std::to_string(frames) + ")";
    }
};

void PlaySession(SessionLog& log) {
    SetGraphicMode(640, 480, 32, 1, 0);
    HWND window = GetMainWindow();
    log.Check(window != nullptr && !IsWindowedMode(), "full-screen mode");
    // States the game changes before the minimize must hold again after the restore.
    SetTextureFilter(1);
    SetZWrite(0);
    SetBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    std::uint32_t colour = 0xFF000000u;
    bool lostSeen = false;
    // Frames count from 1, and each scheduled event is posted before that frame's UpdateFrame:
    // frame 2 sees both G messages, frames 4 to 6 run lost, frame 7 restores, frame 9 presses B
    // and frame 12 closes.
    for (;;) {
        ++log.frames;
        switch (log.frames) {
            case 2:
                PostWindowMessage(window, WM_KEYDOWN, 'G', 1);
                PostWindowMessage(window, WM_KEYUP, 'G', 1);
                break;
            case 4:
                // The window module tells the device, then the procedure hears of it.
                NotifyWindowMinimized(window, true);
                PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
                PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
                break;
            case 7:
                NotifyWindowMinimized(window, false);
                break;
            case 9:
                PostWindowMessage(window, WM_KEYDOWN, 'B', 1);
                break;
            case 12:
                PostWindowMessage(window, WM_CLOSE, 0, 0);
                break;
        }
        if (UpdateFrame() == 0) {
            // A result of 0 means either a quit or a lost device; LastFrameSawQuit tells the two
            // apart, and only the lost frames skip the drawing with continue.
            if (LastFrameSawQuit()) break;
            // Lost: the fonts are gone until the reset.
            ++log.framesWhileLost;
            lostSeen = true;
            log.Check(TextWidth("X") == 0, "no font while lost");
            log.Check(GetDevice()->TestCooperativeLevel() != D3D_OK, "device lost");
            continue;
        }
        // G went down and up within frame 2, yet KeyHit still reports it and turns the colour
        // green; B later turns it blue, which the final check requires.
        if (KeyHit('G')) colour = 0xFF00C000u;
        if (KeyHit('B')) colour = 0xFF0000C0u;
        // After a lost stretch, every frame checks that the caches match the device, that z write
        // is still off as set before the minimize, and that fonts measure text again.
        if (lostSeen) {
            log.Check(CachesDifferFromDevice().empty(),
                      "states after restore: " + CachesDifferFromDevice());
            log.Check(GetCachedRenderState(D3DRS_ZWRITEENABLE) == 0, "z write kept off");
            log.Check(TextWidth("X") > 0, "fonts rebuilt");
        }
        SetClearColorARGB(colour);
        ClearScreen();
        log.Check(CentrePixel() == colour, "clear colour drawn");
        EndFrame();
    }
    log.Check(colour == 0xFF0000C0u, "keys handled");
}

TEST(SessionTest, FullScreenGameSurvivesMinimizeAndQuitsOnClose) {
    ASSERT_TRUE(kQuietBoxes);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            SessionLog log;
            gameMainHook = [&] { PlaySession(log); };
            char line[] = "";
            const int result = WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
            // Three frames while minimized and lost (4, 5, 6), then the reset at frame 7.
            if (log.failure.empty() && log.framesWhileLost != 3)
                log.failure = "frames while lost: " + std::to_string(log.framesWhileLost);
            if (result != 0) log.failure = "WinMain result";
            if (!log.failure.empty()) {
                std::fprintf(stderr, "session failed: %s\n", log.failure.c_str());
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vemtrax
