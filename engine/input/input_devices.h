// The input state the window procedure and the frame update write, and the opening and closing
// of the mouse and the joysticks (engine-internal).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/input/input.h"
#include "platform/input_devices/input_devices.h"

namespace vemtrax {

constexpr std::size_t kMaxJoysticks = 100;

// The input module's state in one record, so that a test resets the module in one statement
// (InputModule = InputState{}); the names below are references into it.
struct InputState {
    // Keyboard tables, written by the window procedure.
    BYTE KeyDownTable[256] = {};
    DWORD KeyQueue[256] = {};
    DWORD KeyQueueWrite = 0;
    DWORD KeyQueueRead = 0;
    // Key-up messages since the last frame's reading step, and the ones that step took over for
    // KeyReleased: a release is reported in the frame it happened and not later.
    BYTE KeyUpPending[256] = {};
    BYTE KeyReleasedTable[256] = {};
    // Mouse.
    IDirectInputDevice8A* MouseDevice = nullptr;
    DIMOUSESTATE2 MouseState = {};
    int MouseX = 0;
    int MouseY = 0;
    int MouseWheel = 0;
    DWORD MouseButtonMask = 0;
    BYTE MouseReleaseLatch = 0;
    // Joysticks.
    IDirectInput8A* DirectInputObject = nullptr;
    DIDEVICEINSTANCEA JoystickRecords[kMaxJoysticks] = {};
    int JoystickCount = 0;
    std::vector<IDirectInputDevice8A*> JoystickSlots;
    std::vector<DIJOYSTATE2> JoystickStates;
    BYTE JoystickReleaseLatch = 0;
};
extern InputState InputModule;

extern BYTE (&KeyDownTable)[256];
extern DWORD (&KeyQueue)[256];
extern DWORD& KeyQueueWrite;
extern DWORD& KeyQueueRead;
extern BYTE (&KeyUpPending)[256];
extern BYTE (&KeyReleasedTable)[256];
extern IDirectInputDevice8A*& MouseDevice;
extern DIMOUSESTATE2& MouseState;
extern int& MouseX;
extern int& MouseY;
extern int& MouseWheel;
extern DWORD& MouseButtonMask;
extern BYTE& MouseReleaseLatch;
extern IDirectInput8A*& DirectInputObject;
extern DIDEVICEINSTANCEA (&JoystickRecords)[kMaxJoysticks];
extern int& JoystickCount;
extern std::vector<IDirectInputDevice8A*>& JoystickSlots;
extern std::vector<DIJOYSTATE2>& JoystickStates;
extern BYTE& JoystickReleaseLatch;

// Copies the record into the next free record. Enumeration stops once all 100 are taken.
BOOL JoystickEnumCallback(const DIDEVICEINSTANCEA* instance, void* context);

// DirectInput, the system mouse and every attached controller (device start-up).
void OpenInputDevices();
// Releases them all (device shutdown).
void CloseInputDevices();
// The frame update's reading step: the keys let go since the last step, mouse buttons, movement
// and wheel, then every joystick.
void ReadInputDevices();

}  // namespace vemtrax
