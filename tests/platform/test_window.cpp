// The window and message-queue module: key translation, message order, timers, classes, frame
// arithmetic and icon decoding.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/window/icons.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

// Every message the window procedure receives, in arrival order. It is global, so it collects
// messages from every window of the class. The fixture empties it after setup, so each test sees
// only the traffic it caused.
std::vector<MSG> received;

// Window procedure of the "ModuleTest" class: it copies each message into received and answers 0.
// It validates the window on every WM_PAINT, and the paint test relies on that to see exactly one
// paint per invalidation.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    received.push_back(msg);
    if (message == WM_PAINT) ValidateRect(window, nullptr);
    return 0;
}

// Calls made to CountingTimer. SetUp sets it back to zero, and the timer tests read it after each
// pump.
int timerCalls = 0;
void CountingTimer(HWND, UINT, UINT_PTR, DWORD) {
    ++timerCalls;
}

// Registers the "ModuleTest" class and makes one captioned window with an outer size of 206 by
// 125, then shows it. Each test therefore starts with one live window, an empty received and a
// zero timer count. TearDown destroys the window, unregisters the class and drops anything still
// queued, so nothing reaches the next test.
class WindowModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ModuleTest";
        // A zero return means the registration failed. The class test expects exactly that when
        // the same name is registered a second time.
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // 206 by 125 is the outer size. The frame test subtracts the frame and caption metrics
        // from these two numbers to get the client area.
        window_ = CreateWindowExA(0, "ModuleTest", "test", WS_CAPTION | WS_SYSMENU, 10, 10, 206,
                                  125, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        // Pumping and then clearing throws away the messages that creating and showing the window
        // produce.
        PumpAll();
        received.clear();
        timerCalls = 0;
    }

    void TearDown() override {
        DestroyWindow(window_);
        // Unregistering comes after DestroyWindow: the class test shows that a class cannot be
        // unregistered while one of its windows still lives.
        UnregisterClassA("ModuleTest", GetModuleHandleA(nullptr));
        MSG msg;
        // Leftover messages are removed without being dispatched, because their window and class
        // are already gone.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Dispatches queued messages until the queue is empty or a WM_QUIT comes up. A WM_QUIT is
    // removed but not dispatched, and it ends the pump even when other messages follow it.
    static void PumpAll() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            DispatchMessageA(&msg);
        }
    }

    // Queues a synthetic SDL key event naming the fixture's window by ID. The module turns it into
    // a key message only when the queue is pumped.
    void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode keycode, bool repeat) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window_);
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = keycode;
        // A result of 1 means the event was queued. An ASSERT inside this void helper returns only
        // from the helper, not from the calling test.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND window_ = nullptr;
};

// Each row gives a scancode, a keycode and the code VirtualKeyFromSdl must return. Letters follow
// the layout's keycode: the Q position with SDLK_a gives 65, the same as A. Digits follow the
// position: the 1 position with SDLK_AMPERSAND gives 49. Left and right modifiers share one code,
// both Return keys share one, and an unknown key gives 0.
TEST(VirtualKeyTest, EveryKindOfKeyHasItsCode) {
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int vk;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 65},
        {SDL_SCANCODE_Z, SDLK_z, 90},
        {SDL_SCANCODE_Q, SDLK_a, 65},  // a letter follows the layout's symbol
        {SDL_SCANCODE_SEMICOLON, SDLK_m, 77},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 49},  // digits follow the position
        {SDL_SCANCODE_0, SDLK_0, 48},
        {SDL_SCANCODE_F1, SDLK_F1, 112},
        {SDL_SCANCODE_F12, SDLK_F12, 123},
        {SDL_SCANCODE_F13, SDLK_F13, 124},
        {SDL_SCANCODE_F24, SDLK_F24, 135},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 37},
        {SDL_SCANCODE_UP, SDLK_UP, 38},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 39},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 40},
        {SDL_SCANCODE_HOME, SDLK_HOME, 36},
        {SDL_SCANCODE_END, SDLK_END, 35},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 33},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 34},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 45},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 46},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, SDLK_TAB, 9},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 32},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 16},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17},
        {SDL_SCANCODE_LALT, SDLK_LALT, 18},
        {SDL_SCANCODE_RALT, SDLK_RALT, 18},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 96},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, 97},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, 105},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 106},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 107},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 109},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 110},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 111},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 186},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 187},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, 188},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, 189},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 190},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 191},
        {SDL_SCANCODE_NONUSHASH, SDLK_HASH, 191},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 192},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 219},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 220},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 221},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 222},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 226},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        // The scancode's name is streamed so that a failing row can be identified.
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode), c.vk)
            << SDL_GetScancodeName(c.scancode);
    }
}

