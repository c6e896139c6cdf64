// Draw calls: batching of small user-memory draws, and the buffer-based draws.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_translate.h"

namespace vemtrax {
namespace {
bool g_batching = true;
}  // namespace

void SetDrawBatching(bool enabled) {
    g_batching = enabled;
}

namespace gpu {

// ---------------------------------------------------------------------------------------------
// Batching: consecutive small triangle draws from user memory under the same state become one
// indexed triangle list. The state is applied when a batch starts and GL is not touched again
// until it is drawn, so anything that would touch GL (a state change seen by the next draw, a
// clear, a present, a read-back, a lock, a resource going away) draws the batch first.

namespace {

// Sprites and text are mostly drawn untinted: their batches may use the shader without the
// diffuse colour, which saves its interpolation and multiply on every pixel.
bool AllDiffuseWhite(const VertexLayout& layout, const void* vertices, UINT count, UINT stride) {
    if (layout.diffuseOffset < 0) return false;
    const auto* at = static_cast<const std::uint8_t*>(vertices) + layout.diffuseOffset;
    for (UINT i = 0; i < count; ++i, at += stride) {
        std::uint32_t color;
        std::memcpy(&color, at, sizeof color);
        if (color != 0xFFFFFFFFu) return false;
    }
    return true;
}

}  // namespace

namespace {

// Copies a strip's triangles out as a list. The stride is a template argument for the engine's
// own vertex, so that each copy is a few moves rather than a call.
template <std::size_t kStride, bool kEs>
void StripToList(std::uint8_t* out, const std::uint8_t* in, UINT primitives,
                 std::size_t runtimeStride) {
    const std::size_t stride = kStride ? kStride : runtimeStride;
    for (UINT i = 0; i < primitives; ++i) {
        if (i % 2 == 0) {
            std::memcpy(out, in + i * stride, 3 * stride);
        } else if (kEs) {
            // ES puts the provoking vertex last, and Mesa's clipper starts from it: the odd
            // triangle in GL's own order (its winding, and last vertex, kept) clips as the strip
            // does. Flat shading is not batched there.
            std::memcpy(out, in + (i + 1) * stride, stride);
            std::memcpy(out + stride, in + i * stride, stride);
            std::memcpy(out + 2 * stride, in + (i + 2) * stride, stride);
        } else {
            // A strip's odd triangle turns the other way; this rotation of it keeps both its
            // winding and its first (flat-shading) vertex.
            std::memcpy(out, in + i * stride, stride);
            std::memcpy(out + stride, in + (i + 2) * stride, stride);
            std::memcpy(out + 2 * stride, in + (i + 1) * stride, stride);
        }
        out += 3 * stride;
    }
}

// The engine's 2D vertex: position and rhw, diffuse colour, one texture coordinate pair.
constexpr std::size_t kScreenVertexBytes = 28;

}  // namespace

void Device::AddToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices) {
    // The batch is a plain triangle list, not indexed: a sprite's strip becomes six vertices in a
    // row, which the software rasterizer recognises as one rectangle (see FlushBatch). Indexed,
    // its four vertices each would be shaded once, but Mesa's splitting of indexed draws costs
    // about as much as the two vertices saved.
    const auto* in = static_cast<const std::uint8_t*>(vertices);
    const std::size_t stride = batch_.stride;
    const UINT added = primitives * 3;
    const std::size_t at = batch_.vertexBytes;
    batch_.vertexBytes += added * stride;
    // Grown, never shrunk or cleared: zero-filling what is written over anyway costs a frame.
    if (batch_.vertices.size() < batch_.vertexBytes)
        batch_.vertices.resize(std::max(batch_.vertexBytes, batch_.vertices.size() * 2));
    std::uint8_t* out = batch_.vertices.data() + at;
    if (type == D3DPT_TRIANGLELIST)
        std::memcpy(out, in, added * stride);
    else if (gl_.es && stride == kScreenVertexBytes)
        StripToList<kScreenVertexBytes, true>(out, in, primitives, stride);
    else if (gl_.es)
        StripToList<0, true>(out, in, primitives, stride);
    else if (stride == kScreenVertexBytes)
        StripToList<kScreenVertexBytes, false>(out, in, primitives, stride);
    else
        StripToList<0, false>(out, in, primitives, stride);
    if (batch_.page0) {
        const std::size_t layers = batch_.vertexCount + static_cast<std::size_t>(added);
        if (batch_.layers.size() < layers)
            batch_.layers.resize(std::max(layers, batch_.layers.size() * 2));
        std::fill_n(batch_.layers.data() + batch_.vertexCount, added,
                    static_cast<float>(static_cast<Texture*>(textures_[0])->arrayLayer()));
    }
    batch_.vertexCount += added;
}

bool Device::BatchTexturesMatch() const {
    if (std::memcmp(batch_.textures + 1, textures_ + 1,
                    sizeof batch_.textures - sizeof batch_.textures[0]) != 0)
        return false;
    if (batch_.textures[0] == textures_[0]) return true;
    // Another layer of the same array texture: the draw only reads a different layer.
    // Its pixels must already be in GL: only a draw that starts a batch uploads.
    const auto* t = static_cast<const Texture*>(textures_[0]);
    return batch_.page0 && t && t->arrayPage() == batch_.page0 && !t->uploadPending();
}

bool Device::BatchStateMatches() const {
    return std::memcmp(batch_.renderStates.data(), renderStates_, sizeof renderStates_) == 0 &&
           std::memcmp(batch_.stageStates.data(), stageStates_, sizeof stageStates_) == 0 &&
           std::memcmp(batch_.samplerStates.data(), samplerStates_, sizeof samplerStates_) == 0 &&
           std::memcmp(&batch_.viewport, &viewport_, sizeof viewport_) == 0 &&
           batch_.renderTarget == renderTarget_ && batch_.depthStencil == depthStencil_ &&
           std::memcmp(batch_.versions, versions_, sizeof versions_) == 0;
}

bool Device::AppendToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                           UINT stride, bool whiteDiffuse) {
    if (!batch_.active || fvf_ != batch_.fvf || stride != batch_.stride ||
        (batch_.whiteDiffuse && !whiteDiffuse) ||
        batch_.vertexCount + primitives * 3 > kBatchVertexLimit || !BatchTexturesMatch())
        return false;
    if (dirty_ != 0) {
        // State was changed since the batch began; if it is back to what the batch was drawn
        // with, GL already holds it.
        if (!BatchStateMatches()) return false;
        dirty_ = 0;
    }
    AddToBatch(type, primitives, vertices);
    return true;
}

