// Mesh parts: their material, textures and buffers, how they are copied and drawn; the texture
// cache that shares 3D textures by file name.
#include "engine/3d/mesh_part.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/3d/scene_node.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "platform/image/d3dx_image.h"

namespace vemtrax {

namespace {

// Maps a camera-space normal (x, y) to (0.5·x + 0.5, 0.5 − 0.5·y).
const D3DXMATRIX kSphereMapMatrix(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);

// The name map holds the cache's one reference per texture (null for a name that failed to
// load); the counts say how many part slots hold each texture.
struct TextureCache {
    std::map<std::string, ComPtr<IDirect3DTexture9>> names;
    // Keyed by raw pointer, with entries only for textures that loaded; each count is the number
    // of part slots holding that texture.
    std::map<IDirect3DTexture9*, int> counts;
    // AcquireTexture loads by the name exactly as given; this path is only stored and returned
    // here.
    DXString texturePath;
};

TextureCache& Cache() {
    // Never destroyed: textures the device shutdown did not clear are not released after the
    // device and its GL context are gone.
    static TextureCache* cache = new TextureCache;
    return *cache;
}

// Returns null without a device, for zero bytes, or when creation fails; the managed pool lets the
// buffer survive a device reset.
ComPtr<IDirect3DVertexBuffer9> MakeVertexBuffer(const void* data, UINT bytes) {
    IDirect3DDevice9* device = GetDevice();
    ComPtr<IDirect3DVertexBuffer9> buffer;
    if (device == nullptr || bytes == 0) return nullptr;
    if (device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kMeshVertexFormat, D3DPOOL_MANAGED,
                                   buffer.GetAddressOf(), nullptr) != D3D_OK)
        return nullptr;
    void* dst = nullptr;
    // The whole buffer is locked (offset 0, size 0), so data must hold at least bytes bytes.
    if (buffer->Lock(0, 0, &dst, 0) == D3D_OK && dst != nullptr) {
        std::memcpy(dst, data, bytes);
        buffer->Unlock();
    }
    return buffer;
}

ComPtr<IDirect3DIndexBuffer9> MakeIndexBuffer(const void* data, UINT bytes) {
    IDirect3DDevice9* device = GetDevice();
    ComPtr<IDirect3DIndexBuffer9> buffer;
    if (device == nullptr || bytes == 0) return nullptr;
    // Indices are 16-bit, which is why callers pass count × 2 as the size.
    if (device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  buffer.GetAddressOf(), nullptr) != D3D_OK)
        return nullptr;
    void* dst = nullptr;
    if (buffer->Lock(0, 0, &dst, 0) == D3D_OK && dst != nullptr) {
        std::memcpy(dst, data, bytes);
        buffer->Unlock();
    }
    return buffer;
}

// A copy of a buffer's bytes (empty when it can't be read).
template <typename Buffer>
std::vector<std::uint8_t> ReadBuffer(Buffer* buffer, UINT bytes) {
    // The caller passes the byte count; an empty result lets it see a failed read by comparing
    // sizes.
    std::vector<std::uint8_t> out;
    void* src = nullptr;
    if (buffer == nullptr || bytes == 0) return out;
    if (buffer->Lock(0, 0, &src, D3DLOCK_READONLY) == D3D_OK && src != nullptr) {
        out.assign(static_cast<const std::uint8_t*>(src),
                   static_cast<const std::uint8_t*>(src) + bytes);
        buffer->Unlock();
    }
    return out;
}

}  // namespace

MeshVertex MakeMeshVertex(float x, float y, float z, float nx, float ny, float nz, float u,
                          float v) {
    // Both texture coordinate sets get the same (u, v), so stage 1 samples like stage 0 unless its
    // coordinates are redirected.
    return MeshVertex{x, y, z, nx, ny, nz, u, v, u, v};
}

