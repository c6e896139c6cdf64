// The DirectInput-style devices: controller types, unplugging, and the mouse's foreground rule.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_devices/input_devices.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

// Window procedure that answers every message with 0; the mouse test needs a window but no
// behaviour from it.
LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

std::vector<DIDEVICEINSTANCEA> enumerated;
// Copies each enumerated instance into enumerated and returns DIENUM_CONTINUE so the enumeration
// goes through every device; SetUp clears the list before each test.
BOOL Collect(const DIDEVICEINSTANCEA* instance, void*) {
    enumerated.push_back(*instance);
    return DIENUM_CONTINUE;
}

class InputDeviceTest : public ::testing::Test {
  protected:
    // The SDL joystick subsystem has to be up before Attach can add virtual joysticks for the
    // DirectInput object to enumerate.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        void* object = nullptr;
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8A, &object, nullptr),
                  DI_OK);
        input_ = static_cast<IDirectInput8A*>(object);
        enumerated.clear();
    }

    // Detaching index 0 until none remain empties the list, since the remaining joysticks move
    // down after each removal.
    void TearDown() override {
        input_->Release();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Adds an SDL virtual joystick with 2 axes, 4 buttons and no hats; its type decides the
    // reported device type and its name the instance name.
    static void Attach(SDL_JoystickType type, const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = name;
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
    }

    IDirectInput8A* input_ = nullptr;
};

// The low byte of dwDevType is the DirectInput 8 type: 0x15 gamepad, 0x16 driving, 0x17 flight,
// 0x14 joystick, 0x1C supplemental. Devices must come back in the order they were attached.
TEST_F(InputDeviceTest, ControllerTypesMapToDeviceTypes) {
    const struct {
        SDL_JoystickType type;
        const char* name;
        DWORD devType;
    } cases[] = {
        {SDL_JOYSTICK_TYPE_GAMECONTROLLER, "pad", 0x15},
        {SDL_JOYSTICK_TYPE_WHEEL, "wheel", 0x16},
        {SDL_JOYSTICK_TYPE_FLIGHT_STICK, "flight", 0x17},
        {SDL_JOYSTICK_TYPE_ARCADE_STICK, "arcade", 0x14},
        {SDL_JOYSTICK_TYPE_GUITAR, "guitar", 0x1C},
    };
    for (const auto& c : cases) Attach(c.type, c.name);
    ASSERT_EQ(input_->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, nullptr, DIEDFL_ATTACHEDONLY),
              DI_OK);
    ASSERT_EQ(enumerated.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(enumerated[i].tszInstanceName, cases[i].name);
        EXPECT_EQ(enumerated[i].dwDevType & 0xFF, cases[i].devType) << cases[i].name;
        // 580 is sizeof DIDEVICEINSTANCEA: 4 for the size, three GUIDs of 16, 4 for the type, two
        // names of 260, and two 2-byte usage fields.
        EXPECT_EQ(enumerated[i].dwSize, 580u);
    }
}

TEST_F(InputDeviceTest, AnUnpluggedControllerLosesItsInputAndCannotBeAcquired) {
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "pad");
    input_->EnumDevices(DI8DEVCLASS_GAMECTRL, Collect, nullptr, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(enumerated.size(), 1u);
    IDirectInputDevice8A* device = nullptr;
    ASSERT_EQ(input_->CreateDevice(enumerated[0].guidInstance, &device, nullptr), DI_OK);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_NE(caps.dwFlags & DIDC_ATTACHED, 0u);
    EXPECT_EQ(caps.dwButtons, 4u);
    DIJOYSTATE2 state{};
    // Reading state is refused until a data format is set and the device acquired.
    EXPECT_EQ(device->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    // A second Acquire on an acquired device does nothing.
    EXPECT_EQ(device->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(device->GetDeviceState(sizeof state, &state), DI_OK);
    // 0xFFFFFFFF is the centred value for a POV hat, and with no hats the slot stays there.
    EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);
    // The size must match the data format set, sizeof DIJOYSTATE2, so 20 is refused.
    EXPECT_EQ(device->GetDeviceState(20, &state), DIERR_INVALIDPARAM);

    SDL_JoystickDetachVirtual(0);
    // SDL_JoystickUpdate processes the removal so the device can see it is gone.
    SDL_JoystickUpdate();
    // The first read after unplugging reports the loss and drops the acquisition; after that
    // Acquire reports unplugged and reads say not acquired.
    EXPECT_EQ(device->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(device->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
    caps.dwSize = sizeof caps;
    device->GetCapabilities(&caps);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);
    device->Release();
    // Once released, the unplugged device's instance GUID is no longer accepted.
    EXPECT_EQ(input_->CreateDevice(enumerated[0].guidInstance, &device, nullptr),
              DIERR_DEVICENOTREG);
}

TEST_F(InputDeviceTest, ForegroundMouseWorksOnlyWhileItsWindowIsInFront) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.lpfnWndProc = QuietProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MouseTest";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "MouseTest", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);

    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(input_->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    // The mouse takes only a mouse data format, and foreground together with background is
    // refused.
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIJoystick2), DIERR_INVALIDPARAM);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE), DI_OK);
    // The window exists but is not shown, so it is not in front and a foreground mouse cannot be
    // acquired.
    EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);  // still hidden

    ShowWindow(window, SW_SHOWNORMAL);
    ASSERT_EQ(GetForegroundWindow(), window);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    DIMOUSESTATE2 state{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);

    ShowWindow(window, SW_HIDE);
    // Hiding the window takes it out of the foreground: the next read reports lost input and
    // releases the device, so the read after it says not acquired.
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);

    mouse->Release();
    DestroyWindow(window);
    UnregisterClassA("MouseTest", GetModuleHandleA(nullptr));
    MSG msg;
    // Empties the thread's message queue of whatever the window calls left in it.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(DirectInputCreateTest, RefusesWhatItCannotServe) {
    // Starts non-null so the test can see the output set to null on failure.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr),
        DIERR_INVALIDPARAM);
    EXPECT_EQ(object, nullptr);
    // Version 0x0700 is refused, again with the output set to null.
    EXPECT_NE(
        DirectInput8Create(GetModuleHandleA(nullptr), 0x0700, IID_IDirectInput8A, &object, nullptr),
        DI_OK);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace vemtrax
