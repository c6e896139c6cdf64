// Application entry, main window and frame update, through posted messages and a driven clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/input/input.h"
#include "engine/input/input_devices.h"
#include "engine/shell/app.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "platform/clock/clock.h"
#include "platform/gpu/gpu.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"

namespace vemtrax {

// The game entry of this test program: each test that runs WinMain says what it does.
std::function<void()> gameMainHook;
// WinMain calls this as the game; with no hook set it returns at once.
void GameMain() {
    if (gameMainHook) gameMainHook();
}

namespace {

// Set at static initialization so a fatal error in these tests does not wait on a message box; the
// fixture asserts it so the constant stays in use.
const bool kQuietBoxes = (setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1), true);

// A 2 by 2 BMP file, 24 bits: red, green on the top row; blue, white below.
std::vector<unsigned char> TinyBmp() {
    // 54 header bytes and 16 pixel bytes: two rows of two 3-byte pixels, each row padded from 6 to
    // 8 bytes. put32 writes little-endian, placing the file size 70 at 2, the pixel offset 54 at
    // 10, the header size 40 at 14, the width and height 2 at 18 and 22, one plane at 26 and 24
    // bits at 28.
    std::vector<unsigned char> file(54 + 16, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    file[26] = 1;
    file[28] = 24;
    // Pixels are stored blue, green, red, so 255,0,0 is blue and 0,0,255 is red; the two trailing
    // zeros of each row are padding.
    const unsigned char rows[16] = {255, 0, 0,   255, 255, 255, 0, 0,   // bottom: blue, white
                                    0,   0, 255, 0,   255, 0,   0, 0};  // top: red, green
    std::memcpy(file.data() + 54, rows, sizeof rows);
    return file;
}

// kIconBytes must come first because objects in one file are initialized in order; kIcon101 makes
// those bytes icon resource 101, which IconResourceBecomesTheClassIcon looks up.
const std::vector<unsigned char> kIconBytes = TinyBmp();
const platform::IconResource kIcon101(101, kIconBytes.data(), kIconBytes.size());

std::uint32_t PixelAt(SDL_Surface* surface, int x, int y) {
    // Reads the 4 bytes at (x, y) through the surface's pitch, so the surface must hold 32-bit
    // pixels; memcpy avoids an unaligned read.
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<unsigned char*>(surface->pixels) + y * surface->pitch + x * 4,
                4);
    return pixel;
}

void Drain() {
    // Keeps pumping while PumpMessage reports 1 and stops at the first other result.
    while (PumpMessage() == 1) {
    }
}

class ShellTest : public ::testing::Test {
  protected:
    // The main window is made once and reused by later fixture tests in this process; the frame
    // and ClearKeys drop messages and keys left over from the previous test.
    void SetUp() override {
        ASSERT_TRUE(kQuietBoxes);
        if (GetMainWindow() == nullptr) {
            ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        }
        UpdateFrame();
        ClearKeys();
    }
};

TEST(CommandLineTest, ArgumentsAfterTheProgramPathJoinWithSingleSpaces) {
    const struct {
        std::vector<const char*> argv;
        const char* expected;
    } cases[] = {
        {{"game"}, ""},
        {{"game", "-level"}, "-level"},
        {{"game", "a", "b c", "", "d"}, "a b c  d"},
    };
    // An empty argument still gets its separators, which gives the two spaces between c and d;
    // with only the program path the result is empty.
    for (const auto& c : cases) {
        EXPECT_STREQ(JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()).CStr(),
                     c.expected);
    }
}

