// Keyboard queries and typed characters, driven by key messages posted to the main window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_devices.h"
#include "engine/shell/shell.h"
#include "input/windowed_mode_test.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

// The tests post key messages to the main window and read KeyDown, KeyHit, KeyReleased and
// TypedChar after a frame has handled them.
class KeyboardTest : public WindowedModeTest {
  protected:
    void SetUp() override {
        WindowedModeTest::SetUp();
        if (HasFatalFailure()) return;
        // One frame drains messages left by earlier tests, then ClearKeys empties the flags and
        // the typed queue, so every test starts from nothing.
        UpdateFrame();
        ClearKeys();
    }

    // The lParam carries a repeat count of 1 with bit 30 clear, which marks a first press.
    static void Press(BYTE key) { PostWindowMessage(GetMainWindow(), WM_KEYDOWN, key, 1); }
    // Bit 30 set marks the key as already down, an auto-repeat.
    static void Repeat(BYTE key) {
        PostWindowMessage(GetMainWindow(), WM_KEYDOWN, key, 0x40000001);
    }
    // Bits 30 and 31 set, as a key-up message carries them.
    static void Release(BYTE key) {
        PostWindowMessage(GetMainWindow(), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
};

TEST_F(KeyboardTest, PressAndReleaseBetweenFramesLeavesOnlyTheTypedCharacter) {
    // Both messages are handled in the same frame, so the key is up again by the time it is asked;
    // only the typed 'a', code 97, remains.
    Press(65);
    Release(65);
    ASSERT_EQ(UpdateFrame(), 1);
    EXPECT_EQ(KeyDown(65), 0);
    EXPECT_EQ(KeyHit(65), 0);
    EXPECT_EQ(TypedChar(), 97);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, ShiftAndThreeQueueBothCodesAndTypeThePoundSign) {
    // Shift itself goes into the typed queue as 16, and the 3 pressed while it is down is typed as
    // 163.
    Press(16);
    Press(51);
    UpdateFrame();
    EXPECT_EQ(TypedChar(), 16);
    EXPECT_EQ(TypedChar(), 163);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, HeldKeyIsHitOncePerKeyDownMessage) {
    Press(27);
    UpdateFrame();
    EXPECT_EQ(KeyDown(27), 1);
    EXPECT_EQ(KeyHit(27), 1);
    EXPECT_EQ(KeyHit(27), 0);
    // Taking the hit cleared the down flag as well, though no key-up came; the frame after gives
    // no new hit.
    EXPECT_EQ(KeyDown(27), 0);
    UpdateFrame();
    EXPECT_EQ(KeyHit(27), 0);
    // A repeat message, with bit 30 set, still counts as a key-down and gives a new hit.
    Repeat(27);
    UpdateFrame();
    EXPECT_EQ(KeyHit(27), 1);
}

TEST_F(KeyboardTest, AutoRepeatQueuesOneEntryPerMessage) {
    // Each key-down message, whether first or repeat, queues one 'b' (98).
    Press(66);
    Repeat(66);
    Repeat(66);
    UpdateFrame();
    EXPECT_EQ(TypedChar(), 98);
    EXPECT_EQ(TypedChar(), 98);
    EXPECT_EQ(TypedChar(), 98);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, KeyUpClearsTheFlag) {
    Press(37);
    UpdateFrame();
    EXPECT_EQ(KeyDown(37), 1);
    Release(37);
    UpdateFrame();
    EXPECT_EQ(KeyDown(37), 0);
}

TEST_F(KeyboardTest, CodesAbove127ReadTheUpperHalfOfTheTable) {
    // 0xA0 is read as itself and does not fold onto 0x20.
    Press(0xA0);
    UpdateFrame();
    EXPECT_EQ(KeyDown(0xA0), 1);
    EXPECT_EQ(KeyDown(0x20), 0);
}

TEST_F(KeyboardTest, KeyMessagesWithCodesAbove255AreNotKeys) {
    // Code 321 is not cut to its low byte 65, so nothing is flagged or queued.
    PostWindowMessage(GetMainWindow(), WM_KEYDOWN, 256 + 65, 1);
    UpdateFrame();
    EXPECT_EQ(KeyDown(65), 0);
    EXPECT_EQ(KeyDown(0), 0);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, The256thUnreadKeyMakesTheQueueReadEmpty) {
    // 256 unread entries make the queue read empty, as if the write position had wrapped onto the
    // read position; the next key, 66, is then the only one read, as 98.
    for (int i = 0; i < 256; ++i) Press(65);
    UpdateFrame();
    EXPECT_EQ(TypedChar(), 0);
    Press(66);
    UpdateFrame();
    EXPECT_EQ(TypedChar(), 98);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, QueueKeepsOrderAcrossTheWrap) {
    // Reading 250 entries out first makes the next 11 run past position 256, so their order must
    // hold across the wrap.
    for (int i = 0; i < 250; ++i) Press(65);
    UpdateFrame();
    for (int i = 0; i < 250; ++i) ASSERT_EQ(TypedChar(), 97);
    Press(49);
    // Codes 50 to 57 are digits and are typed as themselves.
    for (int i = 0; i < 10; ++i) Press(static_cast<BYTE>(50 + (i % 8)));
    UpdateFrame();
    EXPECT_EQ(TypedChar(), 49);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(TypedChar(), 50 + (i % 8));
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, ClearKeysDropsFlagsAndQueue) {
    Press(65);
    Press(66);
    UpdateFrame();
    ClearKeys();
    EXPECT_EQ(KeyDown(65), 0);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, WaitKeyReturnsTheRawCodeAndLeavesTheRestQueued) {
    // Neither message has been through a frame yet, so both count as pressed during the wait;
    // WaitKey returns the raw code 13 of the first and leaves 'a' (97) queued.
    Press(13);
    Press(65);
    EXPECT_EQ(WaitKey(), 13);
    EXPECT_EQ(TypedChar(), 97);
    EXPECT_EQ(TypedChar(), 0);
}

TEST_F(KeyboardTest, WaitKeyIgnoresKeysPressedBeforeIt) {
    // The A press is handled by a frame before the wait begins, so only B, 66, ends it.
    Press(65);
    UpdateFrame();
    Press(66);
    EXPECT_EQ(WaitKey(), 66);
}

TEST_F(KeyboardTest, WaitKeyEndsWithZeroWhenTheWindowIsClosed) {
    // A close seen during the wait ends it with 0, and frames still answer 1 after it.
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitKey(), 0);
    EXPECT_EQ(UpdateFrame(), 1);
}

TEST_F(KeyboardTest, SystemKeyPressesAndRepeatsReachTheTablesAsVirtualKeys) {
    // SDL key events are pushed directly with the window's id; the repeat is the same left-arrow
    // event with its repeat field set.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(GetMainWindow());
    event.key.keysym.scancode = SDL_SCANCODE_LEFT;
    event.key.keysym.sym = SDLK_LEFT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    event.key.keysym.sym = SDLK_LSHIFT;
    event.key.repeat = 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    UpdateFrame();
    // Left is 37 and shift is 16; the repeat queues a second 37.
    EXPECT_EQ(KeyHit(37), 1);
    EXPECT_EQ(KeyDown(16), 1);
    EXPECT_EQ(TypedChar(), 37);
    EXPECT_EQ(TypedChar(), 37);
    EXPECT_EQ(TypedChar(), 16);
    // The key-up reuses the left-shift event.
    event.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    UpdateFrame();
    EXPECT_EQ(KeyDown(16), 0);
}

// One step of a released-key script: post a key message, run a frame, take a hit, clear the
// keys, or check what KeyReleased or KeyDown answers.
struct Step {
    // Only Released and Held use expected.
    enum Op { Down, Up, Frame, Hit, Clear, Released, Held } op;
    int key = 0;
    int expected = 0;
};

struct ReleaseCase {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(KeyboardTest, KeyReleasedAnswersOnceInTheFrameTheKeyWentUp) {
    using S = Step;
    // A release answers 1 only when asked in the frame where the key went up, and only once; a
    // later frame forgets it, ClearKeys forgets it, and a KeyHit does not take it.
    const ReleaseCase cases[] = {
        {"held, then let go",
         {{S::Down, VK_LEFT},
          {S::Frame},
          {S::Released, VK_LEFT, 0},
          {S::Up, VK_LEFT},
          {S::Frame},
          {S::Released, VK_LEFT, 1},
          {S::Released, VK_LEFT, 0}}},
        {"pressed and let go between two frames",
         {{S::Down, 'A'}, {S::Up, 'A'}, {S::Frame}, {S::Held, 'A', 0}, {S::Released, 'A', 1}}},
        {"not asked in its frame: forgotten",
         {{S::Down, 'A'}, {S::Frame}, {S::Up, 'A'}, {S::Frame}, {S::Frame}, {S::Released, 'A', 0}}},
        {"only the key that went up",
         {{S::Down, VK_LEFT},
          {S::Down, VK_RIGHT},
          {S::Frame},
          {S::Up, VK_LEFT},
          {S::Frame},
          {S::Released, VK_RIGHT, 0},
          {S::Released, VK_LEFT, 1}}},
        {"a hit does not take the release",
         {{S::Down, VK_ESCAPE},
          {S::Frame},
          {S::Hit, VK_ESCAPE},
          {S::Up, VK_ESCAPE},
          {S::Frame},
          {S::Released, VK_ESCAPE, 1}}},
        {"ClearKeys forgets releases",
         {{S::Down, VK_RETURN},
          {S::Up, VK_RETURN},
          {S::Frame},
          {S::Clear},
          {S::Released, VK_RETURN, 0}}},
        {"codes 0 and 255 are keys",
         {{S::Up, 0}, {S::Up, 255}, {S::Frame}, {S::Released, 0, 1}, {S::Released, 255, 1}}},
        {"above 255 is not a key", {{S::Up, 256 + 'A'}, {S::Frame}, {S::Released, 'A', 0}}},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Down and Up post step.key unchanged, so codes above 255 reach the window; only the
            // queries use the BYTE cast.
            const BYTE key = static_cast<BYTE>(step.key);
            switch (step.op) {
                case Step::Down:
                    PostWindowMessage(GetMainWindow(), WM_KEYDOWN, step.key, 1);
                    break;
                case Step::Up:
                    PostWindowMessage(GetMainWindow(), WM_KEYUP, step.key,
                                      static_cast<LPARAM>(0xC0000001u));
                    break;
                case Step::Frame:
                    ASSERT_EQ(UpdateFrame(), 1);
                    break;
                case Step::Hit:
                    KeyHit(key);
                    break;
                case Step::Clear:
                    ClearKeys();
                    break;
                case Step::Released:
                    EXPECT_EQ(KeyReleased(key), step.expected) << "step " << i;
                    break;
                case Step::Held:
                    EXPECT_EQ(KeyDown(key), step.expected) << "step " << i;
                    break;
            }
        }
        // A frame and ClearKeys between cases drop any state a case leaves behind.
        UpdateFrame();
        ClearKeys();
    }
}

TEST_F(KeyboardTest, SystemKeyReleaseIsReportedUnderItsName) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(GetMainWindow());
    event.key.keysym.scancode = SDL_SCANCODE_UP;
    event.key.keysym.sym = SDLK_UP;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    UpdateFrame();
    EXPECT_EQ(KeyReleased(VK_UP), 0);
    event.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    UpdateFrame();
    EXPECT_EQ(KeyReleased(VK_UP), 1);
    EXPECT_EQ(KeyReleased(VK_UP), 0);
}

