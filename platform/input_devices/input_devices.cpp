/*
 * Presents the mouse and SDL2 joysticks through a DirectInput 8 style interface.
 * DirectInput8Create checks its arguments and returns a DirectInput object that starts SDL's
 * joystick subsystem. Its EnumDevices lists the system mouse and each SDL joystick, giving each
 * controller an instance GUID that carries its SDL instance id, and CreateDevice turns
 * GUID_SysMouse or such a GUID back into a device. Both device kinds derive from Device, which
 * holds a reference to the DirectInput object and enforces the call order SetDataFormat,
 * optionally SetCooperativeLevel, Acquire, then GetDeviceState. The mouse adds up motion and wheel
 * from an SDL event watch between reads, while controllers read SDL's joystick state, which Poll
 * refreshes.
 */
#include "platform/input_devices/input_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/com_ptr.h"

namespace vemtrax {

// Defined here for the extern declaration in the header; CreateDevice compares a requested GUID
// against it by value to pick the mouse.
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
// DirectInput8Create accepts only this interface id; any other gives E_NOINTERFACE.
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

// Only dwDataSize exists, so a format is just the size of its state struct: 20 bytes for the
// mouse, 272 for a controller, and SetDataFormat accepts a format only when this size equals the
// device's own state size.
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIMOUSESTATE2)};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIJOYSTATE2)};

namespace {

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// One wheel notch, in the units the system reports wheel movement in.
constexpr LONG kWheelDelta = 120;

// Instance GUIDs of controllers carry SDL's instance id in Data1 and this mark in the rest.
constexpr std::uint16_t kControllerMark2 = 0x5654;  // "VT"
constexpr std::uint16_t kControllerMark3 = 0x4A53;  // "JS"
// IsControllerInstanceGuid tests Data2, Data3 and all eight of these bytes, so a GUID is accepted
// whatever its Data1 holds.
constexpr std::uint8_t kControllerMark4[8] = {'c', 'o', 'n', 't', 'r', 'o', 'l', 's'};

// Builds the instance GUID that EnumDevices reports and CreateDevice decodes. Data1 holds the SDL
// instance id, which, unlike a device index, stays the same while other controllers are plugged in
// or removed.
GUID ControllerInstanceGuid(SDL_JoystickID id) {
    GUID guid{};
    guid.Data1 = static_cast<std::uint32_t>(id);
    guid.Data2 = kControllerMark2;
    guid.Data3 = kControllerMark3;
    std::memcpy(guid.Data4, kControllerMark4, sizeof guid.Data4);
    return guid;
}

// Checks only the mark, not whether the id still exists; CreateDevice then looks the id up among
// the current joysticks.
bool IsControllerInstanceGuid(const GUID& guid) {
    return guid.Data2 == kControllerMark2 && guid.Data3 == kControllerMark3 &&
           std::memcmp(guid.Data4, kControllerMark4, sizeof guid.Data4) == 0;
}

// Device type byte and subtype (the "standard" / "limited" subtype 2) of an SDL joystick type.
DWORD DeviceTypeOf(SDL_JoystickType type) {
    // Types that no case names fall to the default branch below, which reports them as
    // supplemental.
    BYTE kind = DI8DEVTYPE_JOYSTICK;
    switch (type) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
            kind = DI8DEVTYPE_GAMEPAD;
            break;
        case SDL_JOYSTICK_TYPE_WHEEL:
            kind = DI8DEVTYPE_DRIVING;
            break;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
            kind = DI8DEVTYPE_FLIGHT;
            break;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        case SDL_JOYSTICK_TYPE_UNKNOWN:
            kind = DI8DEVTYPE_JOYSTICK;
            break;
        default:
            kind = DI8DEVTYPE_SUPPLEMENTAL;
            break;  // throttles, guitars, drums, dance pads
    }
    // The subtype goes in the second byte, so a wheel gives 0x16 | 0x200 = 0x216;
    // DescribeController later compares only the low byte.
    return static_cast<DWORD>(kind) | (2u << 8);
}

void CopyName(char* destination, const char* source) {
    // A null name becomes empty instead of reaching strncpy.
    if (source == nullptr) source = "";
    // strncpy copies at most 259 characters and zero-fills the rest. It leaves no terminator when
    // the source is that long or longer, so the last byte is forced to zero, and a 300-character
    // name is cut to 259.
    std::strncpy(destination, source, kDeviceNameLength - 1);
    destination[kDeviceNameLength - 1] = '\0';
}

