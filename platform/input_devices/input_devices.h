// The mouse and game controllers in the vocabulary of DirectInput 8, on SDL2: a DirectInput
// object that enumerates and creates devices, and devices with data formats, cooperative levels,
// acquisition and immediate state reads.
//
// The system mouse reports the movement, wheel and buttons that reach our windows (SDL events
// seen as they are queued); it reads only while acquired, and in foreground mode only while its
// window is the foreground window. Game controllers are SDL joysticks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_types.h"
#include "platform/window/window.h"

namespace vemtrax {

extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Results.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;  // S_FALSE: already acquired, nothing to poll
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// Enumeration.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Device types (low byte of dwDevType).
constexpr BYTE DI8DEVTYPE_MOUSE = 0x12;
constexpr BYTE DI8DEVTYPE_JOYSTICK = 0x14;
constexpr BYTE DI8DEVTYPE_GAMEPAD = 0x15;
constexpr BYTE DI8DEVTYPE_DRIVING = 0x16;
constexpr BYTE DI8DEVTYPE_FLIGHT = 0x17;
constexpr BYTE DI8DEVTYPE_SUPPLEMENTAL = 0x1C;

// Capability flags.
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;

constexpr std::size_t kDeviceNameLength = 260;

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[kDeviceNameLength];
    char tszProductName[kDeviceNameLength];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);
static_assert(offsetof(DIDEVICEINSTANCEA, dwDevType) == 36);
static_assert(offsetof(DIDEVICEINSTANCEA, tszInstanceName) == 40);

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);
static_assert(offsetof(DIMOUSESTATE2, lZ) == 8 && offsetof(DIMOUSESTATE2, rgbButtons) == 12);

struct DIJOYSTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX;
    LONG lVY;
    LONG lVZ;
    LONG lVRx;
    LONG lVRy;
    LONG lVRz;
    LONG rglVSlider[2];
    LONG lAX;
    LONG lAY;
    LONG lAZ;
    LONG lARx;
    LONG lARy;
    LONG lARz;
    LONG rglASlider[2];
    LONG lFX;
    LONG lFY;
    LONG lFZ;
    LONG lFRx;
    LONG lFRy;
    LONG lFRz;
    LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == 24 && offsetof(DIJOYSTATE2, rgdwPOV) == 32 &&
              offsetof(DIJOYSTATE2, rgbButtons) == 48 && offsetof(DIJOYSTATE2, lVX) == 176);

// The two data formats devices can report in; only their state size matters here.
struct DIDATAFORMAT {
    DWORD dwDataSize;
};
extern const DIDATAFORMAT c_dfDIMouse2;
extern const DIDATAFORMAT c_dfDIJoystick2;

// A point-of-view hat that is centred.
constexpr DWORD kPovCentered = 0xFFFFFFFFu;

using ULONG = std::uint32_t;

// Every object is reference counted: creation hands out one reference, Release destroys the
// object when the last one goes. A device keeps its DirectInput object alive.
class IDirectInputDevice8A {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // caps->dwSize must be sizeof(DIDEVCAPS).
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    // Refused while acquired, and for a format that is not the device's kind.
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    // Exactly one of exclusive / non-exclusive and one of foreground / background, on a window.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // DI_NOEFFECT when already acquired; DIERR_OTHERAPPHASPRIO in foreground mode while the
    // window is not in front; DIERR_UNPLUGGED for a controller that is gone.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    // size must be the data format's size. DIERR_NOTACQUIRED before Acquire; DIERR_INPUTLOST
    // (and no longer acquired) once the window left the front or the controller was unplugged.
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;

  protected:
    virtual ~IDirectInputDevice8A() = default;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* context);

class IDirectInput8A {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // GUID_SysMouse, or the instance GUID an enumeration reported.
    virtual HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device, void* outer) = 0;
    // Game controllers come in SDL's joystick order; the pointer class lists the system mouse.
    virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                                DWORD flags) = 0;

  protected:
    virtual ~IDirectInput8A() = default;
};

using LPDIRECTINPUT8A = IDirectInput8A*;
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

// Opens the joystick subsystem for as long as the object (or one of its devices) lives.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const GUID& interfaceId, void** out,
                           void* outer);

}  // namespace vemtrax