// The public key names carry the codes the window's key messages carry for those keys.
TEST(KeyNamesTest, NamesMatchTheCodesOfTheKeyMessages) {
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int name;
    } cases[] = {
        {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, VK_RIGHT},
        {SDL_SCANCODE_UP, SDLK_UP, VK_UP},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK},
        {SDL_SCANCODE_TAB, SDLK_TAB, VK_TAB},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, VK_CONTROL},
        {SDL_SCANCODE_RALT, SDLK_RALT, VK_MENU},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, VK_PAUSE},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, VK_PRIOR},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, VK_NEXT},
        {SDL_SCANCODE_END, SDLK_END, VK_END},
        {SDL_SCANCODE_HOME, SDLK_HOME, VK_HOME},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, VK_INSERT},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, VK_SUBTRACT},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDL_SCANCODE_A, SDLK_a, 'A'},
        {SDL_SCANCODE_Z, SDLK_z, 'Z'},
        {SDL_SCANCODE_0, SDLK_0, '0'},
        {SDL_SCANCODE_9, SDLK_9, '9'},
    };
    for (const auto& c : cases) {
        // VirtualKeyFromSdl takes both the scancode and the keycode; both shift keys give
        // VK_SHIFT, and the keypad Enter gives VK_RETURN.
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode), c.name)
            << SDL_GetScancodeName(c.scancode);
    }
    const std::uint8_t functionKeys[12] = {VK_F1, VK_F2, VK_F3, VK_F4,  VK_F5,  VK_F6,
                                           VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12};
    for (int i = 0; i < 12; ++i) {
        // SDL's F1 to F12 scancodes are consecutive, so F1 + i names each one.
        const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i);
        EXPECT_EQ(VirtualKeyFromSdl(scancode, SDL_GetKeyFromScancode(scancode)), functionKeys[i])
            << "F" << i + 1;
    }
    const std::uint8_t keypad[10] = {VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
                                     VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9};
    // The keypad scancodes are listed one by one because SDL orders them 1 to 9 and then 0.
    const SDL_Scancode keypadScancodes[10] = {
        SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
        SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
        SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(VirtualKeyFromSdl(keypadScancodes[i], SDL_GetKeyFromScancode(keypadScancodes[i])),
                  keypad[i])
            << "keypad " << i;
    }
    // The standard numbers, as written in programs that predate the names.
    EXPECT_EQ(VK_LEFT, 37);
    EXPECT_EQ(VK_UP, 38);
    EXPECT_EQ(VK_RIGHT, 39);
    EXPECT_EQ(VK_DOWN, 40);
    EXPECT_EQ(VK_ESCAPE, 27);
    EXPECT_EQ(VK_RETURN, 13);
    EXPECT_EQ(VK_SPACE, 32);
    EXPECT_EQ(VK_F1, 112);
}