// Four events in order: a press, a held repeat, a release, and a press of an unknown key.
TEST_F(WindowModuleTest, KeyEventsBecomeKeyMessagesWithRepeatAndReleaseBits) {
    PushKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT, false);
    PushKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT, true);
    PushKey(false, SDL_SCANCODE_LEFT, SDLK_LEFT, false);
    PushKey(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, false);
    PumpAll();
    // Other messages can arrive alongside these, so only key-down and key-up messages are kept.
    std::vector<MSG> keys;
    for (const MSG& m : received) {
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) keys.push_back(m);
    }
    // Three key messages and not four: the unknown key must produce no message at all.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, 37u);
    // Bit 0x40000000 of lParam is clear on the first press and set on the event pushed with
    // repeat=1.
    EXPECT_EQ(keys[0].lParam & 0x40000000, 0);
    EXPECT_EQ(keys[1].message, WM_KEYDOWN);
    EXPECT_NE(keys[1].lParam & 0x40000000, 0);
    EXPECT_EQ(keys[2].message, WM_KEYUP);
    // The message is addressed to the window whose ID the event carried.
    EXPECT_EQ(keys[2].hwnd, window_);
}

TEST_F(WindowModuleTest, WindowEventsBecomeActivationCloseAndMouseMessages) {
    // The window has a caption but no minimize box: it can't be minimized. Give it one.
    DestroyWindow(window_);
    window_ = CreateWindowExA(0, "ModuleTest", "test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 10,
                              10, 206, 125, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // Drains the messages that creating and showing the new window produce, so that the first case
    // starts clean.
    ShowWindow(window_, SW_SHOWNORMAL);
    PumpAll();
    const struct {
        Uint8 event;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)},
        {SDL_WINDOWEVENT_FOCUS_GAINED, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)},
        {SDL_WINDOWEVENT_MINIMIZED, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1)},
        {SDL_WINDOWEVENT_RESTORED, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)},
        {SDL_WINDOWEVENT_CLOSE, WM_CLOSE, 0},
    };
    // Each window event must yield exactly one message of the expected kind. Minimizing reports
    // inactive with a high word of 1, restoring reports active again, and close becomes WM_CLOSE
    // with wParam 0.
    for (const auto& c : cases) {
        received.clear();
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window_);
        event.window.event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        PumpAll();
        std::vector<MSG> matching;
        for (const MSG& m : received) {
            // Other messages can accompany the expected one, so only messages of the expected kind
            // are counted.
            if (m.message == c.message) matching.push_back(m);
        }
        ASSERT_EQ(matching.size(), 1u) << static_cast<int>(c.event);
        EXPECT_EQ(matching[0].wParam, c.wParam) << static_cast<int>(c.event);
        EXPECT_EQ(matching[0].hwnd, window_);
    }
    // Motion must yield exactly two messages: WM_SETCURSOR with the hit-test code HTCLIENT, then
    // WM_MOUSEMOVE with x in the low word and y in the high word. The point 150,70 lies inside the
    // client area, which the frame test works out as 200 by 97.
    received.clear();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(window_);
    motion.motion.x = 150;
    motion.motion.y = 70;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    PumpAll();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_SETCURSOR);
    // lParam is cast to an unsigned pointer-sized integer before LOWORD takes its low word.
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(received[0].lParam)), HTCLIENT);
    EXPECT_EQ(received[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(received[1].lParam, MAKELPARAM(150, 70));
}

// A quit posted between two messages is held back until the other messages are taken. GetMessageA
// returns 1 for both key messages. A peek with PM_NOREMOVE then sees the quit, GetMessageA returns
// 0 for it with the exit code 5 in wParam, and after that the queue is empty.
TEST_F(WindowModuleTest, QuitComesAfterWhatWasPostedBeforeIt) {
    PostWindowMessage(window_, WM_KEYDOWN, 65, 1);
    PostQuitMessage(5);
    PostWindowMessage(window_, WM_KEYUP, 65, 1);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYUP);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowModuleTest, PostingToAWindowThatIsGoneIsRefused) {
    HWND gone = window_;
    DestroyWindow(window_);
    // A handle whose window has been destroyed is refused with 0.
    EXPECT_EQ(PostWindowMessage(gone, WM_KEYDOWN, 65, 1), 0);
    // A new live window is made so that TearDown destroys it rather than the handle already
    // destroyed above.
    window_ = CreateWindowExA(0, "ModuleTest", "again", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
}

TEST_F(WindowModuleTest, TimerFiresOnTheDrivenClockOncePerDuePeriod) {
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    // Sets timer ID 0 with a 1000 ms period and a callback; a nonzero return means the timer was
    // set. The test then moves time only through clock.
    ASSERT_NE(SetTimer(window_, 0, 1000, CountingTimer), 0u);
    // 999 ms is one short of the period, so no call is made yet.
    clock.AdvanceMilliseconds(999);
    PumpAll();
    EXPECT_EQ(timerCalls, 0);
    clock.AdvanceMilliseconds(1);
    PumpAll();
    EXPECT_EQ(timerCalls, 1);
    // Pumping again without moving time gives no second call.
    PumpAll();
    EXPECT_EQ(timerCalls, 1);
    clock.AdvanceMilliseconds(3500);  // overdue several periods: one message
    PumpAll();
    // After 4500 ms in all, the several overdue periods bring one call, not three. Another 1000 ms
    // then brings exactly one more.
    EXPECT_EQ(timerCalls, 2);
    clock.AdvanceMilliseconds(1000);
    PumpAll();
    EXPECT_EQ(timerCalls, 3);
    // KillTimer returns 1 for a live timer and 0 once the timer is gone. After it, 5000 ms pass
    // without a call.
    EXPECT_EQ(KillTimer(window_, 0), 1);
    clock.AdvanceMilliseconds(5000);
    PumpAll();
    EXPECT_EQ(timerCalls, 3);
    EXPECT_EQ(KillTimer(window_, 0), 0);
}

TEST_F(WindowModuleTest, ATimerMessageNamingAnotherCallbackCallsNothing) {
    // No timer is set here. A hand-posted WM_TIMER that carries a function address in lParam must
    // leave timerCalls at 0.
    PostWindowMessage(window_, WM_TIMER, 0, reinterpret_cast<LPARAM>(&CountingTimer));
    PumpAll();
    EXPECT_EQ(timerCalls, 0);
}

TEST_F(WindowModuleTest, PaintComesUntilTheWindowIsValidated) {
    // One invalidation gives exactly one WM_PAINT, because RecordingProc validates the window
    // while handling it.
    InvalidateRect(window_, nullptr, 0);
    PumpAll();
    int paints = 0;
    for (const MSG& m : received) paints += m.message == WM_PAINT ? 1 : 0;
    EXPECT_EQ(paints, 1);
}

TEST_F(WindowModuleTest, ClassesAreRegisteredOnceAndStayWhileTheirWindowsLive) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ModuleTest";
    // The class from SetUp is still registered, so registering the same name again fails with 0.
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    // window_ still uses the class, so it cannot be unregistered.
    EXPECT_EQ(UnregisterClassA("ModuleTest", GetModuleHandleA(nullptr)), 0);
    windowClass.lpszClassName = "Other";
    // A cbSize other than kWndClassExSize is refused. The class is then never registered, and no
    // window of it can be created.
    windowClass.cbSize = 40;
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    EXPECT_EQ(CreateWindowExA(0, "Other", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr),
              nullptr);
}

