// Joystick queries through SDL virtual joysticks opened by the device start-up.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_devices.h"
#include "engine/shell/shell.h"
#include "input/windowed_mode_test.h"

namespace vemtrax {
namespace {

// Attaches an SDL virtual joystick of the given type and counts, and returns its device index, or
// a negative value when SDL refuses it.
int Attach(SDL_JoystickType type, const char* name, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

class JoystickTest : public WindowedModeTest {
  protected:
    void SetUp() override {
        WindowedModeTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // The pad has 6 axes, 16 buttons and one hat; the stick has 140 buttons and two hats, more
        // buttons than the 128 the engine reads.
        const int pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 6, 16, 1);
        const int stick = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Test Stick", 3, 140, 2);
        ASSERT_GE(pad, 0);
        ASSERT_GE(stick, 0);
        // Opened here so the tests can set axes, buttons and hats through pad_ and stick_.
        pad_ = SDL_JoystickOpen(pad);
        stick_ = SDL_JoystickOpen(stick);
        ASSERT_NE(pad_, nullptr);
        ASSERT_NE(stick_, nullptr);
        // Controllers are enumerated when the devices open.
        OpenInputDevices();
        // The latch is shared global state; clearing it keeps a release latched in one test from
        // answering in the next.
        JoystickReleaseLatch = 0;
    }

    void TearDown() override {
        // The engine's devices close first, and the instance ids are read before SDL_JoystickClose
        // ends the handles.
        CloseInputDevices();
        const SDL_JoystickID padId = SDL_JoystickInstanceID(pad_);
        const SDL_JoystickID stickId = SDL_JoystickInstanceID(stick_);
        SDL_JoystickClose(pad_);
        SDL_JoystickClose(stick_);
        // Counting down keeps the indices still to be visited valid after a detach renumbers the
        // devices above it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id == padId || id == stickId) SDL_JoystickDetachVirtual(i);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        // The other tests keep a mouse, without the test controllers.
        OpenInputDevices();
    }

    // Scans the enumerated records 0 to JoystickCount - 1 for the name and returns the first
    // match, or -1 when none matches.
    int IndexOf(const char* name) {
        for (int n = 0; n < JoystickCount; ++n) {
            if (GetJoystickName(n).Equals(name)) return n;
        }
        return -1;
    }

    SDL_Joystick* pad_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
};

// Each SDL type must give the low byte of the record's device type and the kind shown: 1 for a
// game controller, 2 for the flight stick, wheel and arcade stick, 0 for a guitar.
TEST_F(JoystickTest, KindFollowsTheDeviceType) {
    const struct {
        SDL_JoystickType type;
        const char* name;
        DWORD devType;
        int kind;
    } cases[] = {
        {SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", 0x15, 1},
        {SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Test Stick", 0x17, 2},
        {SDL_JOYSTICK_TYPE_WHEEL, "Test Wheel", 0x16, 2},
        {SDL_JOYSTICK_TYPE_ARCADE_STICK, "Test Arcade Stick", 0x14, 2},
        {SDL_JOYSTICK_TYPE_GUITAR, "Test Guitar", 0x1C, 0},
    };
    std::vector<SDL_JoystickID> added;
    for (const auto& c : cases) {
        if (IndexOf(c.name) >= 0) continue;  // attached by the fixture
        const int index = Attach(c.type, c.name, 2, 2, 0);
        ASSERT_GE(index, 0) << c.name;
        // Only joysticks attached here are remembered, so the cleanup below detaches them and
        // leaves the fixture's two to TearDown.
        added.push_back(SDL_JoystickGetDeviceInstanceID(index));
    }
    // Enumerating again brings the newly attached devices into the records.
    OpenInputDevices();
    for (const auto& c : cases) {
        const int n = IndexOf(c.name);
        ASSERT_GE(n, 0) << c.name;
        EXPECT_EQ(JoystickRecords[n].dwDevType & 0xFF, c.devType) << c.name;
        EXPECT_EQ(GetJoystickKind(n), c.kind) << c.name;
    }
    CloseInputDevices();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (std::find(added.begin(), added.end(), id) != added.end()) SDL_JoystickDetachVirtual(i);
    }
}

TEST_F(JoystickTest, AxesMapToTheUnitRange) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    struct Case {
        Sint16 sdl;
        float value;
        float step;
    };
    // The expected values fit a straight map of -32768..32767 onto -1..1, so -1 gives 32767 * 2 /
    // 65535 - 1 = -1/65535. The step is 1 for 32767 and 32766, -1 only for -32768, and 0 for the
    // others.
    const Case cases[] = {
        {32767, 1.0f, 1.0f},        {-32768, -1.0f, -1.0f},     {-1, -0.0000152590219f, 0.0f},
        {32766, 0.99996948f, 1.0f}, {32765, 0.99993896f, 0.0f}, {-32767, -0.99996948f, 0.0f},
    };
    for (const Case& c : cases) {
        // SDL axes 0, 1 and 2 feed X, Y and Z, and the engine sees them only after a frame.
        SDL_JoystickSetVirtualAxis(pad_, 0, c.sdl);
        SDL_JoystickSetVirtualAxis(pad_, 1, c.sdl);
        SDL_JoystickSetVirtualAxis(pad_, 2, c.sdl);
        UpdateFrame();
        EXPECT_FLOAT_EQ(GetJoystickX(pad), c.value) << c.sdl;
        EXPECT_FLOAT_EQ(GetJoystickY(pad), c.value) << c.sdl;
        EXPECT_FLOAT_EQ(GetJoystickZ(pad), c.value) << c.sdl;
        EXPECT_EQ(GetJoystickXStep(pad), c.step) << c.sdl;
        EXPECT_EQ(GetJoystickYStep(pad), c.step) << c.sdl;
        EXPECT_EQ(GetJoystickZStep(pad), c.step) << c.sdl;
    }
}

TEST_F(JoystickTest, ButtonsAreNumberedFromOne) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    // SDL buttons 4 and 9 are engine buttons 5 and 10; with both down, GetJoystickButton answers
    // the lower number, 5.
    SDL_JoystickSetVirtualButton(pad_, 4, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad_, 9, SDL_PRESSED);
    UpdateFrame();
    EXPECT_EQ(JoystickButtonDown(5, pad), 1);
    EXPECT_EQ(JoystickButtonDown(10, pad), 1);
    EXPECT_EQ(JoystickButtonDown(4, pad), 0);
    EXPECT_EQ(GetJoystickButton(pad), 5);
    // Numbers 0 and 129 fall outside 1..128 and answer as up.
    EXPECT_EQ(JoystickButtonDown(0, pad), 0);
    EXPECT_EQ(JoystickButtonDown(129, pad), 0);
    SDL_JoystickSetVirtualButton(pad_, 4, SDL_RELEASED);
    SDL_JoystickSetVirtualButton(pad_, 9, SDL_RELEASED);
    UpdateFrame();
    EXPECT_EQ(GetJoystickButton(pad), 0);
    EXPECT_EQ(WaitJoystickRelease(pad), 0);
}

// A timer callback that lets go of the first button of a pad while a wait runs frames.
SDL_Joystick* heldPad = nullptr;
// Runs from the timer while WaitJoystickRelease runs frames, and lets go of SDL button 0 of
// heldPad, which the test sets to the fixture's pad.
void LetGoOfThePad(HWND, UINT, UINT_PTR, DWORD) {
    SDL_JoystickSetVirtualButton(heldPad, 0, SDL_RELEASED);
}

TEST_F(JoystickTest, WaitJoystickReleaseRunsFramesUntilTheButtonsAreUpOrTheWindowCloses) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED);
    UpdateFrame();
    ASSERT_EQ(GetJoystickButton(pad), 1);
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitJoystickRelease(pad), 0);
    EXPECT_EQ(GetJoystickButton(pad), 1);  // ended by the close
    heldPad = pad_;
    // A 10 ms timer lets go of the button during the wait; the timer is killed afterwards so it
    // cannot fire in a later test.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, LetGoOfThePad);
    EXPECT_EQ(WaitJoystickRelease(pad), 0);
    EXPECT_EQ(GetJoystickButton(pad), 0);
    KillTimer(nullptr, timer);
}

