/*
 * Wraps an optional inner IDirect3DDevice9 and logs the calls made through it. Every call goes to
 * the inner device when there is one; without it, Set methods accept their values and Get methods
 * answer from shadow tables that the constructor seeds with the default states. Logged calls are
 * forwarded first, and the HRESULT they return is then written into a RecordedCall appended to
 * calls_, but only while recording_ is set. callsOf, renderStateValues and count read that log
 * back in call order. The draw methods add vertex and index data to the entry LogDraw has just
 * appended.
 */
#include "platform/gpu/recording_device.h"

#include <algorithm>

#include "platform/gpu/gpu_internal.h"

namespace vemtrax {

// Reads float number index of vertex i from the copied bytes at i * stride + index * 4. With
// stride 28, vertex 2, float 1 it reads bytes 60 to 63. It returns 0 when the float would run past
// the vertex's stride (index 7 with stride 28 gives 32 > 28) or past the end of the copy.
float RecordedCall::VertexFloat(UINT i, UINT index) const {
    const std::size_t at =
        static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(index) * 4;
    if (index * 4 + 4 > stride || at + 4 > vertices.size()) return 0.0f;
    float f;
    std::memcpy(&f, vertices.data() + at, 4);
    return f;
}

// Takes the diffuse colour's byte offset from the call's own FVF, not the device's current one. A
// negative offset is treated as having no diffuse colour. Like VertexFloat, it returns 0 when the
// four bytes would leave the vertex or the copy.
D3DCOLOR RecordedCall::VertexDiffuse(UINT i) const {
    const int offset = gpu::DecodeFvf(fvf).diffuseOffset;
    if (offset < 0) return 0;
    const std::size_t at = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(offset);
    if (static_cast<UINT>(offset) + 4 > stride || at + 4 > vertices.size()) return 0;
    D3DCOLOR c;
    std::memcpy(&c, vertices.data() + at, 4);
    return c;
}

// Filling every state table with its default lets Get calls without an inner device answer before
// any Set. The viewport starts empty, with a depth range of 0 to 1.
RecordingDevice::RecordingDevice(IDirect3DDevice9* inner) : inner_(inner) {
    viewport_ = {0, 0, 0, 0, 0.0f, 1.0f};
    for (DWORD s = 0; s < D3DRS_COUNT; ++s)
        renderStates_[s] = DefaultRenderState(static_cast<D3DRENDERSTATETYPE>(s));
    for (DWORD st = 0; st < D3D_MAX_TEXTURE_STAGES; ++st)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
            stageStates_[st][t] =
                DefaultTextureStageState(st, static_cast<D3DTEXTURESTAGESTATETYPE>(t));
    for (DWORD sm = 0; sm < D3D_MAX_SAMPLERS; ++sm)
        for (DWORD t = 0; t < D3DSAMP_COUNT; ++t)
            samplerStates_[sm][t] = DefaultSamplerState(static_cast<D3DSAMPLERSTATETYPE>(t));
}

RecordingDevice::~RecordingDevice() = default;

ULONG RecordingDevice::AddRef() {
    return ++refs_;
}

// At zero the device deletes itself, which also ends calls_ and every recorded entry.
ULONG RecordingDevice::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// When not recording, callers still write fields into the returned reference. They get a static
// sink that is reset on each call and shared by all devices, so nothing reaches calls_. A
// reference into calls_ stays valid only until the next emplace_back, because the vector can
// reallocate.
RecordedCall& RecordingDevice::Log(CallKind kind) {
    static RecordedCall sink;
    if (!recording_) {
        sink = RecordedCall{};
        return sink;
    }
    calls_.emplace_back();
    calls_.back().kind = kind;
    return calls_.back();
}

// Returns copies of the matching entries in call order, so later logging cannot disturb the
// result.
std::vector<RecordedCall> RecordingDevice::callsOf(CallKind kind) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls_)
        if (c.kind == kind) out.push_back(c);
    return out;
}

// Includes values from calls that failed, because the result is not checked; filter callsOf on
// result if only accepted values are wanted.
std::vector<DWORD> RecordingDevice::renderStateValues(D3DRENDERSTATETYPE state) const {
    std::vector<DWORD> out;
    for (const auto& c : calls_)
        if (c.kind == CallKind::SetRenderState && c.state == state) out.push_back(c.value);
    return out;
}

// The count covers failed calls too.
std::size_t RecordingDevice::count(CallKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const RecordedCall& c) { return c.kind == kind; }));
}

