/*
 * Opens DirectInput, the system mouse and the attached game controllers, and reads their state
 * into the shared input record each frame. OpenInputDevices fills the joystick records through
 * JoystickEnumCallback and sizes the slot and state vectors to the count found. A controller that
 * cannot be created, or is not attached, keeps a null slot, and every later pass skips null slots.
 */
#include "engine/input/input_devices.h"

#include <cstring>

#include "engine/graphics/device_internal.h"
#include "engine/shell/app.h"
#include "engine/shell/window.h"
#include "platform/com_ptr.h"

namespace vemtrax {

InputState InputModule;

BYTE (&KeyDownTable)[256] = InputModule.KeyDownTable;
DWORD (&KeyQueue)[256] = InputModule.KeyQueue;
DWORD& KeyQueueWrite = InputModule.KeyQueueWrite;
DWORD& KeyQueueRead = InputModule.KeyQueueRead;
BYTE (&KeyUpPending)[256] = InputModule.KeyUpPending;
BYTE (&KeyReleasedTable)[256] = InputModule.KeyReleasedTable;
IDirectInputDevice8A*& MouseDevice = InputModule.MouseDevice;
DIMOUSESTATE2& MouseState = InputModule.MouseState;
int& MouseX = InputModule.MouseX;
int& MouseY = InputModule.MouseY;
int& MouseWheel = InputModule.MouseWheel;
DWORD& MouseButtonMask = InputModule.MouseButtonMask;
BYTE& MouseReleaseLatch = InputModule.MouseReleaseLatch;
IDirectInput8A*& DirectInputObject = InputModule.DirectInputObject;
DIDEVICEINSTANCEA (&JoystickRecords)[kMaxJoysticks] = InputModule.JoystickRecords;
int& JoystickCount = InputModule.JoystickCount;
std::vector<IDirectInputDevice8A*>& JoystickSlots = InputModule.JoystickSlots;
std::vector<DIJOYSTATE2>& JoystickStates = InputModule.JoystickStates;
BYTE& JoystickReleaseLatch = InputModule.JoystickReleaseLatch;

namespace {

// The mouse reads only while the window is in front, but joysticks read in the background too;
// neither device shuts out other programs.
constexpr DWORD kMouseCooperation = DISCL_FOREGROUND | DISCL_NONEXCLUSIVE;     // 6
constexpr DWORD kJoystickCooperation = DISCL_BACKGROUND | DISCL_NONEXCLUSIVE;  // 10

// Reads a device's state; a failed read re-acquires (for as long as acquisition reports the
// input lost) and reads once more, whatever the result.
void ReadDevice(IDirectInputDevice8A* device, DWORD size, void* state) {
    if (SUCCEEDED(device->GetDeviceState(size, state))) return;
    while (device->Acquire() == DIERR_INPUTLOST) {
    }
    device->GetDeviceState(size, state);
}

}  // namespace

void OpenInputDevices() {
    // A second opening starts from nothing rather than leaking the first.
    CloseInputDevices();

    void* object = nullptr;
    if (FAILED(DirectInput8Create(AppInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object,
                                  nullptr))) {
        return;
    }
    // Everything below needs this object; if creating it fails, the function returns with every
    // device null, as CloseInputDevices left them.
    DirectInputObject = static_cast<IDirectInput8A*>(object);

    if (SUCCEEDED(DirectInputObject->CreateDevice(GUID_SysMouse, &MouseDevice, nullptr))) {
        // Setup results are not checked; ReadDevice re-acquires the device when a read fails.
        MouseDevice->SetDataFormat(&c_dfDIMouse2);
        MouseDevice->SetCooperativeLevel(MainWindow, kMouseCooperation);
        MouseDevice->Acquire();
    }

    // The count is reset so the callback fills JoystickRecords from index 0.
    JoystickCount = 0;
    DirectInputObject->EnumDevices(DI8DEVCLASS_GAMECTRL, JoystickEnumCallback, nullptr,
                                   DIEDFL_ATTACHEDONLY);
    if (JoystickCount <= 0) return;
    // Slot i and state i belong to record i, so one joystick number indexes all three.
    JoystickSlots.assign(static_cast<std::size_t>(JoystickCount), nullptr);
    JoystickStates.assign(static_cast<std::size_t>(JoystickCount), DIJOYSTATE2{});
    for (int i = 0; i < JoystickCount; ++i) {
        JoystickStates[i] = DIJOYSTATE2{};
        ComPtr<IDirectInputDevice8A> device;
        if (FAILED(DirectInputObject->CreateDevice(JoystickRecords[i].guidInstance,
                                                   device.GetAddressOf(), nullptr))) {
            continue;
        }
        DIDEVCAPS caps{};
        caps.dwSize = sizeof(DIDEVCAPS);
        device->GetCapabilities(&caps);
        if ((caps.dwFlags & DIDC_ATTACHED) != 0) {
            device->SetDataFormat(&c_dfDIJoystick2);
            device->SetCooperativeLevel(MainWindow, kJoystickCooperation);
            device->Acquire();
            // Detach hands the reference to the slot, and CloseInputDevices releases it.
            JoystickSlots[i] = device.Detach();
        }
    }
}

void CloseInputDevices() {
    if (MouseDevice != nullptr) {
        MouseDevice->Unacquire();
        MouseDevice->Release();
        MouseDevice = nullptr;
    }
    for (auto& slot : JoystickSlots) {
        if (slot == nullptr) continue;
        slot->Unacquire();
        slot->Release();
        slot = nullptr;
    }
    JoystickSlots.clear();
    JoystickStates.clear();
    if (DirectInputObject != nullptr) {
        DirectInputObject->Release();
        DirectInputObject = nullptr;
    }
}

void ReadInputDevices() {
    // The releases gathered since the last frame become this frame's KeyReleased answers and
    // gathering starts again, so a release nobody asks about is gone one frame later.
    std::memcpy(KeyReleasedTable, KeyUpPending, sizeof KeyReleasedTable);
    std::memset(KeyUpPending, 0, sizeof KeyUpPending);
    // The mask is rebuilt from nothing each frame, which also ends the effect of
    // ClearMouseButtons.
    MouseButtonMask = 0;
    if (MouseDevice != nullptr) ReadDevice(MouseDevice, sizeof(DIMOUSESTATE2), &MouseState);
    // lZ is this frame's wheel movement; adding it keeps the running total that GetMouseWheel
    // returns.
    MouseWheel += MouseState.lZ;
    for (int b = 0; b < 8; ++b) {
        // Bit b follows the high bit of button b's byte: with only the right button held, the mask
        // is 2.
        if ((MouseState.rgbButtons[b] & 0x80) != 0) MouseButtonMask |= 1u << b;
    }
    for (std::size_t i = 0; i < JoystickSlots.size() && i < JoystickStates.size(); ++i) {
        IDirectInputDevice8A* device = JoystickSlots[i];
        if (device == nullptr) continue;
        // Poll comes first because some devices must be polled before their state can be read.
        device->Poll();
        ReadDevice(device, sizeof(DIJOYSTATE2), &JoystickStates[i]);
    }
}

}  // namespace vemtrax
