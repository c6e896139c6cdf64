// The Direct3D object: adapter queries answered from SDL and the capability table, and device
// creation.
#include <SDL.h>

#include <cstring>

#include "platform/gpu/gpu_internal.h"

namespace vemtrax {

// Any SDK version is accepted: there is only one implementation behind it.
IDirect3D9* Direct3DCreate9(UINT) {
    // Each Direct3D object initialises the video subsystem once and quits it once in its
    // destructor, so the calls stay paired. If initialisation fails, the caller gets null.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new gpu::Direct3D();
}

namespace gpu {

namespace {

// A back-buffer format fits a display format when only the alpha bit of the pixel differs.
bool Compatible(D3DFORMAT display, D3DFORMAT backBuffer) {
    // For example, an X8R8G8B8 display accepts either an X8R8G8B8 or an A8R8G8B8 back buffer, but
    // an A8R8G8B8 display accepts only A8R8G8B8.
    if (display == backBuffer) return true;
    return (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
           (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}

}  // namespace

Direct3D::Direct3D() = default;

Direct3D::~Direct3D() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ULONG Direct3D::Release() {
    // The count after the decrement is returned, and the object deletes itself when it reaches
    // zero.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // Only adapter 0 exists, so any other adapter reports no modes.
    if (adapter != 0) return 0;
    return static_cast<UINT>(ModesFor(format).size());
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    const auto modes = ModesFor(format);
    // mode indexes the list that ModesFor gives for this format, so it must be below that list's
    // size.
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = DesktopMode();
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!IsFormatSupported(FormatUse::Display, adapterFormat)) return D3DERR_NOTAVAILABLE;
    // In windowed mode the adapter format must equal the current desktop format.
    if (windowed && adapterFormat != DesktopMode().Format) return D3DERR_NOTAVAILABLE;
    // An unknown back-buffer format is accepted only when windowed and is an invalid call in full
    // screen. The compatibility checks below never see it.
    if (backBufferFormat == D3DFMT_UNKNOWN) return windowed ? D3D_OK : D3DERR_INVALIDCALL;
    if (!Compatible(adapterFormat, backBufferFormat) ||
        !IsFormatSupported(FormatUse::RenderTarget, backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!IsFormatSupported(FormatUse::Display, adapterFormat)) return D3DERR_NOTAVAILABLE;
    bool ok;
    // Depth-stencil usage is tested first, whatever the resource type.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        ok = IsFormatSupported(FormatUse::DepthStencil, checkFormat);
    } else if (resourceType == D3DRTYPE_VERTEXBUFFER) {
        ok = checkFormat == D3DFMT_VERTEXDATA;
    } else if (resourceType == D3DRTYPE_INDEXBUFFER) {
        ok = checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32;
    } else if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE) {
        ok = IsFormatSupported(FormatUse::Texture, checkFormat);
        // A render-target texture or surface must pass both the texture and the render-target
        // format checks.
        if (usage & D3DUSAGE_RENDERTARGET)
            ok = ok && IsFormatSupported(FormatUse::RenderTarget, checkFormat);
    } else {
        ok = false;  // no volume or cube textures
    }
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    // The struct is zeroed and each copy stops one byte short, so every string stays terminated
    // even when truncated.
    std::memset(identifier, 0, sizeof *identifier);
    const std::string description = AdapterDescription();
    std::strncpy(identifier->Description, description.c_str(), sizeof identifier->Description - 1);
    std::strncpy(identifier->Driver, "OpenGL 3.3 core", sizeof identifier->Driver - 1);
    std::strncpy(identifier->DeviceName, "DISPLAY1", sizeof identifier->DeviceName - 1);
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // GL 3.3 guarantees 1024; every current driver offers at least 8192, Mesa 16384.
    GLint maxSize = 8192;
    // The GL limit is queried only when a context is current; without one, the 8192 default is
    // reported.
    if (SDL_GL_GetCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    FillCaps(caps, maxSize);
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // The device window given in the present parameters takes precedence over the focus window.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window) return D3DERR_INVALIDCALL;
    auto* created = new Device(this, window, behaviorFlags);
    const HRESULT hr = created->Initialize(*params);
    // On failure the half-built device is released and the error from Initialize is returned
    // unchanged.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *device = WrapDevice(created);
    return D3D_OK;
}

}  // namespace gpu

}  // namespace vemtrax