// Without an inner device the device always reports itself usable.
HRESULT RecordingDevice::TestCooperativeLevel() {
    return inner_ ? inner_->TestCooperativeLevel() : D3D_OK;
}

UINT RecordingDevice::GetAvailableTextureMem() {
    return inner_ ? inner_->GetAvailableTextureMem() : 0;
}

HRESULT RecordingDevice::GetDirect3D(IDirect3D9** d3d) {
    if (inner_) return inner_->GetDirect3D(d3d);
    if (d3d) *d3d = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    return inner_ ? inner_->GetDeviceCaps(caps) : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    return inner_ ? inner_->GetDisplayMode(swapChain, mode) : D3DERR_INVALIDCALL;
}

// Without an inner device the reset succeeds and no shadow state is cleared.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    const HRESULT hr = inner_ ? inner_->Reset(params) : D3D_OK;
    Log(CallKind::Reset).result = hr;
    return hr;
}

HRESULT RecordingDevice::Present(const RECT* s, const RECT* d, HWND w, const void* r) {
    const HRESULT hr = inner_ ? inner_->Present(s, d, w, r) : D3D_OK;
    Log(CallKind::Present).result = hr;
    return hr;
}

HRESULT RecordingDevice::GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) {
    if (inner_) return inner_->GetRasterStatus(swapChain, status);
    if (!status) return D3DERR_INVALIDCALL;
    *status = {0, 0};
    return D3D_OK;
}

// The emulated scene rule: a second BeginScene before EndScene fails and leaves inScene_ set. The
// failed call is still logged.
HRESULT RecordingDevice::BeginScene() {
    HRESULT hr;
    if (inner_) {
        hr = inner_->BeginScene();
    } else {
        hr = inScene_ ? D3DERR_INVALIDCALL : D3D_OK;
        if (hr == D3D_OK) inScene_ = true;
    }
    Log(CallKind::BeginScene).result = hr;
    return hr;
}

// inScene_ is cleared even when the call fails, so one stray EndScene does not block the next
// BeginScene.
HRESULT RecordingDevice::EndScene() {
    HRESULT hr;
    if (inner_) {
        hr = inner_->EndScene();
    } else {
        hr = inScene_ ? D3D_OK : D3DERR_INVALIDCALL;
        inScene_ = false;
    }
    Log(CallKind::EndScene).result = hr;
    return hr;
}

// Rectangles are copied only when rects is non-null, count of them. A null rects with a nonzero
// count logs an empty list.
HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                               float z, DWORD stencil) {
    const HRESULT hr = inner_ ? inner_->Clear(count, rects, flags, color, z, stencil) : D3D_OK;
    RecordedCall& c = Log(CallKind::Clear);
    c.clearFlags = flags;
    c.clearColor = color;
    c.clearZ = z;
    c.clearStencil = stencil;
    if (rects) c.clearRects.assign(rects, rects + count);
    c.result = hr;
    return hr;
}

// A null matrix is rejected before forwarding and before logging, so it leaves no entry in the
// log.
HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    const HRESULT hr = inner_ ? inner_->SetTransform(state, matrix) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetTransform);
    c.state = state;
    c.matrix = *matrix;
    c.result = hr;
    // transforms_ keeps one entry per state, found by linear search. It is updated even when the
    // inner device rejected the matrix.
    auto it = std::find_if(transforms_.begin(), transforms_.end(),
                           [&](const auto& t) { return t.first == static_cast<DWORD>(state); });
    if (it != transforms_.end())
        it->second = *matrix;
    else
        transforms_.emplace_back(state, *matrix);
    return hr;
}

// A state never set reads back as the identity matrix.
HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (inner_) return inner_->GetTransform(state, matrix);
    if (!matrix) return D3DERR_INVALIDCALL;
    for (const auto& t : transforms_)
        if (t.first == static_cast<DWORD>(state)) {
            *matrix = t.second;
            return D3D_OK;
        }
    *matrix = D3DMATRIX{};
    // Only the diagonal is set after zeroing, which gives the identity.
    for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
    return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const HRESULT hr = inner_ ? inner_->SetViewport(viewport) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetViewport);
    c.viewport = *viewport;
    c.result = hr;
    // The shadow copy is taken even if the inner device failed. It is read only when there is no
    // inner device.
    viewport_ = *viewport;
    return hr;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (inner_) return inner_->GetViewport(viewport);
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