D3DMATERIAL9 DefaultMaterial() {
    D3DMATERIAL9 m{};
    // White in every term with no emission and zero power, so lighting alone sets the shade.
    m.Diffuse = m.Ambient = m.Specular = {1, 1, 1, 1};
    m.Emissive = {0, 0, 0, 0};
    m.Power = 0;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Texture cache

void AcquireTexture(const DXString& name, IDirect3DTexture9** texture) {
    if (texture == nullptr) return;
    *texture = nullptr;
    TextureCache& cache = Cache();
    const std::string key(name.CStr());
    // A name seen before is either a failure marker or a live texture; an entry whose count is
    // missing or zero falls through to a fresh load that replaces it.
    auto it = cache.names.find(key);
    if (it != cache.names.end()) {
        if (it->second == nullptr) return;  // failed before: not tried again
        auto count = cache.counts.find(it->second.Get());
        // The raw pointer handed out is not AddRef'd: the new slot is recorded only by this count.
        if (count != cache.counts.end() && count->second > 0) {
            ++count->second;
            *texture = it->second.Get();
            return;
        }
    }
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    ComPtr<IDirect3DTexture9> loaded;
    // On failure the pointer is cleared and null is stored under the name, so later calls for it
    // return null without loading again.
    if (D3DXCreateTextureFromFileA(device, key.c_str(), loaded.GetAddressOf()) != D3D_OK)
        loaded.Reset();
    if (loaded != nullptr) cache.counts[loaded.Get()] = 1;
    *texture = loaded.Get();
    // The move puts the only reference into the name map, and the returned pointer stays valid
    // while that entry exists.
    cache.names[key] = std::move(loaded);
}

// Counts only textures the cache owns; a null or foreign pointer leaves every count unchanged.
void AddTextureRef(IDirect3DTexture9* texture) {
    if (texture == nullptr) return;
    TextureCache& cache = Cache();
    for (const auto& [name, t] : cache.names) {
        if (t.Get() == texture) {
            ++cache.counts[texture];
            return;
        }
    }
}

void ReleaseTexture(IDirect3DTexture9* texture) {
    TextureCache& cache = Cache();
    auto count = cache.counts.find(texture);
    if (texture == nullptr || count == cache.counts.end()) return;
    // Example: two parts sharing a texture give a count of 2; the first release leaves 1 and keeps
    // it, the second erases both entries.
    if (--count->second > 0) return;
    cache.counts.erase(count);
    // The name's entry holds the cache's reference: erasing it releases the texture.
    for (auto it = cache.names.begin(); it != cache.names.end(); ++it) {
        if (it->second.Get() == texture) {
            cache.names.erase(it);
            break;
        }
    }
}

void SetTexturePath(const DXString& path) {
    Cache().texturePath = path;
}

const DXString& GetTexturePath() {
    return Cache().texturePath;
}

int TextureRefCount(IDirect3DTexture9* texture) {
    auto it = Cache().counts.find(texture);
    return it == Cache().counts.end() ? 0 : it->second;
}

int CachedTextureCount() {
    return static_cast<int>(Cache().counts.size());
}

// Also forgets the failed names, so each is tried again on the next AcquireTexture.
void ClearTextureCache() {
    TextureCache& cache = Cache();
    cache.counts.clear();
    cache.names.clear();  // releases the textures
}

// ---------------------------------------------------------------------------------------------
// MeshPart

MeshPart::MeshPart() = default;

// Gives back one cache count per filled slot, which each slot gained through AcquireTexture or
// AddTextureRef.
MeshPart::~MeshPart() {
    for (IDirect3DTexture9*& t : textures) {
        if (t != nullptr) ReleaseTexture(t);
        t = nullptr;
    }
}

void MeshPart::SetPartMaterial(const D3DMATERIAL9& m) {
    material = m;
    // Ambient follows diffuse, so ambient light tints the part the same way diffuse light does.
    material.Ambient = material.Diffuse;
}

void MeshPart::SetPartColor(float r, float g, float b) {
    material.Diffuse = material.Ambient = material.Specular = {r, g, b, 1};
    material.Emissive = {0, 0, 0, 0};
    material.Power = 0;
}

// The caller has already taken one cache count for texture; this method either keeps it in the
// slot or gives it back.
void MeshPart::SetPartTexture(IDirect3DTexture9* texture, int slot, int mode) {
    if (slot < 0 || slot > 1) {
        // No slot takes it: give back the reference the caller took for it.
        ReleaseTexture(texture);
        return;
    }
    if (texture != nullptr) {
        // Setting the same texture into its own slot again nets out: the caller's acquire makes
        // the count 2, and this release brings it back to 1.
        if (textures[slot] != nullptr)
            ReleaseTexture(textures[slot]);
        else
            ++textureCount;
        textures[slot] = texture;
        textureModes[slot] = mode;
        return;
    }
    if (textures[slot] != nullptr) {
        ReleaseTexture(textures[slot]);
        textures[slot] = nullptr;
        --textureCount;
    }
    // The mode resets even when the slot was already empty.
    textureModes[slot] = 0;
}

void MeshPart::MeasureBounds(const MeshVertex* vertices, UINT count) {
    if (vertices == nullptr || count == 0) {
        centre = {0, 0, 0};
        boundRadius = 0;
        return;
    }
    // The centre is the middle of the axis-aligned box, and the radius is the largest vertex
    // distance from it.
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (UINT i = 0; i < count; ++i) {
        const MeshVertex& v = vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    centre = (lo + hi) * 0.5f;
    // Any length is at least 0, so the first vertex replaces this start value. Example: (0,0,0),
    // (2,0,0) and (0,4,0) give centre (1,2,0), and each vertex is √5 ≈ 2.24 away, so the radius is
    // √5.
    boundRadius = -999999.0f;
    for (UINT i = 0; i < count; ++i) {
        const D3DXVECTOR3 d = D3DXVECTOR3(vertices[i].x, vertices[i].y, vertices[i].z) - centre;
        boundRadius = std::max(boundRadius, D3DXVec3Length(&d));
    }
}

void MeshPart::BuildPartBuffers(D3DPRIMITIVETYPE type, UINT vertices_, UINT indices_,
                                UINT primitives, const MeshVertex* vertices,
                                const std::uint16_t* indices, int stream) {
    // Only streams 0 and 1 exist; any other stream changes nothing.
    if (stream < 0 || stream > 1) return;
    vertexCount = vertices_;
    indexCount = indices_;
    primitiveCount = primitives;
    primitiveType = type;
    // The size is vertexCount × vertexStride, so the stride must be set before this call; a failed
    // buffer is stored as null, and DrawPart then skips the draw if this was stream 0.
    vertexBuffers[stream] = MakeVertexBuffer(vertices, vertexCount * vertexStride);
    indexBuffer = MakeIndexBuffer(indices, indexCount * 2);
    // Bounds come from the caller's array, not from the device buffer.
    MeasureBounds(vertices, vertexCount);
}

// The clone gets its own device buffers but shares the textures, taking one extra cache count per
// slot so each part's destructor releases its own.
std::unique_ptr<MeshPart> MeshPart::ClonePart(const MeshPart& source) {
    auto part = std::make_unique<MeshPart>();
    part->material = source.material;
    part->vertexCount = source.vertexCount;
    part->indexCount = source.indexCount;
    part->primitiveCount = source.primitiveCount;
    part->textureCount = source.textureCount;
    part->vertexStride = source.vertexStride;
    for (int s = 0; s < 2; ++s) {
        part->textures[s] = source.textures[s];
        part->textureModes[s] = source.textureModes[s];
        // A null slot passes null here, which AddTextureRef ignores.
        AddTextureRef(source.textures[s]);
    }
    part->streamMode = source.streamMode;
    part->primitiveType = source.primitiveType;
    part->tweenFactor = source.tweenFactor;
    part->viewDistance = source.viewDistance;
    part->centre = source.centre;
    part->boundRadius = source.boundRadius;
    part->transparent = source.transparent;
    // Only stream 0 is read, and its bytes fill both of the clone's streams.
    const UINT bytes = source.vertexCount * source.vertexStride;
    const std::vector<std::uint8_t> vertices = ReadBuffer(source.vertexBuffers[0].Get(), bytes);
    if (vertices.size() == bytes) {
        part->vertexBuffers[0] = MakeVertexBuffer(vertices.data(), bytes);
        part->vertexBuffers[1] = MakeVertexBuffer(vertices.data(), bytes);
    }
    const std::vector<std::uint8_t> indices =
        ReadBuffer(source.indexBuffer.Get(), source.indexCount * 2);
    // A failed or short read leaves the clone without an index buffer, so DrawPart draws nothing
    // for it.
    if (indices.size() == source.indexCount * 2u)
        part->indexBuffer = MakeIndexBuffer(indices.data(), source.indexCount * 2);
    return part;
}

void MeshPart::DrawPart() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    OpenScene();
    // Depth testing follows ObjectDepthTest each time a part is drawn.
    SetRenderStateCached(D3DRS_ZENABLE, ObjectDepthTest() ? 1 : 0);
    SetRenderStateCached(D3DRS_LIGHTING, 1);
    // Parts drawn one after another mostly share a material: sending it again would make the
    // device upload its uniforms for nothing.
    D3DMATERIAL9 current{};
    // If the material cannot be read back, it is sent anyway.
    if (device->GetMaterial(&current) != D3D_OK ||
        std::memcmp(&current, &material, sizeof material) != 0)
        device->SetMaterial(&material);
    // Each stage's states are set once, to what the draw needs: a state set and set back within
    // one call would make the device choose its shader again on every draw.
    std::uint32_t remaining = textureCount;
    for (DWORD s = 0; s < 2; ++s) {
        // By default stage s reads coordinate set s, and MakeMeshVertex fills both sets alike.
        DWORD coordinates = s;
        DWORD colorOp = D3DTOP_DISABLE;
        DWORD alphaOp = D3DTOP_MODULATE;
        IDirect3DTexture9* bound = nullptr;
        if (textures[s] != nullptr && remaining > 0) {
            if (textureModes[s] == 0) {
                SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
                colorOp = D3DTOP_MODULATE;
                bound = textures[s];
            } else if (textureModes[s] == 1) {
                device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s),
                                     &kSphereMapMatrix);
                SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                // The camera-space normal becomes the coordinates; COUNT2 keeps only the u and v
                // produced by kSphereMapMatrix.
                coordinates = D3DTSS_TCI_CAMERASPACENORMAL;
                colorOp = D3DTOP_MODULATE;
                bound = textures[s];
            }
            // A mode other than 0 or 1 leaves the stage disabled and unbound but still uses up one
            // of the count.
            --remaining;
        } else {
            // An empty stage passes its second argument on. At stage 1 that is normally the
            // current colour, and ending the stages there gives the same without a change of
            // state between parts and after them.
            const bool passesCurrent =
                s == 1 && GetCachedTextureStageState(1, D3DTSS_COLORARG2) == D3DTA_CURRENT;
            colorOp = passesCurrent ? D3DTOP_DISABLE : D3DTOP_SELECTARG2;
            alphaOp = D3DTOP_DISABLE;
        }
        SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, coordinates);
        SetTextureStageStateCached(s, D3DTSS_COLOROP, colorOp);
        SetTextureStageStateCached(s, D3DTSS_ALPHAOP, alphaOp);
        device->SetTexture(s, bound);
    }
    // Only stream 0 is bound, with vertexCount as the vertex range and indices starting at 0.
    if (vertexBuffers[0] != nullptr && indexBuffer != nullptr) {
        device->SetStreamSource(0, vertexBuffers[0].Get(), 0, vertexStride);
        device->SetIndices(indexBuffer.Get());
        device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), 0, 0,
                                     vertexCount, 0, primitiveCount);
    }
    // These restore the stage ops that other drawing expects; stage 0's texture stays bound, and
    // only stage 1's is cleared.
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(1, nullptr);
}

}  // namespace vemtrax