TEST_F(JoystickTest, OnlyTheFirst128ButtonsAreRead) {
    const int stick = IndexOf("Test Stick");
    ASSERT_GE(stick, 0);
    // SDL button 127 is engine button 128, the last one read; button 130 would be 131 and is not
    // seen, so 128 is the number answered.
    SDL_JoystickSetVirtualButton(stick_, 127, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick_, 130, SDL_PRESSED);
    UpdateFrame();
    EXPECT_EQ(JoystickButtonDown(128, stick), 1);
    EXPECT_EQ(GetJoystickButton(stick), 128);
}

TEST_F(JoystickTest, ReleaseLatchIsSharedByAllButtons) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED);
    UpdateFrame();
    // JoystickButtonReleased answers 0 while its button is down and sets the shared latch; for a
    // button that is up it answers 1 only if the latch is set, and then clears it.
    EXPECT_EQ(JoystickButtonReleased(1, pad), 0);
    EXPECT_EQ(JoystickButtonReleased(1, pad), 0);
    EXPECT_EQ(JoystickButtonReleased(2, pad), 1);  // button 2 is up and the latch was set
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_RELEASED);
    UpdateFrame();
    // The button-2 call above already cleared the latch, so this release is not reported.
    EXPECT_EQ(JoystickButtonReleased(1, pad), 0);
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED);
    UpdateFrame();
    EXPECT_EQ(JoystickButtonReleased(1, pad), 0);
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_RELEASED);
    UpdateFrame();
    // The call made while the button was down set the latch again, so the release gives exactly
    // one 1.
    EXPECT_EQ(JoystickButtonReleased(1, pad), 1);
    EXPECT_EQ(JoystickButtonReleased(1, pad), 0);
}