// Each pair needs exactly one bit set. 0x6 (non-exclusive, foreground) passes; 0x3 sets both
// exclusivity bits and 0x2 sets neither foreground nor background, so both fail. Other bits are
// ignored.
bool ValidCooperativeFlags(DWORD flags) {
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
    const bool nonExclusive = (flags & DISCL_NONEXCLUSIVE) != 0;
    const bool foreground = (flags & DISCL_FOREGROUND) != 0;
    const bool background = (flags & DISCL_BACKGROUND) != 0;
    return exclusive != nonExclusive && foreground != background;
}

class DirectInput;

// What mouse and controller devices share: reference count, format, cooperative level and
// acquisition.
class Device : public IDirectInputDevice8A {
  public:
    // stateSize is both the only data format size the device accepts and the byte count
    // GetDeviceState demands.
    explicit Device(DirectInput* owner, DWORD stateSize);

    ULONG AddRef() override { return ++references_; }
    // Deletes the device when the count reaches zero. The virtual destructor runs the derived
    // cleanup first, then the owner reference goes.
    ULONG Release() override;

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        // The format cannot change under an acquired device; the caller must Unacquire first.
        if (acquired_) return DIERR_ACQUIRED;
        if (format == nullptr || format->dwDataSize != stateSize_) return DIERR_INVALIDPARAM;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (acquired_) return DIERR_ACQUIRED;
        if (!ValidCooperativeFlags(flags)) return DIERR_INVALIDPARAM;
        // The checks run in this order, so bad flags are reported before a bad window, and nothing
        // is stored when any check fails.
        if (!IsWindow(window)) return E_HANDLE;
        window_ = window;
        flags_ = flags;
        return DI_OK;
    }

    HRESULT Acquire() override {
        // The checks run in order, so a device without a data format fails with DIERR_INVALIDPARAM
        // even when it is unplugged or out of the front.
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        // The mouse is always present; a controller fails here once SDL reports it detached.
        if (!Present()) return DIERR_UNPLUGGED;
        if (!InFront()) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        // Runs only on a real change to acquired, never on the DI_NOEFFECT path.
        OnAcquired();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (data == nullptr || size != stateSize_) return DIERR_INVALIDPARAM;
        if (!acquired_) return DIERR_NOTACQUIRED;
        // Losing the device or the foreground drops acquisition, so the caller must Acquire again,
        // and that keeps failing until the window is in front or the controller is back.
        if (!Present() || !InFront()) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        // Reached only with a matching size and an acquired, present, in-front device; ReadState
        // writes exactly stateSize_ bytes.
        ReadState(data);
        return DI_OK;
    }

  protected:
    ~Device() override;

    virtual bool Present() const { return true; }
    virtual void OnAcquired() {}
    virtual void ReadState(void* data) = 0;

    bool Acquired() const { return acquired_; }
    // Applies the same loss rule as GetDeviceState for paths that read no state: it drops
    // acquisition and returns true when the device is gone or its window is not in front.
    bool LoseIfGone() {
        if (Present() && InFront()) return false;
        acquired_ = false;
        return true;
    }

  private:
    // In foreground mode the device works only while its window is the one in front; a device
    // without a cooperative level counts as background.
    bool InFront() const {
        // Background mode, and a device that never had SetCooperativeLevel called (flags_ zero),
        // never lose the device to focus changes.
        if ((flags_ & DISCL_FOREGROUND) == 0) return true;
        return window_ != nullptr && GetForegroundWindow() == window_;
    }

    // Members are destroyed after the derived destructor body, so a controller closes its joystick
    // before this reference can let DirectInput quit the joystick subsystem.
    ComPtr<DirectInput> owner_;  // the interface lives as long as its devices
    DWORD stateSize_;
    // Starts at one, which is the reference CreateDevice hands to its caller.
    ULONG references_ = 1;
    bool formatSet_ = false;
    bool acquired_ = false;
    HWND window_ = nullptr;
    DWORD flags_ = 0;
};

class MouseDevice final : public Device {
  public:
    explicit MouseDevice(DirectInput* owner) : Device(owner, sizeof(DIMOUSESTATE2)) {
        // Seeds the buttons from SDL's current mouse state, so a button held when the device is
        // created reads as down; without SDL video, every button starts released.
        const Uint32 buttons =
            SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetMouseState(nullptr, nullptr) : 0;
        for (int sdlButton = 1; sdlButton <= 8; ++sdlButton) {
            const int index = ButtonIndex(sdlButton);
            if (index >= 0) buttons_[index] = (buttons & SDL_BUTTON(sdlButton)) != 0;
        }
        // From here each event SDL queues reaches Watch with this device; the destructor removes
        // the watch before the device is freed.
        SDL_AddEventWatch(&MouseDevice::Watch, this);
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (caps == nullptr) return E_POINTER;
        if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = sizeof(DIDEVCAPS);
        caps->dwFlags = DIDC_ATTACHED;
        // Mouse type with subtype 2, the same value that EnumDevices and GetDeviceInfo report.
        caps->dwDevType = DI8DEVTYPE_MOUSE | (2u << 8);
        // Three axes (x, y, wheel) and eight buttons, which is the shape of DIMOUSESTATE2.
        caps->dwAxes = 3;
        caps->dwButtons = 8;
        return DI_OK;
    }

