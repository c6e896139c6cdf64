// Mesh parts, their vertex formats and the texture cache (engine-internal).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/dxstring.h"
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(MeshVertex) == 40, "MeshVertex is 40 bytes");
constexpr DWORD kMeshVertexFormat = 0x212;  // XYZ | NORMAL | TEX2

struct ColorVertex {
    float x, y, z;
    std::uint32_t diffuse;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(ColorVertex) == 32, "ColorVertex is 32 bytes");
constexpr DWORD kColorVertexFormat = 0x242;  // XYZ | DIFFUSE | TEX2

MeshVertex MakeMeshVertex(float x, float y, float z, float nx, float ny, float nz, float u,
                          float v);

D3DMATERIAL9 DefaultMaterial();

class MeshPart {
  public:
    MeshPart();
    ~MeshPart();
    MeshPart(const MeshPart&) = delete;
    MeshPart& operator=(const MeshPart&) = delete;

    void SetPartMaterial(const D3DMATERIAL9& m);
    void SetPartColor(float r, float g, float b);
    // Slots outside 0..1 are ignored. The caller has taken one cache reference for the texture.
    void SetPartTexture(IDirect3DTexture9* texture, int slot, int mode);
    void BuildPartBuffers(D3DPRIMITIVETYPE type, UINT vertexCount, UINT indexCount,
                          UINT primitiveCount, const MeshVertex* vertices,
                          const std::uint16_t* indices, int stream);
    // Recomputes centre and boundRadius from the stream-0 vertices.
    void MeasureBounds(const MeshVertex* vertices, UINT count);
    static std::unique_ptr<MeshPart> ClonePart(const MeshPart& source);
    void DrawPart();

    D3DMATERIAL9 material{};
    // Counted by the texture cache, which holds the Direct3D reference.
    IDirect3DTexture9* textures[2] = {nullptr, nullptr};
    ComPtr<IDirect3DVertexBuffer9> vertexBuffers[2];
    ComPtr<IDirect3DIndexBuffer9> indexBuffer;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t primitiveCount = 0;
    std::uint32_t textureCount = 0;
    std::uint32_t vertexStride = sizeof(MeshVertex);
    std::int32_t textureModes[2] = {0, 0};
    // Only stream mode 0 is drawn: nothing in the engine produces tweened parts, and a part in
    // mode 1 draws its stream 0.
    std::int32_t streamMode = 0;
    std::int32_t primitiveType = D3DPT_TRIANGLELIST;
    float tweenFactor = 0;
    float viewDistance = 0;
    D3DXVECTOR3 centre{0, 0, 0};
    float boundRadius = 0;
    std::uint8_t transparent = 0;
};

// The texture cache.
void AcquireTexture(const DXString& name, IDirect3DTexture9** texture);
void AddTextureRef(IDirect3DTexture9* texture);
void ReleaseTexture(IDirect3DTexture9* texture);
const DXString& GetTexturePath();
// The number of parts that hold the texture (0 when it is not cached).
int TextureRefCount(IDirect3DTexture9* texture);
int CachedTextureCount();
// Forgets every entry (the textures have all been given back by then); a failed name is tried
// again on a new device.
void ClearTextureCache();

}  // namespace vemtrax
