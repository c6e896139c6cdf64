// Mouse queries: position from mouse-move messages, buttons, movement and wheel from the platform
// mouse (SDL events pushed as the system would queue them).
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/input_devices.h"
#include "engine/shell/shell.h"
#include "input/windowed_mode_test.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

// Each test starts with the shared window in front, two frames already read and MouseReleaseLatch
// cleared, so a latch left by an earlier test cannot show up as a release.
class MouseTest : public WindowedModeTest {
  protected:
    void SetUp() override {
        WindowedModeTest::SetUp();
        if (HasFatalFailure()) return;
        // Other programs on the same display may have taken the focus; the mouse reads only
        // while our window is in front.
        ShowWindow(GetMainWindow(), SW_SHOWNORMAL);
        UpdateFrame();
        UpdateFrame();
        MouseReleaseLatch = 0;
    }

    // Only queues a press or release for the main window, and nothing changes until the next read.
    // An ASSERT failure here returns from this helper only, not from the calling test.
    static void Button(Uint8 button, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(GetMainWindow());
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // The tests below expect each notch to count as 120 in both the delta and the running total.
    static void Wheel(int notches) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(GetMainWindow());
        event.wheel.y = notches;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // The absolute position is fixed at 100,100, and only xrel and yrel are read back, as the X
    // and Y deltas.
    static void Motion(int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(GetMainWindow());
        event.motion.x = 100;
        event.motion.y = 100;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

// The coordinates come from the two words of lParam, read unsigned, so 0xFFFF gives 65535 rather
// than -1.
TEST_F(MouseTest, MouseMoveMessagesSetThePositionAsUnsignedWords) {
    PostWindowMessage(GetMainWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(123, 45));
    UpdateFrame();
    EXPECT_EQ(GetMouseX(), 123);
    EXPECT_EQ(GetMouseY(), 45);
    PostWindowMessage(GetMainWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(0xFFFF, 0xFFFE));
    UpdateFrame();
    EXPECT_EQ(GetMouseX(), 65535);
    EXPECT_EQ(GetMouseY(), 65534);
}

// From the masks checked here: left is bit 0, right bit 1, middle bit 2 and X2 bit 4, so left plus
// middle gives 0b101 and right plus X2 gives 0b10010.
TEST_F(MouseTest, ButtonsBuildTheMaskInSystemOrder) {
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_MIDDLE, true);
    UpdateFrame();
    EXPECT_EQ(GetMouseButtons(), 0b101u);
    // MouseButtonDown is true only when every bit of the mask is held: 5 (left and middle) gives
    // 1, 3 (left and right) gives 0, and the empty mask 0 gives 1.
    EXPECT_EQ(MouseButtonDown(1), 1);
    EXPECT_EQ(MouseButtonDown(5), 1);
    EXPECT_EQ(MouseButtonDown(3), 0);
    EXPECT_EQ(MouseButtonDown(0), 1);
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, false);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_X2, true);
    UpdateFrame();
    EXPECT_EQ(GetMouseButtons(), 0b10010u);
    Button(SDL_BUTTON_RIGHT, false);
    Button(SDL_BUTTON_X2, false);
    UpdateFrame();
    EXPECT_EQ(GetMouseButtons(), 0u);
}

// Wheel(-2) takes the total from start+120 to start-120. A frame with no events sets every delta
// to 0 and leaves the total as it is.
TEST_F(MouseTest, WheelAddsUpAndDeltasAreThoseOfTheLastRead) {
    const int start = GetMouseWheel();
    Wheel(1);
    Motion(5, -3);
    UpdateFrame();
    EXPECT_EQ(GetMouseDeltaZ(), 120);
    EXPECT_EQ(GetMouseDeltaX(), 5);
    EXPECT_EQ(GetMouseDeltaY(), -3);
    EXPECT_EQ(GetMouseWheel(), start + 120);
    Wheel(-2);
    UpdateFrame();
    EXPECT_EQ(GetMouseWheel(), start - 120);
    UpdateFrame();
    EXPECT_EQ(GetMouseDeltaZ(), 0);
    EXPECT_EQ(GetMouseDeltaX(), 0);
    EXPECT_EQ(GetMouseWheel(), start - 120);
}