// One layout case: the modifiers held, the key code pressed and the character expected from
// TypedChar.
struct TypedCase {
    bool shift;
    bool alt;
    BYTE code;
    int expected;
};

// Lets googletest print a case in failure messages instead of its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << (c.shift ? "shift+" : "") << (c.alt ? "alt+" : "") << "key " << int{c.code} << " -> "
         << c.expected;
}

// Joins the keyboard fixture with googletest parameters, so each TypedCase runs in a fresh fixture
// that starts with an empty queue.
class TypedCharTable : public KeyboardTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCharTable, GivesTheLayoutCharacter) {
    const TypedCase& c = GetParam();
    // The modifiers go down in their own frame and their codes are drained from the queue, where
    // TypedChar's 0 means empty, so the key's character is the only entry left.
    if (c.shift) Press(16);
    if (c.alt) Press(18);
    UpdateFrame();
    while (TypedChar() != 0) {
    }
    Press(c.code);
    UpdateFrame();
    EXPECT_EQ(TypedChar(), c.expected);
}

// "ShiftAlt_Key187_Gives125": the modifiers held, the key code and the character expected.
std::string CaseName(const ::testing::TestParamInfo<TypedCase>& info) {
    // googletest allows only letters, digits and underscores in test names, so the modifiers are
    // spelt out; each case needs a distinct name.
    const TypedCase& c = info.param;
    std::string name = c.shift ? "Shift" : "";
    if (c.alt) name += "Alt";
    if (name.empty()) name = "Plain";
    return name + "_Key" + std::to_string(c.code) + "_Gives" + std::to_string(c.expected);
}