TEST_F(WindowModuleTest, CaptionedWindowsHaveTheFixedFrameAroundTheirClientArea) {
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    // The client area is the outer 206 by 125 minus two dialog-frame widths, and minus one caption
    // height plus two dialog-frame heights.
    EXPECT_EQ(client.right, 206 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(client.bottom,
              125 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYDLGFRAME));
    RECT rect{0, 0, 200, 100};
    // Grows a 200 by 100 client rectangle. The sides move out by 3 each. The top moves up by 3,
    // the 22-pixel caption, and 20 more for the nonzero third argument, giving -45. The bottom
    // moves down by 3, to 103.
    AdjustWindowRect(&rect, WS_CAPTION | WS_SYSMENU, 1);
    EXPECT_EQ(rect.left, -3);
    EXPECT_EQ(rect.top, -3 - 22 - 20);
    EXPECT_EQ(rect.right, 203);
    EXPECT_EQ(rect.bottom, 103);
    RECT popup{0, 0, 200, 100};
    // A WS_POPUP window has no frame, so the rectangle is left unchanged.
    AdjustWindowRect(&popup, WS_POPUP, 0);
    EXPECT_EQ(popup.left, 0);
    EXPECT_EQ(popup.top, 0);
    EXPECT_EQ(popup.right, 200);
}

