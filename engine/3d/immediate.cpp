// Immediate 3D drawing: a textured mesh from arrays, a line in the drawing colour, and a
// camera-facing billboard, sent at once from temporary vertex arrays.
#include <cmath>
#include <vector>

#include "engine/3d/scene3d.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

// The frame texture at selected frame + offset; null (drawn untextured) for a handle that names
// no image or a frame it does not have.
IDirect3DTexture9* FrameTexture(int image, int frameOffset) {
    ImageRecord* record = GetImageRecord(image);
    if (record == nullptr) return nullptr;
    const long long index = static_cast<long long>(record->selectedFrame) + frameOffset;
    if (index < 0 || index >= static_cast<long long>(record->textures.size())) return nullptr;
    return record->textures[static_cast<std::size_t>(index)].Get();
}

// For the checking mode: image 0 draws untextured by design; any other must name an image.
const char* TextureFault(int image) {
    return image == 0 ? DeviceFault() : ImageFault(image);
}

// Vertices a primitive count needs; 0 for an unknown type.
long long VerticesNeeded(int type, long long primitives) {
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        default:
            return 0;
    }
}

void StageZeroOnlyTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
    SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTexture(1, nullptr);
    device->SetTexture(0, texture);
}

}  // namespace

void DrawMesh3D(float x, float y, float z, const float* positions, const float* normals,
                const float* textureCoordinates, int primitiveType, int vertexCount,
                int primitiveCount, int image, int frameOffset) {
    VEMTRAX_CHECK(image, TextureFault(image));
    IDirect3DDevice9* device = GetDevice();
    // Nothing is drawn for missing arrays, empty counts, or a primitive count that would read
    // past the vertices given.
    const long long needed = VerticesNeeded(primitiveType, primitiveCount);
    if (device == nullptr || positions == nullptr || normals == nullptr ||
        textureCoordinates == nullptr || vertexCount <= 0 || primitiveCount <= 0 || needed == 0 ||
        needed > vertexCount)
        return;
    OpenScene();
    D3DMATERIAL9 material = DefaultMaterial();
    material.Ambient = material.Diffuse;
    device->SetMaterial(&material);
    std::vector<MeshVertex> vertices(static_cast<std::size_t>(vertexCount));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const float* p = positions + 3 * i;
        const float* n = normals + 3 * i;
        const float* t = textureCoordinates + 2 * i;
        vertices[i] = MakeMeshVertex(p[0], p[1], p[2], n[0], n[1], n[2], t[0], t[1]);
    }
    SetRenderStateCached(D3DRS_LIGHTING, 1);
    SetTextureFilter(2);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, x, y, z);
    device->SetTransform(D3DTS_WORLD, &world);
    StageZeroOnlyTexture(device, FrameTexture(image, frameOffset));
    device->SetFVF(kMeshVertexFormat);
    device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitiveType),
                            static_cast<UINT>(primitiveCount), vertices.data(), sizeof(MeshVertex));
    device->SetTexture(0, nullptr);
}

void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    const std::uint32_t color = GetDrawColor();
    const ColorVertex line[2] = {{x1, y1, z1, color, 0, 0, 0, 0}, {x2, y2, z2, color, 0, 0, 0, 0}};
    OpenScene();
    const D3DXMATRIX world = IdentityMatrix();
    device->SetTransform(D3DTS_WORLD, &world);
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    device->SetTexture(0, nullptr);
    device->SetFVF(kColorVertexFormat);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ColorVertex));
    SetRenderStateCached(D3DRS_LIGHTING, 1);
}

void DrawBillboard(float x, float y, float z, float s, std::uint32_t color, int image,
                   int frameOffset) {
    VEMTRAX_CHECK(image, TextureFault(image));
    IDirect3DDevice9* device = GetDevice();
    Camera* camera = ActiveCamera();
    // A billboard faces a camera: without one, or without a size, nothing is drawn.
    if (device == nullptr || camera == nullptr || !(s > 0)) return;
    D3DXMATRIX world = camera->cameraMatrix;
    world._41 = x;
    world._42 = y;
    world._43 = z;
    const ColorVertex quad[4] = {{-s, -s, 0, color, 0, 1, 0, 1},
                                 {-s, s, 0, color, 0, 0, 0, 0},
                                 {s, -s, 0, color, 1, 1, 1, 1},
                                 {s, s, 0, color, 1, 0, 1, 0}};
    OpenScene();
    device->SetTransform(D3DTS_WORLD, &world);
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    StageZeroOnlyTexture(device, FrameTexture(image, frameOffset));
    device->SetFVF(kColorVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    device->SetTexture(0, nullptr);
    SetRenderStateCached(D3DRS_LIGHTING, 1);
}

}  // namespace vemtrax