// The table fixes the character each key code gives under each mix of shift and alt, and a key
// missing from a column falls back as the comments inside the table say.
INSTANTIATE_TEST_SUITE_P(Layout, TypedCharTable,
                         ::testing::Values(
                             // Plain column, letters, digits and the keypad.
                             TypedCase{false, false, 65, 97}, TypedCase{false, false, 90, 122},
                             TypedCase{false, false, 48, 48}, TypedCase{false, false, 57, 57},
                             TypedCase{false, false, 96, 48}, TypedCase{false, false, 105, 57},
                             TypedCase{false, false, 106, 42}, TypedCase{false, false, 107, 43},
                             TypedCase{false, false, 109, 45}, TypedCase{false, false, 110, 46},
                             TypedCase{false, false, 111, 47}, TypedCase{false, false, 186, 232},
                             TypedCase{false, false, 187, 43}, TypedCase{false, false, 188, 44},
                             TypedCase{false, false, 189, 45}, TypedCase{false, false, 190, 46},
                             TypedCase{false, false, 191, 249}, TypedCase{false, false, 192, 242},
                             TypedCase{false, false, 219, 39}, TypedCase{false, false, 220, 92},
                             TypedCase{false, false, 221, 236}, TypedCase{false, false, 222, 224},
                             TypedCase{false, false, 226, 60}, TypedCase{false, false, 32, 32},
                             // Codes without a character come back unchanged.
                             TypedCase{false, false, 13, 13}, TypedCase{false, false, 8, 8},
                             TypedCase{false, false, 37, 37}, TypedCase{false, false, 40, 40},
                             // Shift column.
                             TypedCase{true, false, 65, 65}, TypedCase{true, false, 90, 90},
                             TypedCase{true, false, 48, 61}, TypedCase{true, false, 49, 33},
                             TypedCase{true, false, 50, 34}, TypedCase{true, false, 52, 36},
                             TypedCase{true, false, 53, 37}, TypedCase{true, false, 54, 38},
                             TypedCase{true, false, 55, 47}, TypedCase{true, false, 56, 40},
                             TypedCase{true, false, 57, 41}, TypedCase{true, false, 186, 232},
                             TypedCase{true, false, 187, 42}, TypedCase{true, false, 188, 59},
                             TypedCase{true, false, 189, 95}, TypedCase{true, false, 190, 58},
                             TypedCase{true, false, 191, 167}, TypedCase{true, false, 192, 231},
                             TypedCase{true, false, 219, 63}, TypedCase{true, false, 220, 124},
                             TypedCase{true, false, 221, 94}, TypedCase{true, false, 222, 176},
                             TypedCase{true, false, 226, 62},
                             // Shift has no keypad entries: the plain column answers.
                             TypedCase{true, false, 97, 49}, TypedCase{true, false, 106, 42},
                             TypedCase{true, false, 32, 32},
                             // Alt column, and the plain column for codes it lacks.
                             TypedCase{false, true, 186, 91}, TypedCase{false, true, 187, 93},
                             TypedCase{false, true, 192, 64}, TypedCase{false, true, 222, 35},
                             TypedCase{false, true, 65, 97}, TypedCase{false, true, 188, 44},
                             // Shift and alt together.
                             TypedCase{true, true, 186, 123}, TypedCase{true, true, 187, 125},
                             TypedCase{true, true, 192, 231}, TypedCase{true, true, 65, 65}),
                         CaseName);

}  // namespace
}  // namespace vemtrax
