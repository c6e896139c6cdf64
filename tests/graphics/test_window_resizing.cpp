// A window the user may resize: the letterboxed picture, a screen that follows the window, the
// resize notice, and the fixed window of the default policy. The window is resized the way a drag
// of its border is seen (SetClientSize), and what it shows is read back from the display.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "graphics/graphics_test_base.h"
#include "graphics/window_pixels.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

using namespace test_support;

constexpr int kModeWidth = 160, kModeHeight = 120;
constexpr char kNoDisplay[] = "the window is not on an X display (SDL's offscreen driver)";

class WindowResizingTest : public GraphicsModeTest {
  protected:
    void SetUp() override {}
    void TearDown() override {
        SetWindowResizing(kWindowFixed);
        GraphicsModeTest::TearDown();
    }

    static void OpenSmallMode() {
        ASSERT_EQ(SetGraphicMode(kModeWidth, kModeHeight, 32, 2, 0), 1);
        SetClearColorARGB(kBlack);
    }

    // The client area gets the size, and the frame update sees it.
    static void ResizeTo(int width, int height) {
        ASSERT_EQ(SetClientSize(GetMainWindow(), width, height), 1);
        ASSERT_EQ(UpdateFrame(), 1);
    }

    // A frame of the screen's left half red and its right half green, presented.
    static void PresentHalves() {
        const int w = static_cast<int>(GetScreenWidth()), h = static_cast<int>(GetScreenHeight());
        SetClearColorARGB(kRed);
        ClearScreen();
        Fill(w / 2, 0, w - w / 2, h, kGreen);
        EndFrame();
    }

    static std::vector<std::uint32_t> Shown() {
        return ReadWindowPixels(GetMainWindow(), GetWindowClientWidth(), GetWindowClientHeight());
    }
};

TEST_F(WindowResizingTest, LetterboxScalesTheScreenBetweenBlackBars) {
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    // Window sizes and what points of the window show: bars, then the scaled halves.
    const struct {
        int width, height;
        std::vector<Probe> probes;
    } cases[] = {
        // Twice the size, 40 pixels of bar on the left and the right.
        {400,
         240,
         {{20, 120, kBlack},
          {380, 120, kBlack},
          {45, 5, kRed},
          {190, 120, kRed},
          {210, 120, kGreen},
          {355, 235, kGreen}}},
        // One and a half times, 110 pixels of bar above and below.
        {240,
         400,
         {{120, 100, kBlack},
          {120, 300, kBlack},
          {5, 115, kRed},
          {110, 200, kRed},
          {130, 200, kGreen},
          {235, 285, kGreen}}},
        // Back to the screen's own size: no bars.
        {160, 120, {{1, 1, kRed}, {78, 118, kRed}, {82, 1, kGreen}, {158, 118, kGreen}}},
    };
    // Set before the mode: the window is made with its sizing border.
    SetWindowResizing();
    EXPECT_EQ(GetWindowResizing(), kWindowLetterbox);
    OpenSmallMode();
    if (!OnXDisplay(GetMainWindow())) GTEST_SKIP() << kNoDisplay;
    EXPECT_NE(GetWindowStyle(GetMainWindow()) & WS_THICKFRAME, 0u);
    EXPECT_NE(SDL_GetWindowFlags(GetMainWindow()) & SDL_WINDOW_RESIZABLE, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ResizeTo(c.width, c.height);
        EXPECT_EQ(GetWindowClientWidth(), c.width);
        EXPECT_EQ(GetWindowClientHeight(), c.height);
        EXPECT_EQ(GetScreenWidth(), static_cast<std::uint32_t>(kModeWidth));
        EXPECT_EQ(GetScreenHeight(), static_cast<std::uint32_t>(kModeHeight));
        PresentHalves();
        EXPECT_EQ(ReadBackBufferPixels(GetDevice()).size(),
                  static_cast<std::size_t>(kModeWidth * kModeHeight));
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.width * c.height));
        for (const Probe& p : c.probes)
            EXPECT_EQ(shown[static_cast<std::size_t>(p.y * c.width + p.x)], p.colour)
                << "at " << p.x << ", " << p.y;
    }
}

