/*
 * Answers the joystick queries from the states that ReadInputDevices or PollJoysticks last read,
 * and supplies the enumeration callback that fills the joystick records at start-up. Every query
 * goes through StateOf, so a number without a record or with a null slot gives empty text, 0 or
 * 0.0. The release query keeps one latch that all joysticks and buttons share.
 */
#include <cstdint>
#include <cstring>

#include "engine/graphics/device_internal.h"
#include "engine/input/input_devices.h"
#include "engine/shell/frame_update.h"

namespace vemtrax {

namespace {

// The state of joystick n, or null when it is not there.
const DIJOYSTATE2* StateOf(int n) {
    // The count, the vector sizes and the slot are all tested, because a record can exist for a
    // controller that got no device.
    if (JoystickSlots.empty() || JoystickStates.empty() || n < 0 || n >= JoystickCount ||
        static_cast<std::size_t>(n) >= JoystickSlots.size() || JoystickSlots[n] == nullptr) {
        return nullptr;
    }
    return &JoystickStates[static_cast<std::size_t>(n)];
}

float AxisValue(const DIJOYSTATE2* state, LONG DIJOYSTATE2::*axis) {
    if (state == nullptr) return 0.0f;
    // A reading of 0 gives -1.0 and 65535 gives 1.0, around a centre of 32767.5.
    return static_cast<float>((static_cast<double>(state->*axis) - 32767.5) / 32767.5);
}

float AxisStep(const DIJOYSTATE2* state, LONG DIJOYSTATE2::*axis) {
    if (state == nullptr) return 0.0f;
    // Integer division truncates toward zero, so only 0 gives -1 and only 65534 or 65535 give 1; a
    // reading of 100 gives -32667 / 32767, which is 0.
    return static_cast<float>((static_cast<std::int64_t>(state->*axis) - 32767) / 32767);
}

}  // namespace

BOOL JoystickEnumCallback(const DIDEVICEINSTANCEA* instance, void* /*context*/) {
    // A 101st controller ends the enumeration: there is no record for it.
    if (instance == nullptr || JoystickCount < 0 ||
        static_cast<std::size_t>(JoystickCount) >= kMaxJoysticks) {
        return DIENUM_STOP;
    }
    std::memcpy(&JoystickRecords[JoystickCount], instance, sizeof(DIDEVICEINSTANCEA));
    ++JoystickCount;
    return DIENUM_CONTINUE;
}

DXString GetJoystickName(int n) {
    if (StateOf(n) == nullptr) return DXString();
    char name[kDeviceNameLength];
    // Copied into a local buffer whose last byte is forced to zero, so the returned name always
    // ends.
    std::memcpy(name, JoystickRecords[n].tszInstanceName, sizeof name);
    name[kDeviceNameLength - 1] = '\0';
    return DXString(name);
}

int GetJoystickKind(int n) {
    if (StateOf(n) == nullptr) return 0;
    // Only the low byte of dwDevType, the device type, is compared; the subtype bytes are ignored.
    switch (JoystickRecords[n].dwDevType & 0xFF) {
        case DI8DEVTYPE_GAMEPAD:
            return 1;
        case DI8DEVTYPE_JOYSTICK:
        case DI8DEVTYPE_DRIVING:
        case DI8DEVTYPE_FLIGHT:
            return 2;
        default:
            return 0;
    }
}

std::uint8_t JoystickButtonDown(int button, int n) {
    const DIJOYSTATE2* state = StateOf(n);
    if (state == nullptr || button < 1 || button > 128) return 0;
    return (state->rgbButtons[button - 1] & 0x80) != 0 ? 1 : 0;
}

std::uint8_t JoystickButtonReleased(int button, int n) {
    const bool held = JoystickButtonDown(button, n) == 1;
    // The first call that sees the button held arms the latch, and a later call that sees it up
    // disarms the latch and reports the release; a call for any other button or joystick in
    // between uses the same latch.
    if (held && JoystickReleaseLatch == 0) {
        JoystickReleaseLatch = 1;
        return 0;
    }
    if (!held && JoystickReleaseLatch != 0) {
        JoystickReleaseLatch = 0;
        return 1;
    }
    return 0;
}

int GetJoystickButton(int n) {
    const DIJOYSTATE2* state = StateOf(n);
    if (state == nullptr) return 0;
    // Buttons are scanned upward from 1, so the lowest held number wins.
    for (int b = 1; b <= 128; ++b) {
        if ((state->rgbButtons[b - 1] & 0x80) != 0) return b;
    }
    return 0;
}

int WaitJoystickRelease(int n) {
    if (StateOf(n) == nullptr) return 0;
    while (GetJoystickButton(n) != 0) {
        // A closed window ends the wait, so that the program can end.
        if (UpdateFrame() == 0 && LastFrameSawQuit()) break;
    }
    return 0;
}

float GetJoystickX(int n) {
    return AxisValue(StateOf(n), &DIJOYSTATE2::lX);
}
float GetJoystickY(int n) {
    return AxisValue(StateOf(n), &DIJOYSTATE2::lY);
}
float GetJoystickZ(int n) {
    return AxisValue(StateOf(n), &DIJOYSTATE2::lZ);
}
float GetJoystickXStep(int n) {
    return AxisStep(StateOf(n), &DIJOYSTATE2::lX);
}
float GetJoystickYStep(int n) {
    return AxisStep(StateOf(n), &DIJOYSTATE2::lY);
}
float GetJoystickZStep(int n) {
    return AxisStep(StateOf(n), &DIJOYSTATE2::lZ);
}

std::uint32_t GetJoystickPOV(int n) {
    const DIJOYSTATE2* state = StateOf(n);
    return state != nullptr ? state->rgdwPOV[0] : 0;
}

void PollJoysticks() {
    for (std::size_t i = 0; i < JoystickSlots.size() && i < JoystickStates.size(); ++i) {
        IDirectInputDevice8A* device = JoystickSlots[i];
        if (device == nullptr) continue;
        device->Poll();
        // Unlike ReadDevice, a failed read is only followed by re-acquiring; the state is read
        // again at the next poll or frame.
        if (FAILED(device->GetDeviceState(sizeof(DIJOYSTATE2), &JoystickStates[i]))) {
            while (device->Acquire() == DIERR_INPUTLOST) {
            }
        }
    }
}

}  // namespace vemtrax
