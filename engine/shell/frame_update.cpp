#include "engine/shell/frame_update.h"

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/input/input_devices.h"
#include "engine/shell/app.h"
#include "engine/shell/lifecycle.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

// Pumps until the queue is empty; false when the quit message was taken.
bool DrainMessages() {
    for (;;) {
        const int result = PumpMessage();
        if (result == 1) continue;
        if (result == 2) {
            ShellModule.QuitSeen = true;
            return false;
        }
        return true;
    }
}

// The device answered that it is usable (reset just now, or never lost, as a windowed device
// after a minimize): bring back what the minimize released.
int Rebuild() {
    // Render images, fonts, camera transforms: the order of the minimize release.
    if (!RunLifecycleEvent(LifecycleEvent::RebuildAfterReset)) return 0;
    RestoreSamplerStates();
    RestoreTextureStageStates();
    RestoreRenderStates();
    OpenScene();
    RestorePending = 0;
    return 1;
}

int Restore() {
    for (;;) {
        if (!DrainMessages()) return 0;
        IDirect3DDevice9* device = GetDevice();
        if (device == nullptr) {
            // Nothing was lost without a device.
            RestorePending = 0;
            return 1;
        }
        const HRESULT level = device->TestCooperativeLevel();
        if (level == D3DERR_DEVICELOST) return 0;
        if (level == D3DERR_DEVICENOTRESET) {
            D3DPRESENT_PARAMETERS* parameters = GetPresentParameters();
            if (parameters == nullptr || FAILED(device->Reset(parameters))) continue;
            return Rebuild();
        }
        // A windowed device is never lost: rebuild the released resources without a reset.
        if (level == D3D_OK) return Rebuild();
        // Any other answer: try again at the next frame rather than spin here.
        return 0;
    }
}

// The back buffer has the window's client size under kWindowFollow and the mode's size under the
// other policies; a change of either is made here, between frames, through the reset path.
int FollowWindowSize() {
    ShellModule.ResizePending = false;
    const bool follow = ShellModule.WindowResizing == kWindowFollow;
    const std::uint32_t width =
        follow ? static_cast<std::uint32_t>(ShellModule.ClientWidth) : GetModeWidth();
    const std::uint32_t height =
        follow ? static_cast<std::uint32_t>(ShellModule.ClientHeight) : GetModeHeight();
    switch (ResizeBackBuffer(width, height)) {
        case BackBufferResize::Unchanged:
            return 1;
        case BackBufferResize::Reset:
            // A rebuild that fails is tried again by the restore at the next frame.
            RestorePending = 1;
            return Rebuild();
        case BackBufferResize::Lost:
            RestorePending = 1;
            return 0;
    }
    return 1;
}

}  // namespace

int PumpMessage() {
    if (!PeekMessageA(&ShellModule.PumpedMessage, nullptr, 0, 0, PM_NOREMOVE)) return 0;
    if (GetMessageA(&ShellModule.PumpedMessage, nullptr, 0, 0) == 0) return 2;
    TranslateMessage(&ShellModule.PumpedMessage);
    DispatchMessageA(&ShellModule.PumpedMessage);
    return 1;
}

void FrameTimerProc(HWND /*window*/, UINT /*message*/, UINT_PTR /*id*/, DWORD /*time*/) {
    FramesPerSecond = FrameCounter;
    FrameCounter = 0;
}

std::uint32_t GetFPS() {
    return FramesPerSecond;
}

bool LastFrameSawQuit() {
    return ShellModule.QuitSeen;
}

int UpdateFrame() {
    ShellModule.QuitSeen = false;
    ++FrameCounter;
    if (!DrainMessages()) return 0;
    while (AppActive == 0) {
        if (!DrainMessages()) return 0;
        RestorePending = 1;
    }
    if (RestorePending == 1) return Restore();
    if (ShellModule.ResizePending && FollowWindowSize() == 0) return 0;
    ReadInputDevices();
    RunLifecycleEvent(LifecycleEvent::FrameUpdate);
    OpenScene();
    return 1;
}

}  // namespace vemtrax