// Without an inner device a state beyond the table fails. It is logged with that result but not
// stored.
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const HRESULT hr = inner_ ? inner_->SetRenderState(state, value)
                              : (state < D3DRS_COUNT ? D3D_OK : D3DERR_INVALIDCALL);
    RecordedCall& c = Log(CallKind::SetRenderState);
    c.state = state;
    c.value = value;
    c.result = hr;
    // The value is stored regardless of the inner device's result, as long as it fits the table.
    if (state < D3DRS_COUNT) renderStates_[state] = value;
    return hr;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (inner_) return inner_->GetRenderState(state, value);
    if (!value || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value) {
    // The same bounds guard the emulated result and the store into stageStates_, so an
    // out-of-range stage or type is logged but never indexes past the table.
    const bool valid = stage < D3D_MAX_TEXTURE_STAGES && type < D3DTSS_COUNT;
    const HRESULT hr = inner_ ? inner_->SetTextureStageState(stage, type, value)
                              : (valid ? D3D_OK : D3DERR_INVALIDCALL);
    RecordedCall& c = Log(CallKind::SetTextureStageState);
    c.stage = stage;
    c.state = type;
    c.value = value;
    c.result = hr;
    if (valid) stageStates_[stage][type] = value;
    return hr;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD* value) {
    if (inner_) return inner_->GetTextureStageState(stage, type, value);
    if (!value || stage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    // The same pattern as texture stages, bounded by the sampler count and the sampler state
    // count.
    const bool valid = sampler < D3D_MAX_SAMPLERS && type < D3DSAMP_COUNT;
    const HRESULT hr = inner_ ? inner_->SetSamplerState(sampler, type, value)
                              : (valid ? D3D_OK : D3DERR_INVALIDCALL);
    RecordedCall& c = Log(CallKind::SetSamplerState);
    c.stage = sampler;
    c.state = type;
    c.value = value;
    c.result = hr;
    if (valid) samplerStates_[sampler][type] = value;
    return hr;
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (inner_) return inner_->GetSamplerState(sampler, type, value);
    if (!value || sampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const bool valid = stage < D3D_MAX_TEXTURE_STAGES;
    const HRESULT hr =
        inner_ ? inner_->SetTexture(stage, texture) : (valid ? D3D_OK : D3DERR_INVALIDCALL);
    RecordedCall& c = Log(CallKind::SetTexture);
    c.stage = stage;
    c.object = texture;
    c.result = hr;
    // A stage past the table is logged with its stage number but not remembered. LogDraw's
    // texture0 reads stage 0 from this table.
    if (valid) textures_[stage] = texture;
    return hr;
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (inner_) return inner_->GetTexture(stage, texture);
    if (!texture || stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    // Without an inner device the wrapper holds no references; the pointer is for comparison.
    *texture = textures_[stage];
    return D3D_OK;
}

// Null is rejected unlogged, as in SetTransform.
HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    const HRESULT hr = inner_ ? inner_->SetMaterial(material) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetMaterial);
    c.material = *material;
    c.result = hr;
    material_ = *material;
    return hr;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material) {
    if (inner_) return inner_->GetMaterial(material);
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// The light's index is kept in the state field. Lights have no shadow copy, so GetLight and
// GetLightEnable fail without an inner device.
HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    const HRESULT hr = inner_ ? inner_->SetLight(index, light) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetLight);
    c.state = index;
    c.light = *light;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light) {
    return inner_ ? inner_->GetLight(index, light) : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    const HRESULT hr = inner_ ? inner_->LightEnable(index, enable) : D3D_OK;
    RecordedCall& c = Log(CallKind::LightEnable);
    c.state = index;
    // The BOOL is stored as a DWORD in value, so a test compares it with 0 or 1.
    c.value = static_cast<DWORD>(enable);
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
    return inner_ ? inner_->GetLightEnable(index, enable) : D3DERR_INVALIDCALL;
}