    // Unlike GetCapabilities, it does not check the caller's dwSize; it overwrites the whole
    // struct.
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (info == nullptr) return E_POINTER;
        std::memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        info->guidInstance = GUID_SysMouse;
        info->guidProduct = GUID_SysMouse;
        info->dwDevType = DI8DEVTYPE_MOUSE | (2u << 8);
        CopyName(info->tszInstanceName, "Mouse");
        CopyName(info->tszProductName, "Mouse");
        // HID usage page 1 (generic desktop), usage 2 (mouse).
        info->wUsagePage = 1;
        info->wUsage = 2;
        return DI_OK;
    }

    // The mouse is fed by events, so polling has nothing to do.
    HRESULT Poll() override { return DI_NOEFFECT; }

  protected:
    ~MouseDevice() override { SDL_DelEventWatch(&MouseDevice::Watch, this); }

    // Watch adds no motion while unacquired, but totals left over from an earlier acquisition
    // would otherwise appear in the first read.
    void OnAcquired() override { dx_ = dy_ = dz_ = 0; }

    void ReadState(void* data) override {
        // Pumping makes SDL queue pending system events, which sends them through Watch before the
        // totals are read.
        if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_PumpEvents();
        DIMOUSESTATE2 state{};
        state.lX = dx_;
        state.lY = dy_;
        state.lZ = dz_;
        // Each read returns the motion since the previous read or since Acquire, so the totals
        // reset here.
        dx_ = dy_ = dz_ = 0;
        // A pressed button reads 0x80, a released one 0.
        for (int b = 0; b < 8; ++b) state.rgbButtons[b] = buttons_[b] ? 0x80 : 0;
        std::memcpy(data, &state, sizeof state);
    }

  private:
    // Buttons in the system's order: left, right, middle, then the extra buttons.
    static int ButtonIndex(int sdlButton) {
        switch (sdlButton) {
            case SDL_BUTTON_LEFT:
                return 0;
            case SDL_BUTTON_RIGHT:
                return 1;
            case SDL_BUTTON_MIDDLE:
                return 2;
            default:
                // SDL's extra buttons 4 to 8 become indices 3 to 7; any other number, such as 9,
                // gives -1 and is ignored.
                return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
        }
    }

    // Runs for every queued event whether or not the device is acquired.
    static int SDLCALL Watch(void* userdata, SDL_Event* event) {
        auto* mouse = static_cast<MouseDevice*>(userdata);
        switch (event->type) {
            case SDL_MOUSEMOTION:
                // Touch-generated mouse events are skipped, and motion that arrives while
                // unacquired is dropped, not saved.
                if (mouse->Acquired() && event->motion.which != SDL_TOUCH_MOUSEID) {
                    mouse->dx_ += event->motion.xrel;
                    mouse->dy_ += event->motion.yrel;
                }
                break;
            case SDL_MOUSEWHEEL:
                if (mouse->Acquired() && event->wheel.which != SDL_TOUCH_MOUSEID) {
                    LONG notches = event->wheel.y;
                    // With a flipped wheel SDL reports y inverted, so the sign is turned back: y =
                    // 2 flipped gives -2 notches, which adds -240 to dz_.
                    if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                    mouse->dz_ += notches * kWheelDelta;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            // Buttons are tracked even while unacquired, and touch events are not filtered here,
            // so the state is already right when Acquire happens.
            case SDL_MOUSEBUTTONUP: {
                const int index = ButtonIndex(event->button.button);
                if (index >= 0) mouse->buttons_[index] = event->type == SDL_MOUSEBUTTONDOWN;
                break;
            }
            default:
                break;
        }
        return 1;
    }

    // Sums of SDL's relative motion and wheel units since the last read.
    LONG dx_ = 0;
    LONG dy_ = 0;
    LONG dz_ = 0;
    bool buttons_[8] = {};
};

