// The utility library's render-to-surface object: opens and closes a scene whose drawing goes
// into a given surface, with a depth buffer of its own, and puts the device's target back after.
#pragma once

#include "platform/gpu/gpu.h"

namespace vemtrax {

struct D3DXRTS_DESC {
    UINT Width;
    UINT Height;
    D3DFORMAT Format;
    BOOL DepthStencil;
    D3DFORMAT DepthStencilFormat;
};

class ID3DXRenderToSurface : public IUnknown {
  public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetDesc(D3DXRTS_DESC* desc) = 0;
    // Makes the surface (of the object's size and format) render target 0, with the object's
    // depth buffer and the viewport (null: the whole surface), and begins a device scene. The
    // device's target, depth buffer and viewport are remembered. Fails while a scene is open.
    virtual HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) = 0;
    // Ends the device scene and restores what BeginScene remembered. A mip filter other than 0
    // and D3DX_FILTER_NONE refills the lower levels of the surface's texture from level 0.
    virtual HRESULT EndScene(DWORD mipFilter) = 0;
    // The depth buffer lives in the default pool: released before a device reset and made again
    // after it. A scene still open is ended first.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

// depthStencil false makes an object without a depth buffer (the device's stays unbound during
// its scenes).
HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil, D3DFORMAT depthStencilFormat,
                                  ID3DXRenderToSurface** out);

}  // namespace vemtrax
