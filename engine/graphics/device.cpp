#include "engine/graphics/device.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target.h"
#include "engine/graphics/text.h"
#include "engine/input/input.h"
#include "engine/input/input_devices.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "engine/shell/lifecycle.h"
#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "platform/com_ptr.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_log.h"

namespace vemtrax {

namespace {

// Full-screen back-buffer formats and the formats the mode list is built from, in probe order.
constexpr std::array<D3DFORMAT, 5> kDisplayFormats = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
constexpr std::array<D3DFORMAT, 3> kTextureFormats = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4,
                                                      D3DFMT_A1R5G5B5};

struct DeviceState {
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3DDevice9> device;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 16;
    bool windowed = false;
    // Both formats outlive the device: a probe that finds nothing keeps the previous value.
    D3DFORMAT fullScreenFormat = D3DFMT_UNKNOWN;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    D3DPRESENT_PARAMETERS presentParameters{};
    D3DVIEWPORT9 viewport{};
    std::uint32_t initialTextureMemory = 0;
    DXString videoCardName;
    std::vector<DisplayMode> modes;
};

DeviceState& State() {
    // Never destroyed: a device still open at exit is not released after its window and GL
    // context are gone.
    static DeviceState* state = new DeviceState;
    return *state;
}

void BuildModeList(IDirect3D9* d3d) {
    std::vector<DisplayMode>& modes = State().modes;
    modes.clear();
    std::size_t total = 0;
    for (D3DFORMAT format : kDisplayFormats)
        total += d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
    modes.reserve(total);
    for (D3DFORMAT format : kDisplayFormats) {
        const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE read{};
            // A mode that can't be read has nothing to store.
            if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &read))) continue;
            const int bits = FormatBitsPerPixel(read.Format);
            bool merged = false;
            for (DisplayMode& entry : modes) {
                if (entry.width == read.Width && entry.height == read.Height &&
                    FormatBitsPerPixel(entry.format) == bits) {
                    if (read.RefreshRate > entry.refreshRate) entry.refreshRate = read.RefreshRate;
                    merged = true;
                    break;
                }
            }
            if (!merged) modes.push_back({read.Width, read.Height, read.RefreshRate, read.Format});
        }
    }
}

// Why InitDevice failed, for the fatal error: the line the GPU module logged during the attempt
// (with the platform's or GL's reason), else what was asked for.
DXString DeviceFailureReason(const std::string& gpuLineBefore, std::uint32_t width,
                             std::uint32_t height, bool windowed) {
    const std::string line = gpu::LastGpuLogLine();
    if (line != gpuLineBefore) return line.c_str();
    return ("the GPU module made no device for a " + std::to_string(width) + "x" +
            std::to_string(height) + (windowed ? " windowed" : " full-screen") +
            " back buffer and gave no reason")
        .c_str();
}

// What ResetScene3D ends with: the scene-reset steps run first (the 3D layer's own reset).
void ResetSceneStates() {
    RunLifecycleEvent(LifecycleEvent::SceneReset);
    ResetSamplerStates();
    ResetTextureStageStates();
    ResetRenderStates();
}

}  // namespace

int FormatBitsPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return 16;
        default:
            return 0;
    }
}

std::uint8_t SetGraphicMode(std::uint32_t width, std::uint32_t height, int depth, int mode,
                            std::uint8_t allowMinMax) {
    if (mode != 1 && mode != 2) {
        const std::string reason =
            "mode " + std::to_string(mode) + " is neither 1, full screen, nor 2, windowed";
        RuntimeError("Could not set graphic mode", reason.c_str());
    }
    const bool windowed = mode != 1;
    CreateDXWindow(static_cast<int>(width), static_cast<int>(height), mode, allowMinMax);
    const std::string gpuLineBefore = gpu::LastGpuLogLine();
    const HRESULT result = InitDevice(GetMainWindow(), width, height, depth, windowed);
    if (SUCCEEDED(result)) {
        Setup2DView();
        return 1;
    }
    DXString message(
        "Could not set graphic mode. This app requires a video card capable to enter ");
    message.Append(UnsignedToString(width));
    message.Append("x");
    message.Append(UnsignedToString(height));
    message.Append(" ");
    message.Append(IntToString(depth));
    message.Append(" mode. Make also sure you have DirectX9.0 correctly installed.");
    RuntimeError(message, DeviceFailureReason(gpuLineBefore, width, height, windowed));
}

