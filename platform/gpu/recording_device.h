// A device that logs what the engine asks of it, in order, and forwards every call to an inner
// device (or answers by itself when there is none). Tests check the engine's device-call
// contracts through its log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

enum class CallKind {
    BeginScene,
    EndScene,
    Present,
    Clear,
    Reset,
    SetTransform,
    SetViewport,
    SetRenderState,
    SetTextureStageState,
    SetSamplerState,
    SetTexture,
    SetFVF,
    SetMaterial,
    SetLight,
    LightEnable,
    SetStreamSource,
    SetIndices,
    SetRenderTarget,
    SetDepthStencilSurface,
    Draw,  // every draw call: DrawPrimitive(UP), DrawIndexedPrimitive(UP)
    StretchRect,
    UpdateSurface,
    GetRenderTargetData,
    GetFrontBufferData,
    ColorFill,
};

// Which draw call a Draw record came from.
enum class DrawKind { Primitive, PrimitiveUP, IndexedPrimitive, IndexedPrimitiveUP };

struct RecordedCall {
    CallKind kind{};
    // State calls: the state number (render state, stage-state type, sampler-state type,
    // transform type, light index) and its value; stage is the stage or sampler index.
    DWORD stage = 0;
    DWORD state = 0;
    DWORD value = 0;
    // SetTexture: the texture bound (not referenced, compare only). SetRenderTarget and
    // SetDepthStencilSurface: the surface.
    const void* object = nullptr;
    D3DMATRIX matrix{};       // SetTransform
    D3DVIEWPORT9 viewport{};  // SetViewport
    D3DMATERIAL9 material{};  // SetMaterial
    D3DLIGHT9 light{};        // SetLight
    // Clear: flags, colour, depth, stencil and the rectangles.
    DWORD clearFlags = 0;
    D3DCOLOR clearColor = 0;
    float clearZ = 0;
    DWORD clearStencil = 0;
    std::vector<D3DRECT> clearRects;
    // Draw: the draw call, primitive type and count, the FVF in force, the vertices (copied for
    // the UP calls: numVertices × stride bytes) and indices (UP calls, as 32-bit values).
    DrawKind drawKind{};
    D3DPRIMITIVETYPE primitiveType{};
    UINT primitiveCount = 0;
    DWORD fvf = 0;
    UINT stride = 0;
    UINT vertexCount = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
    const void* texture0 = nullptr;  // texture on stage 0 at draw time
    INT baseVertexIndex = 0;
    UINT startVertex = 0;  // DrawPrimitive start vertex or DrawIndexedPrimitive start index
    HRESULT result = D3D_OK;

    // Vertex i of a UP draw read as type V (e.g. a 28-byte screen vertex); V must fit the stride.
    template <typename V>
    V Vertex(UINT i) const {
        V v{};
        if (stride >= sizeof(V) && (static_cast<std::size_t>(i) + 1) * stride <= vertices.size())
            std::memcpy(&v, vertices.data() + static_cast<std::size_t>(i) * stride, sizeof(V));
        return v;
    }
    // Float number `index` (0-based) of vertex i; 0 when outside the copy.
    float VertexFloat(UINT i, UINT index) const;
    // The diffuse colour of vertex i, read from the FVF layout; 0 when the format has none.
    D3DCOLOR VertexDiffuse(UINT i) const;
};

class RecordingDevice : public IDirect3DDevice9 {
  public:
    // Takes over the caller's reference to inner (may be null).
    explicit RecordingDevice(IDirect3DDevice9* inner = nullptr);

    IDirect3DDevice9* inner() const { return inner_.Get(); }
    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<RecordedCall> callsOf(CallKind kind) const;
    std::vector<RecordedCall> draws() const { return callsOf(CallKind::Draw); }
    // Render-state changes of one state, in order.
    std::vector<DWORD> renderStateValues(D3DRENDERSTATETYPE state) const;
    std::size_t count(CallKind kind) const;
    void clear() { calls_.clear(); }
    // Stop or resume logging (forwarding goes on).
    void setRecording(bool on) { recording_ = on; }

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData,
                                   D3DFORMAT indexFormat, const void* vertexData,
                                   UINT stride) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* sharedHandle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality,
                                      BOOL discard, IDirect3DSurface9** surface,
                                      void* sharedHandle) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                          IDirect3DSurface9* destination, const POINT* destPoint) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

  protected:
    ~RecordingDevice() override;

  private:
    RecordedCall& Log(CallKind kind);
    void LogDraw(DrawKind drawKind, D3DPRIMITIVETYPE type, UINT primitiveCount, HRESULT result);

    ComPtr<IDirect3DDevice9> inner_;
    ULONG refs_ = 1;
    bool recording_ = true;
    std::vector<RecordedCall> calls_;
    // Mirror of the state set through this wrapper, answered by the getters when there is no
    // inner device.
    DWORD renderStates_[D3DRS_COUNT] = {};
    DWORD stageStates_[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
    DWORD samplerStates_[D3D_MAX_SAMPLERS][D3DSAMP_COUNT] = {};
    IDirect3DBaseTexture9* textures_[D3D_MAX_TEXTURE_STAGES] = {};
    DWORD fvf_ = 0;
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    std::vector<std::pair<DWORD, D3DMATRIX>> transforms_;
    bool inScene_ = false;
};

}  // namespace vemtrax