// While the window is out of focus, the queued release is not seen. The read repeats the last
// deltas, so 120 is added again and the total reaches start+240.
TEST_F(MouseTest, AFailedReadRepeatsTheLastStateWheelIncluded) {
    const int start = GetMouseWheel();
    Button(SDL_BUTTON_LEFT, true);
    Wheel(1);
    UpdateFrame();
    ASSERT_EQ(GetMouseWheel(), start + 120);
    // Another program comes to the front: the foreground mouse can be neither read nor
    // re-acquired.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(GetMainWindow());
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    Button(SDL_BUTTON_LEFT, false);
    // The read still reports success although the mouse could not be read.
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(GetMouseDeltaZ(), 120);
    EXPECT_EQ(GetMouseWheel(), start + 240);
    EXPECT_EQ(GetMouseButtons(), 1u);
    // Back in front: the next read acquires again and reports afresh.
    ShowWindow(GetMainWindow(), SW_SHOWNORMAL);
    UpdateFrame();
    EXPECT_EQ(GetMouseDeltaZ(), 0);
    EXPECT_EQ(GetMouseWheel(), start + 240);
    EXPECT_EQ(GetMouseButtons(), 0u);
}

// A release is reported on the first query after the button goes up, and only on that one.
TEST_F(MouseTest, ReleasedReportsOnceAfterTheButtonIsLetGo) {
    Button(SDL_BUTTON_LEFT, true);
    UpdateFrame();
    EXPECT_EQ(MouseButtonReleased(1), 0);
    EXPECT_EQ(MouseButtonReleased(1), 0);
    Button(SDL_BUTTON_LEFT, false);
    UpdateFrame();
    EXPECT_EQ(MouseButtonReleased(1), 1);
    EXPECT_EQ(MouseButtonReleased(1), 0);
}

// One latch is shared by every mask: asking about mask 2 while right is held sets it, and the next
// query for mask 1 reports a release although left was never pressed.
TEST_F(MouseTest, OneLatchServesEveryMask) {
    Button(SDL_BUTTON_RIGHT, true);
    UpdateFrame();
    EXPECT_EQ(MouseButtonReleased(1), 0);
    EXPECT_EQ(MouseButtonReleased(2), 0);  // sets the shared latch
    EXPECT_EQ(MouseButtonReleased(1), 1);  // clears it: reported as a release
    EXPECT_EQ(MouseButtonReleased(1), 0);
    Button(SDL_BUTTON_RIGHT, false);
    UpdateFrame();
}

// Clearing empties only the stored mask. The next read restores the left button, which is still
// held.
TEST_F(MouseTest, ClearMouseButtonsEmptiesTheMaskUntilTheNextRead) {
    Button(SDL_BUTTON_LEFT, true);
    UpdateFrame();
    ClearMouseButtons();
    EXPECT_EQ(GetMouseButtons(), 0u);
    UpdateFrame();
    EXPECT_EQ(GetMouseButtons(), 1u);
    Button(SDL_BUTTON_LEFT, false);
    UpdateFrame();
}

// The queued press is read without any UpdateFrame call, and 2 is the mask for right.
TEST_F(MouseTest, WaitMouseButtonReturnsTheHeldMask) {
    Button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(WaitMouseButton(), 2u);
    Button(SDL_BUTTON_RIGHT, false);
    UpdateFrame();
}

// With a close message queued, it returns 0 instead of waiting for a button.
TEST_F(MouseTest, WaitMouseButtonEndsWhenTheWindowIsClosed) {
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitMouseButton(), 0u);
}

// The stored position changes at once, before any read, and the system cursor moves so that its
// global position minus the window position equals the client point.
TEST_F(MouseTest, SetMousePositionPutsTheCursorOnTheClientPoint) {
    SetMousePosition(320, 240);
    EXPECT_EQ(GetMouseX(), 320);
    EXPECT_EQ(GetMouseY(), 240);
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(GetMainWindow(), &wx, &wy);
    EXPECT_EQ(x - wx, 320);
    EXPECT_EQ(y - wy, 240);
    // The system then reports the same client point.
    UpdateFrame();
    EXPECT_EQ(GetMouseX(), 320);
    EXPECT_EQ(GetMouseY(), 240);
}

}  // namespace
}  // namespace vemtrax