TEST(WinMainTest, StartsTheGameWithCleanStateAndTearsDown) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // Runs in a child process, so WinMain's window and teardown leave the fixture's shared window
    // alone. The stale key, queue entry and inactive flag set first must be reset before the game
    // starts: the hook has to see 0, 0 and 1.
    EXPECT_EXIT(
        {
            KeyDownTable[65] = 1;
            KeyQueue[7] = 66;
            AppActive = 0;
            std::string seenLine;
            int seenKey = -1;
            int seenQueue = -1;
            int seenActive = -1;
            bool windowDuringGame = false;
            gameMainHook = [&] {
                seenLine = GetAppCommandLine().CStr();
                seenKey = KeyDown(65);
                seenQueue = static_cast<int>(KeyQueue[7]);
                seenActive = AppActive;
                SetGraphicMode(640, 480, 32, 2, 0);
                windowDuringGame = GetMainWindow() != nullptr;
            };
            char line[] = "-fast level 2";
            const int result = WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
            // The class was unregistered: registering it again works.
            WNDCLASSEXA windowClass{};
            windowClass.cbSize = kWndClassExSize;
            windowClass.lpfnWndProc = WindowProc;
            windowClass.hInstance = AppInstance;
            windowClass.lpszClassName = kWindowClassName;
            const bool ok = result == 0 && seenLine == "-fast level 2" && seenKey == 0 &&
                            seenQueue == 0 && seenActive == 1 && windowDuringGame &&
                            GetMainWindow() == nullptr && RegisterClassExA(&windowClass) != 0;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WinMainTest, AGameThatReturnsAtOnceStillEndsCleanly) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            gameMainHook = [] {};
            char line[] = "";
            const int result = WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
            std::exit(result == 0 && GetAppCommandLine().Equals("") ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The message reaches stderr unchanged, % included, and the exit code is 1, with or without a
// window; mode 3 is neither 1 nor 2 and fails in the same way.
TEST(RuntimeErrorTest, ShowsTheMessageAndExitsWithOne) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(RuntimeError("Something went 100% wrong"), ::testing::ExitedWithCode(1),
                "Runtime Error: Something went 100% wrong");
    for (int mode : {1, 2}) {
        EXPECT_EXIT(
            {
                SetGraphicMode(640, 480, 32, mode, 0);
                RuntimeError("after the mode");
            },
            ::testing::ExitedWithCode(1), "Runtime Error: after the mode")
            << "mode " << mode;
    }
    EXPECT_EXIT(SetGraphicMode(640, 480, 32, 3, 0), ::testing::ExitedWithCode(1),
                "Runtime Error: Could not set graphic mode\n");
}

TEST(RuntimeErrorTest, AWindowThatCannotBeMadeEndsTheProgram) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // A window of the class that is not the main window keeps the class from being registered
    // anew.
    EXPECT_EXIT(
        {
            WNDCLASSEXA windowClass{};
            windowClass.cbSize = kWndClassExSize;
            windowClass.lpfnWndProc = WindowProc;
            windowClass.hInstance = AppInstance;
            windowClass.lpszClassName = kWindowClassName;
            RegisterClassExA(&windowClass);
            CreateWindowExA(0, kWindowClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            AppInstance, nullptr);
            CreateDXWindow(640, 480, 2, 0);
        },
        ::testing::ExitedWithCode(1),
        "Runtime Error: CreateDXWindow : Cannot register window class\n");
    // No display to open the window on.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            CreateDXWindow(640, 480, 2, 0);
        },
        ::testing::ExitedWithCode(1), "Runtime Error: CreateDXWindow : Cannot create window\n");
}