std::int32_t InitDevice(SDL_Window* window, std::uint32_t width, std::uint32_t height, int depth,
                        bool windowed) {
    ShutdownDevice();
    DeviceState& s = State();
    if (depth != 16 && depth != 32) depth = 16;
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.windowed = windowed;

    s.d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (s.d3d == nullptr) return E_FAIL;

    D3DDISPLAYMODE desktop{};
    s.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);

    // None accepted: the previous value stays and is not reported here; a full-screen device
    // then fails to be created and SetGraphicMode reports that.
    for (D3DFORMAT format : kDisplayFormats) {
        if (SUCCEEDED(
                s.d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, format, 0))) {
            s.fullScreenFormat = format;
            break;
        }
    }

    BuildModeList(s.d3d.Get());

    D3DADAPTER_IDENTIFIER9 identifier{};
    s.d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    // The description need not be terminated within its field.
    s.videoCardName =
        DXString(std::string(identifier.Description,
                             strnlen(identifier.Description, sizeof(identifier.Description)))
                     .c_str());

    for (D3DFORMAT format : kTextureFormats) {
        if (SUCCEEDED(s.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktop.Format,
                                               0, D3DRTYPE_TEXTURE, format))) {
            s.textureFormat = format;
            break;
        }
    }

    D3DPRESENT_PARAMETERS& pp = s.presentParameters;
    pp = D3DPRESENT_PARAMETERS{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = windowed ? desktop.Format : s.fullScreenFormat;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed ? 1 : 0;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval =
        windowed ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;

    D3DCAPS9 caps{};
    s.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    const bool hardwareVertices = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 &&
                                  (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS) != 0;
    const DWORD behaviour = hardwareVertices ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                             : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    ComPtr<IDirect3DDevice9> created;
    if (FAILED(s.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour, &pp,
                                   created.GetAddressOf())) ||
        created == nullptr)
        return E_FAIL;
    s.device = std::move(created);
    IDirect3DDevice9* device = s.device.Get();

    s.initialTextureMemory = device->GetAvailableTextureMem();
    device->GetViewport(&s.viewport);

    // A new device starts in its creation state while the caches may still hold what the last
    // device was given; send the caches so that device and caches agree again.
    RestoreSamplerStates();
    RestoreTextureStageStates();
    RestoreRenderStates();

    // The engine's tables, in their order: fonts (default font 1), memory blocks, files, images,
    // state machines, and the sound manager when sound is part of the program.
    SetFileLimitLog(&DebugLog);  // a text cut by the numbered-file readers goes to the log
    RunLifecycleEvent(LifecycleEvent::DeviceCreated);

    SetRenderImage(SCREEN_IMAGE);
    SetMousePosition(static_cast<int>(GetScreenWidth() / 2),
                     static_cast<int>(GetScreenHeight() / 2));
    OpenInputDevices();
    ResetTimer();
    UpdateFrame();
    return S_OK;
}

void ShutdownDevice() {
    DeviceState& s = State();
    if (s.device != nullptr) ResetSceneStates();

    // Animations, the display-mode list, then the tables in their order (3D objects, fonts,
    // memory blocks, files, images, state machines, sounds).
    RunLifecycleEvent(LifecycleEvent::DeviceShutdown);

    CloseInputDevices();

    s.device.Reset();
    s.d3d.Reset();
    // A scene of the released device can't be closed any more; the next device starts without.
    SetSceneOpen(false);

    CloseDebugLog();
}