// fvf_ is stamped onto each later draw entry, and VertexDiffuse decodes that stamp.
HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    const HRESULT hr = inner_ ? inner_->SetFVF(fvf) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetFVF);
    c.value = fvf;
    c.result = hr;
    fvf_ = fvf;
    return hr;
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf) {
    if (inner_) return inner_->GetFVF(fvf);
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

// The FVF and the stage 0 texture are copied at draw time, so each entry shows what was bound when
// that draw ran.
void RecordingDevice::LogDraw(DrawKind drawKind, D3DPRIMITIVETYPE type, UINT primitiveCount,
                              HRESULT result) {
    RecordedCall& c = Log(CallKind::Draw);
    c.drawKind = drawKind;
    c.primitiveType = type;
    c.primitiveCount = primitiveCount;
    c.fvf = fvf_;
    c.texture0 = textures_[0];
    c.result = result;
}

// Without an inner device, only a null vertex pointer or a zero stride fails. The type and count
// are not checked.
HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                         const void* vertexData, UINT stride) {
    const HRESULT hr = inner_ ? inner_->DrawPrimitiveUP(type, primitiveCount, vertexData, stride)
                              : (vertexData && stride ? D3D_OK : D3DERR_INVALIDCALL);
    LogDraw(DrawKind::PrimitiveUP, type, primitiveCount, hr);
    // calls_.back() is the entry LogDraw just added only while recording. Without this return it
    // would touch an older entry or an empty vector.
    if (!recording_) return hr;
    RecordedCall& c = calls_.back();
    c.stride = stride;
    c.vertexCount = gpu::VertexCountFor(type, primitiveCount);
    if (vertexData && stride) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
        // vertexCount * stride bytes are copied from the caller's pointer. VertexFloat and
        // VertexDiffuse read from this copy.
        c.vertices.assign(bytes, bytes + static_cast<std::size_t>(c.vertexCount) * stride);
    }
    return hr;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                                UINT numVertices, UINT primitiveCount,
                                                const void* indexData, D3DFORMAT indexFormat,
                                                const void* vertexData, UINT stride) {
    const HRESULT hr =
        inner_ ? inner_->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount,
                                                indexData, indexFormat, vertexData, stride)
               : (vertexData && indexData && stride ? D3D_OK : D3DERR_INVALIDCALL);
    LogDraw(DrawKind::IndexedPrimitiveUP, type, primitiveCount, hr);
    if (!recording_) return hr;
    RecordedCall& c = calls_.back();
    c.stride = stride;
    // Vertices are copied from index 0 through minVertexIndex + numVertices, so the recorded
    // indices address the copy directly. With min 10 and num 4, 14 vertices are copied, which is
    // 14 * stride bytes.
    c.vertexCount = minVertexIndex + numVertices;
    c.startVertex = minVertexIndex;
    if (vertexData && stride) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
        c.vertices.assign(bytes, bytes + static_cast<std::size_t>(c.vertexCount) * stride);
    }
    // The number of indices follows from the primitive type and count, not from numVertices.
    const UINT indexCount = gpu::VertexCountFor(type, primitiveCount);
    if (indexData) {
        c.indices.resize(indexCount);
        for (UINT i = 0; i < indexCount; ++i) {
            // Every format other than D3DFMT_INDEX32 is read as 16-bit. Each index is widened into
            // the 32-bit list by memcpy, so unaligned index data is read without a cast.
            if (indexFormat == D3DFMT_INDEX32) {
                std::memcpy(&c.indices[i], static_cast<const std::uint8_t*>(indexData) + i * 4, 4);
            } else {
                std::uint16_t v;
                std::memcpy(&v, static_cast<const std::uint8_t*>(indexData) + i * 2, 2);
                c.indices[i] = v;
            }
        }
    }
    return hr;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, void* shared) {
    // Without an inner device no resources can be made. The out pointer is nulled so a caller
    // never sees garbage.
    if (inner_) return inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    if (buffer) *buffer = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, void* shared) {
    if (inner_) return inner_->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    if (buffer) *buffer = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                         UINT stride) {
    const HRESULT hr = inner_ ? inner_->SetStreamSource(stream, buffer, offset, stride) : D3D_OK;
    // Fields are reused here: stage holds the stream number, value the byte offset, and object the
    // buffer.
    RecordedCall& c = Log(CallKind::SetStreamSource);
    c.stage = stream;
    c.object = buffer;
    c.value = offset;
    c.stride = stride;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                         UINT* stride) {
    if (inner_) return inner_->GetStreamSource(stream, buffer, offset, stride);
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
    const HRESULT hr = inner_ ? inner_->SetIndices(buffer) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetIndices);
    c.object = buffer;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer9** buffer) {
    if (inner_) return inner_->GetIndices(buffer);
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                       UINT primitiveCount) {
    const HRESULT hr = inner_ ? inner_->DrawPrimitive(type, startVertex, primitiveCount) : D3D_OK;
    LogDraw(DrawKind::Primitive, type, primitiveCount, hr);
    // Only the range is recorded; buffer contents stay with the inner device, so vertices is left
    // empty.
    if (recording_) {
        calls_.back().startVertex = startVertex;
        calls_.back().vertexCount = gpu::VertexCountFor(type, primitiveCount);
    }
    return hr;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                              UINT minVertexIndex, UINT numVertices,
                                              UINT startIndex, UINT primitiveCount) {
    const HRESULT hr = inner_
                           ? inner_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex,
                                                          numVertices, startIndex, primitiveCount)
                           : D3D_OK;
    LogDraw(DrawKind::IndexedPrimitive, type, primitiveCount, hr);
    // startVertex holds the start index and vertexCount holds numVertices. minVertexIndex is not
    // kept.
    if (recording_) {
        calls_.back().baseVertexIndex = baseVertexIndex;
        calls_.back().startVertex = startIndex;
        calls_.back().vertexCount = numVertices;
    }
    return hr;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                       void* shared) {
    if (inner_)
        return inner_->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    if (texture) *texture = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                     D3DPOOL pool, IDirect3DSurface9** surface,
                                                     void* shared) {
    if (inner_)
        return inner_->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
    if (surface) *surface = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                                   BOOL discard, IDirect3DSurface9** surface,
                                                   void* shared) {
    if (inner_)
        return inner_->CreateDepthStencilSurface(width, height, format, ms, quality, discard,
                                                 surface, shared);
    if (surface) *surface = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    const HRESULT hr = inner_ ? inner_->SetRenderTarget(index, surface) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetRenderTarget);
    // stage holds the render target index.
    c.stage = index;
    c.object = surface;
    c.result = hr;
    return hr;
}