TEST(FrameRateTest, CountsTheFramesOfEachWholeSecond) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The manual clock makes the counts exact. Frames 1 to 6 fall within the first 999 ms, so
    // GetFPS stays 0; the 1 ms step completes the second at frame 7 and gives 7. Three frames and
    // then one 1000 ms later make 4 in the next second, and a further frame with no time passing
    // keeps 4.
    EXPECT_EXIT(
        {
            platform::ManualTimeSource clock;
            platform::ScopedTimeSource scoped(&clock);
            SetGraphicMode(640, 480, 32, 2, 0);  // runs the first frame
            bool ok = GetFPS() == 0;
            for (int i = 0; i < 4; ++i) UpdateFrame();
            clock.AdvanceMilliseconds(999);
            UpdateFrame();
            ok = ok && GetFPS() == 0;
            clock.AdvanceMilliseconds(1);
            UpdateFrame();  // the seventh frame, in which the second ends
            ok = ok && GetFPS() == 7;
            for (int i = 0; i < 3; ++i) UpdateFrame();
            clock.AdvanceMilliseconds(1000);
            UpdateFrame();
            ok = ok && GetFPS() == 4;
            UpdateFrame();
            ok = ok && GetFPS() == 4;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowShapeTest, FullScreenIsAScreenSizedPopup) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // WindowWidth and WindowHeight keep the requested 640 by 480 while the window's rectangle
    // covers the whole screen from the origin.
    EXPECT_EXIT(
        {
            CreateDXWindow(640, 480, 1, 1);
            RECT rect{};
            GetWindowRect(GetMainWindow(), &rect);
            bool ok = WindowWidth == 640 && WindowHeight == 480 && WindowStyle == 0x80000000u &&
                      rect.left == 0 && rect.top == 0 &&
                      rect.right == GetSystemMetrics(SM_CXSCREEN) &&
                      rect.bottom == GetSystemMetrics(SM_CYSCREEN);
            // The cursor goes to the screen point itself: no frame to step over.
            SetMousePosition(100, 50);
            int x = 0;
            int y = 0;
            SDL_GetGlobalMouseState(&x, &y);
            ok = ok && GetMouseX() == 100 && GetMouseY() == 50 && x == 100 && y == 50;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowShapeTest, AllowMinMaxDecidesWhetherTheWindowMinimizes) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            bool ok = true;
            for (int allow = 0; allow < 2; ++allow) {
                // Allow 1 adds the bits 0x00030000 to the style. A minimize event then clears
                // AppActive and sets RestorePending only when allowed; with allow 0 both keep the
                // values reset just before.
                CreateDXWindow(320, 200, 2, static_cast<std::uint8_t>(allow));
                ok = ok && WindowStyle == (allow ? 0x00CB0000u : 0x00C80000u);
                // Drains the new window's own events first; the two globals are reset so that each
                // pass starts from the same state.
                Drain();
                AppActive = 1;
                RestorePending = 0;
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.windowID = SDL_GetWindowID(GetMainWindow());
                event.window.event = SDL_WINDOWEVENT_MINIMIZED;
                SDL_PushEvent(&event);
                Drain();
                ok = ok && AppActive == (allow ? 0 : 1) && RestorePending == allow;
                event.window.event = SDL_WINDOWEVENT_RESTORED;
                SDL_PushEvent(&event);
                Drain();
                ok = ok && AppActive == 1;
            }
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowShapeTest, ANewWindowKeepsTheTitleButNotTheIcon) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The first check proves that the resource icon differed from the system icon, so the
    // comparison after the second mode shows that the new window dropped it while keeping the
    // title.
    EXPECT_EXIT(
        {
            SetGraphicMode(640, 480, 32, 2, 0);
            SetWindowTitle("Kept title");
            SetWindowIconResource(101);
            HICON systemIcon = LoadIconA(nullptr, IDI_APPLICATION);
            bool ok = GetWindowIcon(GetMainWindow()) != systemIcon;
            SetGraphicMode(320, 240, 32, 2, 0);
            ok = ok && std::strcmp(SDL_GetWindowTitle(GetMainWindow()), "Kept title") == 0 &&
                 GetWindowIcon(GetMainWindow()) == systemIcon;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Windowed mode adds 3 pixels of frame on each side and 22 of caption, giving 646 by 508 around a
// 640 by 480 client. Centring uses 652 by 556, 6 wider and 48 taller; on a 1920 by 1080 screen
// that places the window at 634, 262.
TEST_F(ShellTest, WindowedModeAddsFrameAndCaptionAndCentres) {
    EXPECT_EQ(WindowWidth, 640 + 2 * 3);
    EXPECT_EQ(WindowHeight, 480 + 22 + 2 * 3);
    EXPECT_EQ(WindowStyle, 0x00C80000u);
    // Centred by the size with a menu bar added: 652 by 556.
    EXPECT_EQ(WindowX, GetSystemMetrics(SM_CXSCREEN) / 2 - 652 / 2);
    EXPECT_EQ(WindowY, GetSystemMetrics(SM_CYSCREEN) / 2 - 556 / 2);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(GetMainWindow(), &rect));
    EXPECT_EQ(rect.left, WindowX);
    EXPECT_EQ(rect.top, WindowY);
    EXPECT_EQ(rect.right - rect.left, 646);
    EXPECT_EQ(rect.bottom - rect.top, 508);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(GetMainWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// The close makes one frame return 0; the request does not persist, so the next frame returns 1,
// and the window is not destroyed.
TEST_F(ShellTest, CloseAsksOnceToStopAndTheWindowStays) {
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_TRUE(IsWindow(GetMainWindow()));
}

// The key posted after the close is still handled within the frame that returns 0.
TEST_F(ShellTest, MessagesPostedBeforeTheCloseAreStillHandled) {
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    PostWindowMessage(GetMainWindow(), WM_KEYDOWN, 65, 1);
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(KeyDown(65), 1);
}

TEST_F(ShellTest, MinimizeClearsActiveAndRestoreBringsTheFramesBack) {
    // WA_INACTIVE with a nonzero high word is a minimizing deactivation: it clears AppActive and
    // leaves a restore pending, which the next frame carries out before it returns 1.
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    Drain();
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(RestorePending, 1);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    Drain();
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(RestorePending, 0);
    EXPECT_EQ(UpdateFrame(), 1);
}

// Messages a timer posts to the main window, one per tick, while a frame spins minimized.
std::vector<std::pair<UINT, WPARAM>> scheduled;
// A timer procedure: each tick posts the front pair as a message and removes it, so the close goes
// on the first tick and the activation on the next.
void PostNextScheduled(HWND, UINT, UINT_PTR, DWORD) {
    if (scheduled.empty()) return;
    PostWindowMessage(GetMainWindow(), scheduled.front().first, scheduled.front().second, 0);
    scheduled.erase(scheduled.begin());
}

// SetTimer with no window sends a tick to PostNextScheduled every 10 ms while the minimized frame
// waits; without those ticks the two frames would keep waiting.
TEST_F(ShellTest, AMinimizedFrameWaitsForACloseOrAnActivation) {
    scheduled = {{WM_CLOSE, 0}, {WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}};
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    Drain();
    ASSERT_EQ(AppActive, 0);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, PostNextScheduled);
    EXPECT_EQ(UpdateFrame(), 0);  // the close arrives during the wait
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(UpdateFrame(), 1);  // the activation ends the wait; the restore follows
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(RestorePending, 0);
    KillTimer(nullptr, timer);
}

// Neither message pairs WA_INACTIVE with a nonzero minimized word, so no restore is queued and the
// frame runs.
TEST_F(ShellTest, DeactivationWithoutMinimizeKeepsRunning) {
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(7, 1), 0);
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(RestorePending, 0);
}

// The key, title and cached blend state set before a minimize and reactivation must survive the
// restore done in that same frame. Three frames then clear to 0, 128, 255 and read back 0x0080FF
// at the centre, ignoring alpha.
TEST_F(ShellTest, MinimizeAndRestoreKeepWindowStatesAndDrawing) {
    SetWindowTitle("Before the minimize");
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    const std::uint32_t blend = GetCachedRenderState(D3DRS_ALPHABLENDENABLE);
    PostWindowMessage(GetMainWindow(), WM_KEYDOWN, 70, 1);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostWindowMessage(GetMainWindow(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(RestorePending, 0);
    EXPECT_EQ(KeyDown(70), 1);
    EXPECT_STREQ(SDL_GetWindowTitle(GetMainWindow()), "Before the minimize");
    EXPECT_EQ(GetCachedRenderState(D3DRS_ALPHABLENDENABLE), blend);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(UpdateFrame(), 1);
        SetClearColor(0, 128, 255);
        ClearScreen();
        const auto pixels = ReadBackBufferPixels(GetDevice());
        ASSERT_EQ(pixels.size(), 640u * 480u);
        EXPECT_EQ(pixels[240 * 640 + 320] & 0xFFFFFFu, 0x0080FFu);
        EndFrame();
    }
    // Consumes a close and turns blending back off, because the fixture's window and caches carry
    // over into the next test.
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(UpdateFrame(), 0);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}

// WindowTitle keeps at most 79 characters and the window shows the cut title; a shorter title set
// afterwards replaces it whole.
TEST_F(ShellTest, TitleIsCutAt79CharactersAndCarriesOver) {
    const std::string longTitle(100, 'x');
    SetWindowTitle(longTitle.c_str());
    EXPECT_EQ(std::strlen(WindowTitle), 79u);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(GetMainWindow())), std::string(79, 'x'));
    SetWindowTitle("Vantorix");
    EXPECT_STREQ(SDL_GetWindowTitle(GetMainWindow()), "Vantorix");
}

TEST_F(ShellTest, CursorHidesAndShowsAtOnce) {
    // Hiding takes effect at once, and a WM_SETCURSOR over the client area handled in a later
    // frame does not bring the cursor back.
    HideMouseCursor();
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Moving over the window keeps it hidden.
    PostWindowMessage(GetMainWindow(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, 0x200));
    UpdateFrame();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowMouseCursor();
    EXPECT_NE(GetCursor(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(ShellTest, IconResourceBecomesTheClassIcon) {
    // The 2 by 2 bitmap comes back as a 32 by 32 surface with each colour keeping its corner, read
    // as 0xAARRGGBB. Only the low 16 bits of the id count: 0x10000 + 102 looks up 102, which is
    // absent and leaves no icon.
    SetWindowIconResource(101);
    SDL_Surface* icon = GetWindowIcon(GetMainWindow());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 32);
    EXPECT_EQ(icon->h, 32);
    EXPECT_EQ(PixelAt(icon, 0, 0), 0xFFFF0000u);    // red, top left
    EXPECT_EQ(PixelAt(icon, 31, 31), 0xFFFFFFFFu);  // white, bottom right
    SetWindowIconResource(0x10000 + 102);           // no such resource
    EXPECT_EQ(GetWindowIcon(GetMainWindow()), nullptr);
    SetWindowIconResource(0x10000 + 101);  // only the low 16 bits count
    EXPECT_NE(GetWindowIcon(GetMainWindow()), nullptr);
}

TEST_F(ShellTest, RegisteredIconBecomesAResource) {
    // Static, so the bytes live until the program ends; before RegisterIconResource, id 105 yields
    // no icon.
    static const std::vector<unsigned char> bytes = TinyBmp();
    SetWindowIconResource(105);
    EXPECT_EQ(GetWindowIcon(GetMainWindow()), nullptr);
    RegisterIconResource(105, bytes.data(), bytes.size());
    SetWindowIconResource(105);
    SDL_Surface* icon = GetWindowIcon(GetMainWindow());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(PixelAt(icon, 31, 0), 0xFF00FF00u);  // green, top right
}

TEST_F(ShellTest, IconFileLoadsOrGivesNoIcon) {
    // A missing file and a null name both leave no icon; the null case comes right after a
    // successful load to show that it clears one.
    const std::vector<unsigned char> bytes = TinyBmp();
    FILE* file = std::fopen("icon_test.bmp", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    SetWindowIconFile("icon_test.bmp");
    SDL_Surface* icon = GetWindowIcon(GetMainWindow());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(PixelAt(icon, 31, 0), 0xFF00FF00u);  // green, top right
    SetWindowIconFile("no_such_icon.ico");
    EXPECT_EQ(GetWindowIcon(GetMainWindow()), nullptr);
    SetWindowIconFile("icon_test.bmp");
    SetWindowIconFile(nullptr);
    EXPECT_EQ(GetWindowIcon(GetMainWindow()), nullptr);
    std::remove("icon_test.bmp");
}

}  // namespace
}  // namespace vemtrax