TEST_F(JoystickTest, FirstHatIsThePointOfView) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    const struct {
        Uint8 hat;
        std::uint32_t pov;
    } cases[] = {
        {SDL_HAT_CENTERED, 0xFFFFFFFFu}, {SDL_HAT_UP, 0},
        {SDL_HAT_RIGHTUP, 4500},         {SDL_HAT_RIGHT, 9000},
        {SDL_HAT_RIGHTDOWN, 13500},      {SDL_HAT_DOWN, 18000},
        {SDL_HAT_LEFTDOWN, 22500},       {SDL_HAT_LEFT, 27000},
        {SDL_HAT_LEFTUP, 31500},
    };
    // Hat 0 of the pad gives the point of view in hundredths of a degree clockwise from up, 4500
    // per step, and 0xFFFFFFFF when centred.
    for (const auto& c : cases) {
        SDL_JoystickSetVirtualHat(pad_, 0, c.hat);
        UpdateFrame();
        EXPECT_EQ(GetJoystickPOV(pad), c.pov) << static_cast<int>(c.hat);
    }
}

TEST_F(JoystickTest, PollJoysticksReadsWithoutAFrame) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    SDL_JoystickSetVirtualButton(pad_, 2, SDL_PRESSED);
    // The button set here must be seen after PollJoysticks alone, with no UpdateFrame between.
    PollJoysticks();
    EXPECT_EQ(JoystickButtonDown(3, pad), 1);
}

TEST_F(JoystickTest, NumbersOutsideTheListAnswerAsAbsent) {
    // Negative numbers, JoystickCount itself and anything above must give an empty name and zeros
    // from every query.
    for (int n : {-1, JoystickCount, JoystickCount + 5, 1000}) {
        EXPECT_TRUE(GetJoystickName(n).Equals("")) << n;
        EXPECT_EQ(GetJoystickKind(n), 0) << n;
        EXPECT_EQ(JoystickButtonDown(1, n), 0) << n;
        EXPECT_EQ(GetJoystickButton(n), 0) << n;
        EXPECT_EQ(GetJoystickX(n), 0.0f) << n;
        EXPECT_EQ(GetJoystickYStep(n), 0.0f) << n;
        EXPECT_EQ(GetJoystickPOV(n), 0u) << n;
        EXPECT_EQ(WaitJoystickRelease(n), 0) << n;
    }
}

TEST_F(JoystickTest, AfterClosingEveryQueryAnswersAsAbsent) {
    // The devices are closed while the fixture's joysticks stay attached, and frames must still
    // run.
    CloseInputDevices();
    EXPECT_EQ(GetJoystickKind(0), 0);
    EXPECT_TRUE(GetJoystickName(0).Equals(""));
    EXPECT_EQ(UpdateFrame(), 1);
}

TEST_F(JoystickTest, AnEmptySlotIsSkippedAndAnswersAsAbsent) {
    const int pad = IndexOf("Test Pad");
    const int stick = IndexOf("Test Stick");
    ASSERT_GE(pad, 0);
    ASSERT_GE(stick, 0);
    // What a controller that did not report itself attached leaves behind.
    JoystickSlots[pad]->Release();
    JoystickSlots[pad] = nullptr;
    SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick_, 0, SDL_PRESSED);
    EXPECT_EQ(UpdateFrame(), 1);
    PollJoysticks();
    EXPECT_EQ(JoystickButtonDown(1, stick), 1);
    EXPECT_TRUE(GetJoystickName(pad).Equals(""));
    EXPECT_EQ(GetJoystickKind(pad), 0);
    EXPECT_EQ(JoystickButtonDown(1, pad), 0);
    EXPECT_EQ(GetJoystickButton(pad), 0);
    EXPECT_EQ(GetJoystickX(pad), 0.0f);
    EXPECT_EQ(GetJoystickPOV(pad), 0u);
}

TEST_F(JoystickTest, UnpluggedControllerKeepsItsLastStateAndFramesGoOn) {
    const int pad = IndexOf("Test Pad");
    ASSERT_GE(pad, 0);
    SDL_JoystickSetVirtualButton(pad_, 1, SDL_PRESSED);
    UpdateFrame();
    ASSERT_EQ(JoystickButtonDown(2, pad), 1);
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
    // Detaching the virtual pad is the unplug; frames keep returning 1 and the engine keeps the
    // button it last saw.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(JoystickButtonDown(2, pad), 1);
}

TEST(JoystickRecordsTest, EnumerationStopsAtOneHundredRecords) {
    // JoystickCount is global state, reset before and after so the fill starts at 0 and later
    // tests find no records.
    JoystickCount = 0;
    DIDEVICEINSTANCEA record{};
    record.dwSize = sizeof record;
    // Each of the first 100 records is stored and the enumeration goes on; the 101st is refused
    // with DIENUM_STOP and the count stays at 100.
    for (int i = 0; i < 100; ++i) {
        record.dwDevType = static_cast<DWORD>(i);
        ASSERT_EQ(JoystickEnumCallback(&record, nullptr), DIENUM_CONTINUE);
    }
    EXPECT_EQ(JoystickEnumCallback(&record, nullptr), DIENUM_STOP);
    EXPECT_EQ(JoystickCount, 100);
    EXPECT_EQ(JoystickRecords[99].dwDevType, 99u);
    JoystickCount = 0;
}

}  // namespace
}  // namespace vemtrax
