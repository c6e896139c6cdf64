// The render-to-surface object, written against the device interface only, so that it also works
// through a device wrapper (the recording device of the tests).
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_render_to_surface.h"
#include "platform/gpu/gpu_internal.h"

namespace vemtrax {

namespace {

// Reference counted from 1 and holding its own device reference. BeginScene saves the device's
// target, depth buffer and viewport and switches to the given surface; EndScene or a failed
// BeginScene puts them back.
class RenderToSurface final : public ID3DXRenderToSurface {
  public:
    RenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc)
        : device_(ComPtr<IDirect3DDevice9>::Retain(device)), desc_(desc) {}
    ~RenderToSurface() override {
        // Ending the scene here gives the device its own target back before the object goes; no
        // mip filtering is done.
        if (inScene_) EndScene(0);
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        // refs_ starts at 1, so the creator's single Release deletes the object.
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        // The caller receives its own reference and must Release it.
        device_->AddRef();
        *device = device_.Get();
        return D3D_OK;
    }

    HRESULT GetDesc(D3DXRTS_DESC* desc) override {
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }

    HRESULT MakeDepth() {
        // Does nothing when no depth buffer was asked for or one already exists, so OnResetDevice
        // is harmless after a reset that kept it.
        if (!desc_.DepthStencil || depth_ != nullptr) return D3D_OK;
        return device_->CreateDepthStencilSurface(desc_.Width, desc_.Height,
                                                  desc_.DepthStencilFormat, D3DMULTISAMPLE_NONE, 0,
                                                  1, depth_.GetAddressOf(), nullptr);
    }

    HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) override {
        if (inScene_ || surface == nullptr) return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC sd{};
        // The target must match the creation width, height and format exactly.
        if (FAILED(surface->GetDesc(&sd)) || sd.Width != desc_.Width || sd.Height != desc_.Height ||
            sd.Format != desc_.Format)
            return D3DERR_INVALIDCALL;
        // A depth buffer lost with the device and not made again yet (a lost device) is missing.
        if (desc_.DepthStencil && depth_ == nullptr) return D3DERR_INVALIDCALL;
        // Saved before anything changes so that Restore can undo a partial switch; the earlier
        // saved references are dropped first.
        device_->GetRenderTarget(0, savedTarget_.ReleaseAndGetAddressOf());
        device_->GetDepthStencilSurface(savedDepth_.ReleaseAndGetAddressOf());
        device_->GetViewport(&savedViewport_);
        HRESULT hr = device_->SetRenderTarget(0, surface);
        // depth_ is null when no depth buffer was asked for, which leaves the target with no depth
        // buffer.
        if (SUCCEEDED(hr)) hr = device_->SetDepthStencilSurface(depth_.Get());
        if (SUCCEEDED(hr) && viewport != nullptr) hr = device_->SetViewport(viewport);
        if (SUCCEEDED(hr)) hr = device_->BeginScene();
        if (FAILED(hr)) {
            // On failure the device state comes back and inScene_ stays false.
            Restore();
            return hr;
        }
        surface_ = ComPtr<IDirect3DSurface9>::Retain(surface);
        inScene_ = true;
        return D3D_OK;
    }

    HRESULT EndScene(DWORD mipFilter) override {
        if (!inScene_) return D3DERR_INVALIDCALL;
        // Cleared first, so the object leaves the scene even when the device's EndScene fails.
        inScene_ = false;
        const HRESULT hr = device_->EndScene();
        Restore();
        // Only the low byte selects the filter: 0 or D3DX_FILTER_NONE skips it; any other value
        // rebuilds the lower levels with a box filter.
        if (mipFilter != 0 && (mipFilter & 0xFF) != D3DX_FILTER_NONE) FilterBelow(surface_.Get());
        surface_.Reset();
        return hr;
    }

    HRESULT OnLostDevice() override {
        if (inScene_) EndScene(0);
        depth_.Reset();
        return D3D_OK;
    }

    HRESULT OnResetDevice() override { return MakeDepth(); }

  private:
    // Puts the remembered target, depth buffer and viewport back (the target first: setting it
    // resets the viewport).
    void Restore() {
        if (savedTarget_ != nullptr) device_->SetRenderTarget(0, savedTarget_.Get());
        device_->SetDepthStencilSurface(savedDepth_.Get());
        device_->SetViewport(&savedViewport_);
        savedTarget_.Reset();
        savedDepth_.Reset();
    }

    static void FilterBelow(IDirect3DSurface9* surface) {
        // Only level 0 of one of this module's textures with at least two levels gets filtered;
        // any other surface is left unchanged.
        auto* ours = dynamic_cast<gpu::Surface*>(surface);
        if (ours == nullptr || ours->container() == nullptr || ours->level() != 0 ||
            ours->container()->levelCount() < 2)
            return;
        D3DXFilterTexture(ours->container(), nullptr, 0, D3DX_FILTER_BOX);
    }

    ComPtr<IDirect3DDevice9> device_;
    D3DXRTS_DESC desc_;
    ULONG refs_ = 1;
    ComPtr<IDirect3DSurface9> depth_;
    ComPtr<IDirect3DSurface9> surface_;
    ComPtr<IDirect3DSurface9> savedTarget_;
    ComPtr<IDirect3DSurface9> savedDepth_;
    D3DVIEWPORT9 savedViewport_{};
    bool inScene_ = false;
};

}  // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil, D3DFORMAT depthStencilFormat,
                                  ID3DXRenderToSurface** out) {
    // Cleared first so the caller sees null on every failure.
    if (out != nullptr) *out = nullptr;
    if (device == nullptr || out == nullptr || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    ComPtr<RenderToSurface> made(new RenderToSurface(
        device, D3DXRTS_DESC{width, height, format, depthStencil, depthStencilFormat}));
    const HRESULT hr = made->MakeDepth();
    // A failed depth buffer returns here, and made deletes the half-built object.
    if (FAILED(hr)) return hr;
    *out = made.Detach();
    return D3D_OK;
}

}  // namespace vemtrax