class ControllerDevice final : public Device {
  public:
    // Takes over the opened joystick, which the destructor closes; info is kept as the answer to
    // GetDeviceInfo.
    ControllerDevice(DirectInput* owner, SDL_Joystick* joystick, const DIDEVICEINSTANCEA& info)
        : Device(owner, sizeof(DIJOYSTATE2)), joystick_(joystick), info_(info) {}

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (caps == nullptr) return E_POINTER;
        if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = sizeof(DIDEVCAPS);
        // Controllers need Poll to refresh; the attached flag reflects SDL's view at this call,
        // not at creation.
        caps->dwFlags = DIDC_POLLEDDEVICE | (Present() ? DIDC_ATTACHED : 0);
        caps->dwDevType = info_.dwDevType;
        // SDL's counts are clamped to the slots DIJOYSTATE2 has (8 axes, 128 buttons, 4 POVs), and
        // a negative error count becomes 0.
        caps->dwAxes = static_cast<DWORD>(std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8));
        caps->dwButtons = static_cast<DWORD>(std::clamp(SDL_JoystickNumButtons(joystick_), 0, 128));
        caps->dwPOVs = static_cast<DWORD>(std::clamp(SDL_JoystickNumHats(joystick_), 0, 4));
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (info == nullptr) return E_POINTER;
        *info = info_;
        return DI_OK;
    }

    HRESULT Poll() override {
        // The order matters: an unacquired device reports DIERR_NOTACQUIRED even when it is
        // unplugged, and a lost device drops acquisition just as GetDeviceState does.
        if (!Acquired()) return DIERR_NOTACQUIRED;
        if (LoseIfGone()) return DIERR_INPUTLOST;
        // Refreshes SDL's state of all open joysticks, which ReadState then reads.
        SDL_JoystickUpdate();
        return DI_OK;
    }

  protected:
    ~ControllerDevice() override { SDL_JoystickClose(joystick_); }

    bool Present() const override { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }

    void ReadState(void* data) override {
        DIJOYSTATE2 state{};
        // SDL axes run -32768..32767; the default axis range here is 0..65535.
        LONG* axes[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                         &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
        // Axes fill lX, lY, lZ, the three rotations, then the two sliders, in SDL's axis order;
        // slots past the count stay 0. For example, -32768 reads 0, 0 reads 32768 and 32767 reads
        // 65535.
        const int axisCount = std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8);
        for (int a = 0; a < axisCount; ++a) {
            *axes[a] = static_cast<LONG>(SDL_JoystickGetAxis(joystick_, a)) + 32768;
        }
        const int hatCount = std::clamp(SDL_JoystickNumHats(joystick_), 0, 4);
        // All four POVs are written, because a zero POV would mean north; hats the device lacks
        // report centred.
        for (int h = 0; h < 4; ++h) {
            state.rgdwPOV[h] =
                h < hatCount ? PovOf(SDL_JoystickGetHat(joystick_, h)) : kPovCentered;
        }
        // Buttons past the count stay 0 from the zeroed state.
        const int buttonCount = std::clamp(SDL_JoystickNumButtons(joystick_), 0, 128);
        for (int b = 0; b < buttonCount; ++b) {
            state.rgbButtons[b] = SDL_JoystickGetButton(joystick_, b) != 0 ? 0x80 : 0;
        }
        std::memcpy(data, &state, sizeof state);
    }

  private:
    // Hundredths of a degree clockwise from north; centred is all ones.
    static DWORD PovOf(Uint8 hat) {
        // SDL_HAT_RIGHTUP (45 degrees) gives 4500; any value not listed, including
        // SDL_HAT_CENTERED, reads centred.
        switch (hat) {
            case SDL_HAT_UP:
                return 0;
            case SDL_HAT_RIGHTUP:
                return 4500;
            case SDL_HAT_RIGHT:
                return 9000;
            case SDL_HAT_RIGHTDOWN:
                return 13500;
            case SDL_HAT_DOWN:
                return 18000;
            case SDL_HAT_LEFTDOWN:
                return 22500;
            case SDL_HAT_LEFT:
                return 27000;
            case SDL_HAT_LEFTUP:
                return 31500;
            default:
                return kPovCentered;
        }
    }

    SDL_Joystick* joystick_;
    DIDEVICEINSTANCEA info_;
};

class DirectInput final : public IDirectInput8A {
  public:
    DirectInput() {
        // Controllers in background mode keep reporting while another window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The hint is set before the subsystem starts. joysticks_ records whether the start
        // worked; if it did not, the object still serves the mouse, lists and creates no
        // controllers, and the destructor makes no quit call.
        joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }

    ULONG AddRef() override { return ++references_; }