TEST_F(WindowResizingTest, TheNoticeComesOnceForEachNewSize) {
    OpenSmallMode();
    SetWindowResizing(kWindowLetterbox);
    EXPECT_FALSE(WindowResized());
    ResizeTo(200, 150);
    EXPECT_TRUE(WindowResized());
    EXPECT_FALSE(WindowResized());
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_FALSE(WindowResized());
    // The same size again is no change; a maximize-like message of it neither.
    ResizeTo(200, 150);
    PostWindowMessage(GetMainWindow(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(200, 150));
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_FALSE(WindowResized());
    ResizeTo(210, 150);
    EXPECT_TRUE(WindowResized());
    // A new mode makes a new window, with nothing to report.
    ResizeTo(300, 150);
    OpenSmallMode();
    EXPECT_FALSE(WindowResized());
    EXPECT_EQ(GetWindowClientWidth(), kModeWidth);
}

TEST_F(WindowResizingTest, FollowGivesTheScreenTheWindowSize) {
    OpenSmallMode();
    if (!OnXDisplay(GetMainWindow())) GTEST_SKIP() << kNoDisplay;
    SetWindowResizing(kWindowFollow);
    EXPECT_NE(GetWindowStyle(GetMainWindow()) & WS_THICKFRAME, 0u);
    ResizeTo(300, 200);
    EXPECT_TRUE(WindowResized());
    EXPECT_EQ(GetScreenWidth(), 300u);
    EXPECT_EQ(GetScreenHeight(), 200u);
    // A rectangle over the whole new screen covers the back buffer and the window.
    ClearScreen();
    Fill(0, 0, static_cast<int>(GetScreenWidth()), static_cast<int>(GetScreenHeight()), kBlue);
    const auto back = ReadBackBufferPixels(GetDevice());
    ASSERT_EQ(back.size(), 300u * 200u);
    for (std::size_t i : {std::size_t{0}, std::size_t{299}, back.size() - 300, back.size() - 1})
        EXPECT_EQ(back[i], kBlue) << "pixel " << i;
    EndFrame();
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 300u * 200u);
    for (std::size_t i : {std::size_t{0}, std::size_t{299}, shown.size() - 300, shown.size() - 1})
        EXPECT_EQ(shown[i], kBlue) << "pixel " << i;
    // Back to the letterbox: the screen has the mode's size again at the next frame.
    SetWindowResizing(kWindowLetterbox);
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(GetScreenWidth(), static_cast<std::uint32_t>(kModeWidth));
    EXPECT_EQ(GetScreenHeight(), static_cast<std::uint32_t>(kModeHeight));
    EXPECT_FALSE(WindowResized());
}

TEST_F(WindowResizingTest, ImagesFontsAndRenderImagesSurviveAFollowedResize) {
    SetWindowResizing(kWindowFollow);
    OpenSmallMode();
    if (!OnXDisplay(GetMainWindow())) GTEST_SKIP() << kNoDisplay;
    const int image = ImageWithPixels(4, 4, std::vector<std::uint32_t>(16, kBlue));
    const int render = CreateRenderImage(16, 16);
    ASSERT_NE(image, 0);
    ASSERT_NE(render, 0);
    SetRenderImage(render);
    SetClearColorARGB(kGreen);
    ClearScreen();
    Fill(4, 4, 4, 4, kRed);
    SetRenderImage(SCREEN_IMAGE);
    SetClearColorARGB(kBlack);

    ResizeTo(260, 180);
    ASSERT_EQ(GetScreenWidth(), 260u);
    ClearScreen();
    DrawImage(image, 200, 150, 0);
    DrawImage(render, 220, 150, 0);
    SetDrawColorARGB(kWhite);
    DrawString(10, 10, "MMMM", false, false);
    const auto back = ReadBackBufferPixels(GetDevice());
    ASSERT_EQ(back.size(), 260u * 180u);
    auto at = [&](int x, int y) { return back[static_cast<std::size_t>(y) * 260 + x]; };
    EXPECT_EQ(at(201, 151), kBlue);
    EXPECT_EQ(at(221, 151), kGreen);
    EXPECT_EQ(at(225, 155), kRed);
    int lit = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 60; ++x) lit += (at(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(lit, 20);
    EndFrame();
}

TEST_F(WindowResizingTest, FixedKeepsTheWindowAndStretchesAsDesigned) {
    OpenSmallMode();
    if (!OnXDisplay(GetMainWindow())) GTEST_SKIP() << kNoDisplay;
    EXPECT_EQ(GetWindowResizing(), kWindowFixed);
    EXPECT_EQ(GetWindowStyle(GetMainWindow()), kWindowStylePlain);
    EXPECT_EQ(SDL_GetWindowFlags(GetMainWindow()) & SDL_WINDOW_RESIZABLE, 0u);
    // Resized all the same (as a program could): the screen stays and fills the window.
    ResizeTo(400, 240);
    EXPECT_EQ(GetScreenWidth(), static_cast<std::uint32_t>(kModeWidth));
    EXPECT_EQ(GetScreenHeight(), static_cast<std::uint32_t>(kModeHeight));
    PresentHalves();
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 400u * 240u);
    EXPECT_EQ(shown[120 * 400 + 10], kRed);
    EXPECT_EQ(shown[120 * 400 + 190], kRed);
    EXPECT_EQ(shown[120 * 400 + 210], kGreen);
    EXPECT_EQ(shown[120 * 400 + 390], kGreen);
}

}  // namespace
}  // namespace vemtrax