void Device::StartBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride,
                        const VertexLayout& layout, bool whiteDiffuse) {
    batch_.active = true;
    batch_.whiteDiffuse = whiteDiffuse;
    batch_.fvf = fvf_;
    batch_.layout = layout;
    batch_.stride = stride;
    batch_.vertexCount = 0;
    batch_.vertexBytes = 0;
    std::memcpy(batch_.textures, textures_, sizeof batch_.textures);
    auto* t0 = static_cast<Texture*>(textures_[0]);
    batch_.page0 = t0 ? t0->arrayPage() : nullptr;
    batch_.renderStates.assign(renderStates_, renderStates_ + D3DRS_COUNT);
    batch_.stageStates.assign(&stageStates_[0][0], &stageStates_[0][0] + sizeof stageStates_ / 4);
    batch_.samplerStates.assign(&samplerStates_[0][0],
                                &samplerStates_[0][0] + sizeof samplerStates_ / 4);
    batch_.viewport = viewport_;
    batch_.renderTarget = renderTarget_;
    batch_.depthStencil = depthStencil_;
    std::memcpy(batch_.versions, versions_, sizeof versions_);
    AddToBatch(type, primitives, vertices);
}

void Device::FlushBatch() {
    if (!batch_.active) return;
    batch_.active = false;
    MakeCurrent();
    const std::size_t stride = batch_.stride;
    const std::size_t vertexBytes = batch_.vertexBytes;
    std::size_t layersAt = 0, uploadBytes = vertexBytes;
    if (batch_.page0) {
        // Stage 0's layers follow the vertices in the same upload, so one orphaning of the ring
        // cannot separate them.
        layersAt = (vertexBytes + 3) / 4 * 4;
        const std::size_t layerBytes = batch_.vertexCount * sizeof(float);
        uploadBytes = layersAt + layerBytes;
        if (batch_.vertices.size() < uploadBytes) batch_.vertices.resize(uploadBytes);
        std::memcpy(batch_.vertices.data() + layersAt, batch_.layers.data(), layerBytes);
    }
    const std::size_t at =
        StreamUpload(vertexRing_, GL_ARRAY_BUFFER, batch_.vertices.data(), uploadBytes, stride);
    const GLint first = static_cast<GLint>(at / stride);
    SetupAttributes(vertexRing_.id, batch_.fvf, batch_.layout, batch_.stride, 0);
    if (batch_.page0) {
        // The layer array starts that many entries early, so vertex `first` meets its layer
        // (never before the buffer start, as a vertex is at least 4 bytes).
        const std::size_t layers = at + layersAt - static_cast<std::size_t>(first) * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, vertexRing_.id);
        glEnableVertexAttribArray(kLayerAttribute);
        glVertexAttribPointer(kLayerAttribute, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                              reinterpret_cast<const void*>(layers));
        layer0PerVertex_ = true;
    }
    // Mesa's software rasterizer draws two triangles that make an axis-aligned rectangle as one
    // rectangle, far cheaper than two triangles, but only when a draw of at most 4 095 vertices
    // holds a whole number of six-vertex pairs. Sprites come as such pairs, so the batch goes in
    // pieces of kRectangleChunk vertices; the pixels are the same either way.
    for (UINT done = 0; done < batch_.vertexCount; done += kRectangleChunk)
        glDrawArrays(GL_TRIANGLES, first + static_cast<GLint>(done),
                     static_cast<GLsizei>(std::min(kRectangleChunk, batch_.vertexCount - done)));
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT stride) {
    if (!ValidPrimitive(type) || !vertexData || stride == 0) return D3DERR_INVALIDCALL;
    const VertexLayout& layout = fvfLayout_;
    if (!layout.valid || stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    if (!params_.Windowed && minimized_) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    // ES turns flat-shaded triangles round when drawing them (see RewriteIndicesForEs): they go
    // one draw at a time there.
    const bool batchable =
        g_batching && (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLELIST) &&
        n <= kBatchableDrawVertices && renderStates_[D3DRS_FILLMODE] == D3DFILL_SOLID &&
        !(gl_.es && renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT);
    const bool white = batchable && AllDiffuseWhite(layout, vertexData, n, stride);
    if (batchable && AppendToBatch(type, primitiveCount, vertexData, stride, white)) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    if (batchable) {
        if (PrepareDraw(layout, false, white))
            StartBatch(type, primitiveCount, vertexData, stride, layout, white);
        return D3D_OK;
    }
    const std::size_t at = StreamUpload(vertexRing_, GL_ARRAY_BUFFER, vertexData,
                                        static_cast<std::size_t>(n) * stride, stride);
    Render(type, layout, stride, vertexRing_.id, 0, static_cast<UINT>(at / stride), n, 0,
           GL_UNSIGNED_SHORT, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData,
                                       D3DFORMAT indexFormat, const void* vertexData, UINT stride) {
    if (!ValidPrimitive(type) || !vertexData || !indexData || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    const VertexLayout& layout = fvfLayout_;
    if (!layout.valid || stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::size_t isize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Only the vertices the caller declared are read; an index outside them is refused.
    const std::uint64_t vertexEnd = static_cast<std::uint64_t>(minVertexIndex) + numVertices;
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t v;
        if (isize == 4) {
            std::memcpy(&v, static_cast<const std::uint8_t*>(indexData) + i * 4, 4);
        } else {
            std::uint16_t s;
            std::memcpy(&s, static_cast<const std::uint8_t*>(indexData) + i * 2, 2);
            v = s;
        }
        if (v < minVertexIndex || v >= vertexEnd) return D3DERR_INVALIDCALL;
    }
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const std::size_t at = StreamUpload(vertexRing_, GL_ARRAY_BUFFER, vertexData,
                                        static_cast<std::size_t>(vertexEnd * stride), stride);
    const std::size_t indexAt =
        StreamUpload(indexRing_, GL_ELEMENT_ARRAY_BUFFER, indexData, n * isize, isize);
    Render(type, layout, stride, vertexRing_.id, 0, 0, n, n,
           isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indexAt, static_cast<INT>(at / stride),
           indexData);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, void*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, void*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
    if (stream >= 16) return D3DERR_INVALIDCALL;
    auto* vb = dynamic_cast<VertexBuffer*>(buffer);
    if (buffer && !vb) return D3DERR_INVALIDCALL;
    streams_[stream] = {vb, offset, stride};
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                UINT* stride) {
    if (stream >= 16 || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].buffer;
    if (*buffer) (*buffer)->AddRef();
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    auto* ib = dynamic_cast<IndexBuffer*>(buffer);
    if (buffer && !ib) return D3DERR_INVALIDCALL;
    indices_ = ib;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = indices_;
    if (*buffer) (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const StreamSource& s = streams_[0];
    if (!ValidPrimitive(type) || !s.buffer || s.stride == 0) return D3DERR_INVALIDCALL;
    const VertexLayout& layout = fvfLayout_;
    if (!layout.valid || s.stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::uint64_t end = s.offset + (static_cast<std::uint64_t>(startVertex) + n) * s.stride;
    if (end > s.buffer->data().length()) return D3DERR_INVALIDCALL;
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const GLuint buffer = s.buffer->data().Prepare(GL_ARRAY_BUFFER);
    Render(type, layout, s.stride, buffer, s.offset, startVertex, n, 0, GL_UNSIGNED_SHORT, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                     UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                     UINT primitiveCount) {
    (void)minVertexIndex;
    (void)numVertices;
    const StreamSource& s = streams_[0];
    if (!ValidPrimitive(type) || !s.buffer || s.stride == 0 || !indices_) return D3DERR_INVALIDCALL;
    const VertexLayout& layout = fvfLayout_;
    if (!layout.valid || s.stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::size_t isize = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    const auto& ib = indices_->data().bytes();
    if ((static_cast<std::uint64_t>(startIndex) + n) * isize > ib.size()) return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer.
    const std::uint64_t available = s.buffer->data().length() > s.offset
                                        ? (s.buffer->data().length() - s.offset) / s.stride
                                        : 0;
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t v;
        if (isize == 4) {
            std::memcpy(&v, ib.data() + (startIndex + i) * 4, 4);
        } else {
            std::uint16_t sv;
            std::memcpy(&sv, ib.data() + (startIndex + i) * 2, 2);
            v = sv;
        }
        const std::int64_t at = static_cast<std::int64_t>(v) + baseVertexIndex;
        if (at < 0 || static_cast<std::uint64_t>(at) >= available) return D3DERR_INVALIDCALL;
    }
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const GLuint buffer = s.buffer->data().Prepare(GL_ARRAY_BUFFER);
    indices_->data().Prepare(GL_ELEMENT_ARRAY_BUFFER);
    Render(type, layout, s.stride, buffer, s.offset, 0, n, n,
           isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, startIndex * isize, baseVertexIndex,
           ib.data() + startIndex * isize);
    return D3D_OK;
}

}  // namespace gpu
}  // namespace vemtrax