BackBufferResize ResizeBackBuffer(std::uint32_t width, std::uint32_t height) {
    DeviceState& s = State();
    IDirect3DDevice9* device = s.device.Get();
    D3DPRESENT_PARAMETERS& pp = s.presentParameters;
    if (device == nullptr || !s.windowed || width == 0 || height == 0 ||
        (pp.BackBufferWidth == width && pp.BackBufferHeight == height))
        return BackBufferResize::Unchanged;

    // A reset closes the device's scene and forgets the transforms: a 2D-only game has no camera
    // to bring them back.
    if (IsSceneOpen()) device->EndScene();
    SetSceneOpen(false);
    constexpr D3DTRANSFORMSTATETYPE kKept[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    D3DMATRIX kept[3]{};
    for (int i = 0; i < 3; ++i) device->GetTransform(kKept[i], &kept[i]);
    RunLifecycleEvent(LifecycleEvent::ReleaseForReset);

    D3DPRESENT_PARAMETERS wanted = pp;
    wanted.BackBufferWidth = width;
    wanted.BackBufferHeight = height;
    HRESULT result = device->Reset(&wanted);
    if (SUCCEEDED(result)) {
        pp = wanted;
    } else {
        DebugLog(("The screen stays " + std::to_string(pp.BackBufferWidth) + "x" +
                  std::to_string(pp.BackBufferHeight) + ": the device refused a " +
                  std::to_string(width) + "x" + std::to_string(height) + " back buffer")
                     .c_str());
        D3DPRESENT_PARAMETERS previous = pp;
        result = device->Reset(&previous);
    }
    if (FAILED(result)) return BackBufferResize::Lost;
    for (int i = 0; i < 3; ++i) device->SetTransform(kKept[i], &kept[i]);
    device->GetViewport(&s.viewport);
    return BackBufferResize::Reset;
}

std::uint32_t GetModeWidth() {
    return State().width;
}
std::uint32_t GetModeHeight() {
    return State().height;
}

void FreeDisplayModeList() {
    State().modes.clear();
    State().modes.shrink_to_fit();
}

std::uint32_t GetScreenWidth() {
    return State().viewport.Width;
}
std::uint32_t GetScreenHeight() {
    return State().viewport.Height;
}
int GetColorDepth() {
    return State().depth;
}

std::uint32_t GetDisplayModeCount() {
    return static_cast<std::uint32_t>(State().modes.size());
}

std::uint32_t GetDisplayModeWidth(std::uint32_t index) {
    return index < GetDisplayModeCount() ? State().modes[index].width : 0;
}

std::uint32_t GetDisplayModeHeight(std::uint32_t index) {
    return index < GetDisplayModeCount() ? State().modes[index].height : 0;
}

std::uint32_t GetDisplayModeRefreshRate(std::uint32_t index) {
    return index < GetDisplayModeCount() ? State().modes[index].refreshRate : 0;
}

std::uint8_t IsDisplayModeSupported(std::uint32_t width, std::uint32_t height, int depth) {
    if (depth != 16 && depth != 32) return 0;
    for (const DisplayMode& mode : State().modes) {
        if (mode.width != width || mode.height != height) continue;
        const bool match = depth == 32
                               ? (mode.format == D3DFMT_A8R8G8B8 || mode.format == D3DFMT_X8R8G8B8)
                               : (mode.format == D3DFMT_X1R5G5B5 ||
                                  mode.format == D3DFMT_A1R5G5B5 || mode.format == D3DFMT_R5G6B5);
        if (match) return 1;
    }
    return 0;
}

DXString GetVideoCardName() {
    return State().videoCardName;
}

std::uint32_t GetInitialTextureMemory() {
    return State().initialTextureMemory;
}

std::uint32_t GetAvailableTextureMemory() {
    IDirect3DDevice9* device = State().device.Get();
    return device != nullptr ? device->GetAvailableTextureMem() : 0;
}

std::uint32_t GetScanLine() {
    IDirect3DDevice9* device = State().device.Get();
    if (device == nullptr) return 0;
    D3DRASTER_STATUS status{};
    device->GetRasterStatus(0, &status);
    return status.ScanLine;
}

void WaitVerticalBlank(std::uint32_t count) {
    IDirect3DDevice9* device = State().device.Get();
    if (device == nullptr) return;
    D3DRASTER_STATUS status{};
    // A status that can't be read would never change: stop waiting rather than spin forever.
    if (FAILED(device->GetRasterStatus(0, &status))) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        while (!status.InVBlank)
            if (FAILED(device->GetRasterStatus(0, &status))) return;
        while (status.InVBlank)
            if (FAILED(device->GetRasterStatus(0, &status))) return;
    }
}

IDirect3D9* GetDirect3D() {
    return State().d3d.Get();
}
IDirect3DDevice9* GetDevice() {
    return State().device.Get();
}
const char* DeviceFault() {
    return State().device != nullptr ? nullptr : check::kBeforeDevice;
}
D3DPRESENT_PARAMETERS* GetPresentParameters() {
    return &State().presentParameters;
}
bool IsWindowedMode() {
    return State().windowed;
}
D3DFORMAT GetTextureFormat() {
    return State().textureFormat;
}
D3DFORMAT GetFullScreenFormat() {
    return State().fullScreenFormat;
}
D3DVIEWPORT9* GetViewportRecord() {
    return &State().viewport;
}

}  // namespace vemtrax