    // Deleting runs the destructor, which quits the joystick subsystem; each device holds a
    // reference, so this happens only after every device is released.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device, void* outer) override {
        if (device == nullptr) return E_POINTER;
        *device = nullptr;
        // *device is already null for this and every later failure.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The mouse can be created any number of times; each one is a separate device with its own
        // event watch and totals.
        if (guid == GUID_SysMouse) {
            *device = new MouseDevice(this);
            return DI_OK;
        }
        // Only GUIDs that bear the controller mark are searched; any other GUID, or any GUID when
        // the joystick subsystem failed to start, is unknown.
        if (!joysticks_ || !IsControllerInstanceGuid(guid)) return DIERR_DEVICENOTREG;
        const auto id = static_cast<SDL_JoystickID>(guid.Data1);
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            // Indices shift as controllers come and go, so the id from the GUID is matched against
            // the current list; a controller unplugged since enumeration is no longer in it, and
            // the call ends with DIERR_DEVICENOTREG.
            if (SDL_JoystickGetDeviceInstanceID(index) != id) continue;
            DIDEVICEINSTANCEA info;
            // Described by index before opening, so the info matches what EnumDevices reported for
            // this controller.
            DescribeController(index, &info);
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (joystick == nullptr) return DIERR_DEVICENOTREG;
            *device = new ControllerDevice(this, joystick, info);
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }

    // The flags argument is ignored.
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                        DWORD /*flags*/) override {
        if (callback == nullptr) return DIERR_INVALIDPARAM;
        if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_POINTER) {
            DIDEVICEINSTANCEA mouse{};
            mouse.dwSize = sizeof mouse;
            mouse.guidInstance = GUID_SysMouse;
            mouse.guidProduct = GUID_SysMouse;
            mouse.dwDevType = DI8DEVTYPE_MOUSE | (2u << 8);
            CopyName(mouse.tszInstanceName, "Mouse");
            CopyName(mouse.tszProductName, "Mouse");
            mouse.wUsagePage = 1;
            mouse.wUsage = 2;
            // DIENUM_STOP from the mouse ends the whole enumeration, controllers included.
            if (callback(&mouse, context) == DIENUM_STOP) return DI_OK;
        }
        if ((deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_GAMECTRL) && joysticks_) {
            // Every controller SDL lists is attached: unplugged ones leave the list.
            SDL_JoystickUpdate();
            const int count = SDL_NumJoysticks();
            for (int index = 0; index < count; ++index) {
                DIDEVICEINSTANCEA info;
                DescribeController(index, &info);
                if (callback(&info, context) == DIENUM_STOP) break;
            }
        }
        return DI_OK;
    }

  private:
    // Balances the constructor's SDL_InitSubSystem call, and only when that call succeeded.
    ~DirectInput() override {
        if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Fills everything from SDL's per-index queries, so no joystick has to be open.
    static void DescribeController(int index, DIDEVICEINSTANCEA* info) {
        std::memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        info->guidInstance = ControllerInstanceGuid(SDL_JoystickGetDeviceInstanceID(index));
        const SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(index);
        static_assert(sizeof product.data == sizeof(GUID));
        // SDL's product GUID bytes are copied raw into guidProduct; the static_assert guarantees
        // the sizes match.
        std::memcpy(&info->guidProduct, product.data, sizeof(GUID));
        info->dwDevType = DeviceTypeOf(SDL_JoystickGetDeviceType(index));
        const char* name = SDL_JoystickNameForIndex(index);
        CopyName(info->tszInstanceName, name != nullptr ? name : "Game controller");
        CopyName(info->tszProductName, name != nullptr ? name : "Game controller");
        info->wUsagePage = 1;  // generic desktop
        // HID usage 5 (game pad) for gamepads and 4 (joystick) for every other type, compared on
        // the low byte because dwDevType also carries subtype 2.
        info->wUsage = (info->dwDevType & 0xFF) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
    }

    ULONG references_ = 1;
    bool joysticks_ = false;
};

Device::Device(DirectInput* owner, DWORD stateSize)
    : owner_(ComPtr<DirectInput>::Retain(owner)), stateSize_(stateSize) {}

Device::~Device() = default;

ULONG Device::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

}  // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const GUID& interfaceId, void** out,
                           void* outer) {
    // *out is cleared before the remaining checks, so every later failure leaves it null.
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (instance == nullptr) return DIERR_INVALIDPARAM;
    // Only the exact version is accepted; any other gives DIERR_OLDDIRECTINPUTVERSION.
    if (version != DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (!(interfaceId == IID_IDirectInput8A)) return E_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new DirectInput());
    return DI_OK;
}

}  // namespace vemtrax