// A new client size, whether the desktop reports it (a drag of the border) or the program sets it,
// moves the right and lower edges and reaches the procedure once as WM_SIZE.
TEST_F(WindowModuleTest, ANewClientSizeIsPostedOnceAndMovesTheFarEdges) {
    RECT outer{};
    // The starting outer rectangle. A resize must keep its left and top edges where they are.
    ASSERT_TRUE(GetWindowRect(window_, &outer));
    const auto sizeMessages = [] {
        std::vector<MSG> sizes;
        for (const MSG& m : received)
            if (m.message == WM_SIZE) sizes.push_back(m);
        return sizes;
    };
    // The cases are: a desktop resize to 300 by 150, a program resize to 250 by 120, the same 250
    // by 120 again from the program and then from the desktop, and 0 by 0 from the desktop. Only
    // the first two may post WM_SIZE.
    const struct {
        bool fromDesktop;
        int width, height;
        std::size_t messages;
    } cases[] = {{true, 300, 150, 1},
                 {false, 250, 120, 1},
                 {false, 250, 120, 0},
                 {true, 250, 120, 0},
                 {true, 0, 0, 0}};
    for (const auto& c : cases) {
        received.clear();
        if (c.fromDesktop) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = SDL_GetWindowID(window_);
            event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            event.window.data1 = c.width;
            event.window.data2 = c.height;
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        } else {
            // SetClientSize takes the client size, not the outer size.
            ASSERT_TRUE(SetClientSize(window_, c.width, c.height));
        }
        PumpAll();
        const std::vector<MSG> sizes = sizeMessages();
        ASSERT_EQ(sizes.size(), c.messages) << c.width << "x" << c.height;
        if (c.messages == 0) continue;
        EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
        EXPECT_EQ(sizes[0].lParam, MAKELPARAM(c.width, c.height));
        RECT client{};
        RECT rect{};
        ASSERT_TRUE(GetClientRect(window_, &client));
        ASSERT_TRUE(GetWindowRect(window_, &rect));
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        EXPECT_EQ(rect.left, outer.left);
        EXPECT_EQ(rect.top, outer.top);
        // The outer width is the client width plus 6 for two 3-pixel frames, and the outer height
        // adds 22 for the caption and 6 for the frames. For 300 by 150, right is left+306 and
        // bottom is top+178.
        EXPECT_EQ(rect.right, outer.left + c.width + 6);
        EXPECT_EQ(rect.bottom, outer.top + c.height + 22 + 6);
    }
    // A null window is refused.
    EXPECT_FALSE(SetClientSize(nullptr, 100, 100));
}