// With no inner device there are no surfaces, so it reports D3DERR_NOTFOUND and a null surface.
HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (inner_) return inner_->GetRenderTarget(index, surface);
    if (surface) *surface = nullptr;
    return D3DERR_NOTFOUND;
}

HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    const HRESULT hr = inner_ ? inner_->SetDepthStencilSurface(surface) : D3D_OK;
    RecordedCall& c = Log(CallKind::SetDepthStencilSurface);
    c.object = surface;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (inner_) return inner_->GetDepthStencilSurface(surface);
    if (surface) *surface = nullptr;
    return D3DERR_NOTFOUND;
}

HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** surface) {
    if (inner_) return inner_->GetBackBuffer(swapChain, index, type, surface);
    if (surface) *surface = nullptr;
    return D3DERR_INVALIDCALL;
}

// It is logged even though it always fails without an inner device, so a test can see that the
// read was tried.
HRESULT RecordingDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
    const HRESULT hr =
        inner_ ? inner_->GetFrontBufferData(swapChain, destination) : D3DERR_INVALIDCALL;
    RecordedCall& c = Log(CallKind::GetFrontBufferData);
    c.object = destination;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                             IDirect3DSurface9* destination) {
    const HRESULT hr =
        inner_ ? inner_->GetRenderTargetData(renderTarget, destination) : D3DERR_INVALIDCALL;
    RecordedCall& c = Log(CallKind::GetRenderTargetData);
    c.object = renderTarget;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* destination, const RECT* destRect,
                                     D3DTEXTUREFILTERTYPE filter) {
    // Only the source surface and the filter reach the log. The rectangles and the destination are
    // dropped.
    const HRESULT hr = inner_
                           ? inner_->StretchRect(source, sourceRect, destination, destRect, filter)
                           : D3DERR_INVALIDCALL;
    RecordedCall& c = Log(CallKind::StretchRect);
    c.object = source;
    c.value = filter;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                       IDirect3DSurface9* destination, const POINT* destPoint) {
    const HRESULT hr = inner_ ? inner_->UpdateSurface(source, sourceRect, destination, destPoint)
                              : D3DERR_INVALIDCALL;
    RecordedCall& c = Log(CallKind::UpdateSurface);
    c.object = source;
    c.result = hr;
    return hr;
}

HRESULT RecordingDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    // value holds the fill colour in the ARGB layout the caller passed.
    const HRESULT hr = inner_ ? inner_->ColorFill(surface, rect, color) : D3DERR_INVALIDCALL;
    RecordedCall& c = Log(CallKind::ColorFill);
    c.object = surface;
    c.value = color;
    c.result = hr;
    return hr;
}

}  // namespace vemtrax