TEST_F(WindowModuleTest, OnlyCaptionedWindowsTakeASizingBorder) {
    // Turning sizing on and off must add and remove WS_THICKFRAME and the SDL resizable flag
    // together.
    ASSERT_TRUE(SetWindowSizable(window_, 1));
    EXPECT_EQ(GetWindowStyle(window_), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE, 0u);
    ASSERT_TRUE(SetWindowSizable(window_, 0));
    EXPECT_EQ(GetWindowStyle(window_), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE, 0u);
    HWND popup = CreateWindowExA(0, "ModuleTest", "popup", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(popup, nullptr);
    // A popup window is refused a sizing border and keeps exactly WS_POPUP.
    EXPECT_FALSE(SetWindowSizable(popup, 1));
    EXPECT_EQ(GetWindowStyle(popup), WS_POPUP);
    DestroyWindow(popup);
}

// An .ico with one 2 by 2 entry at 8 bits: palette 0 black, 1 red; the top-right pixel is
// masked out.
std::vector<unsigned char> TinyIco(std::uint32_t claimedBytes = 0) {
    // The 40-byte header is followed by two 4-byte palette entries, then two colour rows and two
    // mask rows of 4 bytes each.
    std::vector<unsigned char> dib(40 + 8 + 8 + 8, 0);
    // Stores x in little-endian byte order at offset at.
    auto put32 = [](std::vector<unsigned char>& v, std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
    };
    put32(dib, 0, 40);
    put32(dib, 4, 2);
    // The header's height of 4 counts the colour rows and mask rows together, twice the icon's
    // height of 2. The planes field is set to 1 and the bit count to 8, and 2 colours are used.
    put32(dib, 8, 4);
    dib[12] = 1;
    dib[14] = 8;
    put32(dib, 32, 2);
    put32(dib, 40, 0x00000000);  // black
    put32(dib, 44, 0x00FF0000);  // red
    // Colour rows, bottom-up, 4-byte stride: bottom = red black, top = black red.
    dib[48] = 1;
    dib[49] = 0;
    dib[52] = 0;
    dib[53] = 1;
    // Mask rows, bottom-up: top row's second pixel transparent.
    dib[56] = 0x00;
    dib[60] = 0x40;
    // A 6-byte file header and one 16-byte directory entry come first, so the image starts at
    // offset 22.
    std::vector<unsigned char> file(6 + 16 + dib.size(), 0);
    // The header sets type 1 and a count of 1. The entry sets width 2, height 2 and bit count 8,
    // then the image's byte size at 14 and its offset 22 at 18.
    file[2] = 1;
    file[4] = 1;
    file[6] = 2;
    file[7] = 2;
    file[12] = 8;
    // A nonzero claimedBytes replaces the true size, so a file can claim more bytes than it holds.
    put32(file, 14, claimedBytes != 0 ? claimedBytes : static_cast<std::uint32_t>(dib.size()));
    put32(file, 18, 22);
    std::copy(dib.begin(), dib.end(), file.begin() + 22);
    return file;
}

std::uint32_t Pixel(SDL_Surface* s, int x, int y) {
    std::uint32_t p = 0;
    // Assumes 4 bytes per pixel and steps rows by the surface's pitch. The value is read in host
    // byte order.
    std::memcpy(&p, static_cast<unsigned char*>(s->pixels) + y * s->pitch + x * 4, 4);
    return p;
}

TEST(IconDecodeTest, IcoEntriesDecodeWithTheirMask) {
    const auto ico = TinyIco();
    // Width and height 0 keep the icon at its own 2 by 2 size, with rows top-down. Row 0 is opaque
    // black, then the masked pixel with zero alpha. Row 1 is opaque red, then opaque black.
    SDL_Surface* icon = DecodeIconImage(ico.data(), ico.size(), 0, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 2);
    EXPECT_EQ(Pixel(icon, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(icon, 1, 0), 0x00000000u);
    EXPECT_EQ(Pixel(icon, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(icon, 1, 1), 0xFF000000u);
    SDL_FreeSurface(icon);
    // Asking for 32 by 32 scales the icon up. The bottom-left pixel stays the source's opaque red.
    icon = DecodeIconImage(ico.data(), ico.size(), 32, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 32);
    EXPECT_EQ(Pixel(icon, 0, 31), 0xFFFF0000u);
    SDL_FreeSurface(icon);
}

TEST(IconDecodeTest, DamagedFilesGiveNoIcon) {
    const auto ico = TinyIco();
    // Files cut at 0 bytes, 5 (inside the file header), 30 (inside the image header) or one byte
    // short all give no icon.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{30}, ico.size() - 1}) {
        EXPECT_EQ(DecodeIconImage(ico.data(), cut, 32, 32), nullptr) << cut;
    }
    // An entry claiming far more bytes than the file holds is rejected.
    const auto lying = TinyIco(0xFFFFFFF0u);
    EXPECT_EQ(DecodeIconImage(lying.data(), lying.size(), 32, 32), nullptr);
    // A header promising one icon followed by an all-zero directory entry gives no icon.
    const unsigned char junk[64] = {0, 0, 1, 0, 1, 0};
    EXPECT_EQ(DecodeIconImage(junk, sizeof junk, 32, 32), nullptr);
}

}  // namespace
}  // namespace vemtrax
