// Heightmap terrains: creation from a height bitmap and an optional light map, the quadtree of
// 17 × 17-vertex leaves with their managed vertex buffers, textures, culled drawing, deletion, the
// terrain table and its end at device shutdown.
#include "engine/3d/terrain.h"

#include <cstdio>
#include <cstring>

#include "engine/3d/3d.h"
#include "engine/3d/mesh_part.h"
#include "engine/3d/scene3d.h"
#include "engine/3d/terrain_bitmap.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "platform/image/d3dx_image.h"

namespace vemtrax {

namespace {

std::unique_ptr<TerrainTable>& TableSlot() {
    static std::unique_ptr<TerrainTable> table;
    return table;
}

// Reads the bytes a side × side bitmap needs (never more, whatever the file's size) and takes its
// texels. A failure is logged with the file's name and the reason.
bool ReadTerrainFile(const DXString& name, int side, const char* what,
                     std::vector<std::uint8_t>* values) {
    const char* why = "cannot be opened";
    bool ok = false;
    if (std::FILE* f = std::fopen(name.CStr(), "rb")) {
        std::vector<std::uint8_t> bytes(TerrainBitmapBytes(side));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        ok = ReadTerrainBitmap(bytes.data(), bytes.size(), side, values, &why);
    }
    if (!ok) {
        DXString line("CreateTerrain : cannot read ");
        line.Append(what);
        line.Append(" ");
        line.Append(name);
        line.Append(" (");
        line.Append(why);
        line.Append(")");
        DebugLog(line);
    }
    return ok;
}

ComPtr<IDirect3DIndexBuffer9> MakeStripBuffer() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return nullptr;
    const std::vector<std::uint16_t> indices = TerrainStripIndices();
    const UINT bytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    ComPtr<IDirect3DIndexBuffer9> buffer;
    if (device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  buffer.GetAddressOf(), nullptr) != D3D_OK)
        return nullptr;
    void* dst = nullptr;
    if (buffer == nullptr || buffer->Lock(0, 0, &dst, 0) != D3D_OK || dst == nullptr)
        return nullptr;
    std::memcpy(dst, indices.data(), bytes);
    buffer->Unlock();
    return buffer;
}

// The 289 vertices of a leaf, filled row by row.
void FillLeaf(const Terrain& terrain, const TerrainNode& leaf, const std::uint8_t* lightMap,
              ColorVertex* out) {
    for (int q = 0; q < kTerrainLeafRow; ++q) {
        for (int r = 0; r < kTerrainLeafRow; ++r) {
            ColorVertex& v = out[q * kTerrainLeafRow + r];
            const D3DXVECTOR3 p = TerrainLeafPosition(terrain, leaf, q, r);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            v.u = static_cast<float>(leaf.x0 + r) / kTerrainSize;
            v.v = static_cast<float>(kTerrainSize - (leaf.z0 + q)) / kTerrainSize;
            v.u2 = 90 * v.u;
            v.v2 = 90 * v.v;
            v.diffuse = 0xFFFFFFFFu;
            if (lightMap != nullptr) {
                const std::uint32_t l =
                    lightMap[((leaf.z0 + q) & (kLightMapSize - 1)) * kLightMapSize +
                             ((leaf.x0 + r) & (kLightMapSize - 1))];
                v.diffuse = 0xFF000000u | l << 16 | l << 8 | l;
            }
        }
    }
}

ComPtr<IDirect3DVertexBuffer9> MakeLeafBuffer(const Terrain& terrain, const TerrainNode& leaf,
                                              const std::uint8_t* lightMap) {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return nullptr;
    ComPtr<IDirect3DVertexBuffer9> buffer;
    if (device->CreateVertexBuffer(kTerrainLeafVertices * sizeof(ColorVertex), D3DUSAGE_WRITEONLY,
                                   kColorVertexFormat, D3DPOOL_MANAGED, buffer.GetAddressOf(),
                                   nullptr) != D3D_OK)
        return nullptr;
    void* dst = nullptr;
    if (buffer == nullptr || buffer->Lock(0, 0, &dst, 0) != D3D_OK || dst == nullptr)
        return nullptr;
    FillLeaf(terrain, leaf, lightMap, static_cast<ColorVertex*>(dst));
    buffer->Unlock();
    return buffer;
}

// The node over the square of half size `halfSize` at `centre`; (cx, cz) is the same centre and
// halfCells the same half size counted in cells, so that a leaf's first sample is exact whatever
// the rounding of the world coordinates.
std::unique_ptr<TerrainNode> BuildTerrainNode(const Terrain& terrain, const std::uint8_t* lightMap,
                                              const D3DXVECTOR3& centre, float halfSize,
                                              float height, int cx, int cz, int halfCells) {
    auto node = std::make_unique<TerrainNode>();
    node->centre = centre;
    node->halfSize = halfSize;
    node->height = height;
    if (halfCells > kTerrainLeafGrid / 2) {
        const float half = halfSize / 2;
        const int h = halfCells / 2;
        const struct {
            float dx, dz;
            int sx, sz;
        } order[4] = {
            {-half, half, -1, 1}, {half, half, 1, 1}, {half, -half, 1, -1}, {-half, -half, -1, -1}};
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3 c(centre.x + order[i].dx, 0, centre.z + order[i].dz);
            node->children[static_cast<std::size_t>(i)] = BuildTerrainNode(
                terrain, lightMap, c, half, height, cx + order[i].sx * h, cz + order[i].sz * h, h);
        }
        return node;
    }
    node->leaf = true;
    node->x0 = cx - kTerrainLeafGrid / 2 + kTerrainHalfSize;
    node->z0 = cz - kTerrainLeafGrid / 2 + kTerrainHalfSize;
    // A failed buffer leaves the leaf without vertices: it is not drawn, and its hit test works
    // from the heights.
    node->vertexBuffer = MakeLeafBuffer(terrain, *node, lightMap);
    return node;
}

// A terrain with its cell size, the shared strip and the hit-test triangles, heights all 0.
std::unique_ptr<Terrain> NewTerrain(float cellScale) {
    auto terrain = std::make_unique<Terrain>();
    terrain->cellSize = cellScale * kTerrainCellFactor;
    terrain->world = IdentityMatrix();
    // Without its index buffer a terrain is still made whole, so that heights and hit tests
    // work; it just draws nothing.
    terrain->indexBuffer = MakeStripBuffer();
    if (terrain->indexBuffer == nullptr) DebugLog("CreateTerrain : cannot create index buffer");
    terrain->hitIndices = TerrainHitIndices();
    terrain->heights.assign(static_cast<std::size_t>(kTerrainSize) * kTerrainSize, 0.0f);
    return terrain;
}

int PlaceTerrain(std::unique_ptr<Terrain> terrain) {
    std::unique_ptr<TerrainTable>& table = TableSlot();
    if (table == nullptr) table = std::make_unique<TerrainTable>();
    return table->Add(std::move(terrain));
}

void DrawTerrainNode(IDirect3DDevice9* device, const TerrainNode& node, const Frustum* frustum) {
    int c = 2;
    if (frustum != nullptr) {
        const D3DXVECTOR3 minimum(node.centre.x - node.halfSize, 0, node.centre.z - node.halfSize);
        const D3DXVECTOR3 maximum(node.centre.x + node.halfSize, node.height,
                                  node.centre.z + node.halfSize);
        c = frustum->ClassifyBox(minimum, maximum);
        if (c == 0) return;
    }
    if (node.leaf) {
        if (node.vertexBuffer == nullptr) return;
        device->SetStreamSource(0, node.vertexBuffer.Get(), 0, sizeof(ColorVertex));
        device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, node.vertexCount, 0,
                                     node.primitiveCount);
        return;
    }
    for (const auto& child : node.children)
        if (child != nullptr) DrawTerrainNode(device, *child, c == 2 ? nullptr : frustum);
}

}  // namespace

TerrainTable* GetTerrainTable() {
    return TableSlot().get();
}

void DeleteTerrainTable() {
    TableSlot().reset();
}

Terrain* FindTerrain(int handle) {
    TerrainTable* table = GetTerrainTable();
    return table != nullptr ? table->Get(handle) : nullptr;
}

const char* TerrainFault(int handle) {
    return FindTerrain(handle) != nullptr ? nullptr : "no terrain has this handle";
}

std::vector<std::uint16_t> TerrainStripIndices() {
    std::vector<std::uint16_t> indices;
    indices.reserve(kTerrainStripIndices);
    for (int r = 0; r < kTerrainLeafGrid; ++r) {
        for (int c = 0; c < kTerrainLeafRow; ++c) {
            indices.push_back(static_cast<std::uint16_t>(c + r * kTerrainLeafRow));
            indices.push_back(static_cast<std::uint16_t>(c + (r + 1) * kTerrainLeafRow));
        }
        if (r + 1 < kTerrainLeafGrid) {
            // Two degenerate triangles join this row to the next.
            indices.push_back(static_cast<std::uint16_t>((r + 1) * kTerrainLeafRow + 16));
            indices.push_back(static_cast<std::uint16_t>((r + 1) * kTerrainLeafRow));
        }
    }
    return indices;
}

std::vector<std::uint16_t> TerrainHitIndices() {
    std::vector<std::uint16_t> indices;
    indices.reserve(kTerrainHitIndices);
    for (int r = 0; r < kTerrainLeafGrid; ++r) {
        for (int c = 0; c < kTerrainLeafGrid; ++c) {
            const int e = c + r * kTerrainLeafRow;
            for (int i : {e + 1, e, e + 17, e + 1, e + 17, e + 18})
                indices.push_back(static_cast<std::uint16_t>(i));
        }
    }
    return indices;
}

D3DXVECTOR3 TerrainLeafPosition(const Terrain& terrain, const TerrainNode& leaf, int q, int r) {
    const float s = 2 * leaf.halfSize;
    const float x = s * (static_cast<float>(r) / kTerrainLeafGrid - 0.5f) + leaf.centre.x;
    const float z = s * (static_cast<float>(q) / kTerrainLeafGrid - 0.5f) + leaf.centre.z;
    const std::size_t k = static_cast<std::size_t>(((leaf.x0 + r) & kTerrainWrap) +
                                                   ((leaf.z0 + q) & kTerrainWrap) * kTerrainSize);
    return {x, terrain.heights[k], z};
}

int CreateTerrain(const DXString& heightFile, const DXString& lightFile, float cellScale,
                  float heightScale) {
    VEMTRAX_CHECK_NAME(heightFile.CStr(), DeviceFault());
    std::unique_ptr<Terrain> terrain = NewTerrain(cellScale);
    std::vector<std::uint8_t> values;
    // A height file that can't be read (missing, not a 24-bit bitmap, too short) gives a terrain
    // of height 0 everywhere; it is still made and its handle returned.
    if (ReadTerrainFile(heightFile, kTerrainSize, "height file", &values))
        for (std::size_t k = 0; k < values.size(); ++k)
            terrain->heights[k] = heightScale * static_cast<float>(values[k]);
    std::vector<std::uint8_t> light;
    const std::uint8_t* lightMap = nullptr;
    // A light map that can't be read leaves the vertices white, as "white" does.
    if (lightFile.Differs("white") &&
        ReadTerrainFile(lightFile, kLightMapSize, "light map", &light))
        lightMap = light.data();
    const float halfSize = kTerrainHalfSize * terrain->cellSize;
    terrain->root = BuildTerrainNode(*terrain, lightMap, D3DXVECTOR3(0, 0, 0), halfSize,
                                     heightScale * kTerrainSize, 0, 0, kTerrainHalfSize);
    return PlaceTerrain(std::move(terrain));
}

int CreateFlatTerrain(float cellScale, float extra) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    (void)extra;  // accepted and not used
    std::unique_ptr<Terrain> terrain = NewTerrain(cellScale);
    const float halfSize = kTerrainHalfSize * terrain->cellSize;
    terrain->root = BuildTerrainNode(*terrain, nullptr, D3DXVECTOR3(0, 0, 0), halfSize,
                                     kTerrainSize, 0, 0, kTerrainHalfSize);
    return PlaceTerrain(std::move(terrain));
}

void SetTerrainTextures(int handle, const DXString& baseFile, const DXString& detailFile) {
    VEMTRAX_CHECK(handle, TerrainFault(handle));
    Terrain* terrain = FindTerrain(handle);
    IDirect3DDevice9* device = GetDevice();
    if (terrain == nullptr || device == nullptr) return;
    // The earlier textures are released; a file that fails to load leaves its stage empty.
    if (D3DXCreateTextureFromFileA(device, baseFile.CStr(),
                                   terrain->baseTexture.ReleaseAndGetAddressOf()) != D3D_OK)
        terrain->baseTexture.Reset();
    if (D3DXCreateTextureFromFileA(device, detailFile.CStr(),
                                   terrain->detailTexture.ReleaseAndGetAddressOf()) != D3D_OK)
        terrain->detailTexture.Reset();
}

void DrawTerrain(int handle) {
    VEMTRAX_CHECK(handle, TerrainFault(handle));
    Terrain* terrain = FindTerrain(handle);
    IDirect3DDevice9* device = GetDevice();
    // Without its index buffer a terrain has nothing to draw with.
    if (terrain == nullptr || device == nullptr || terrain->indexBuffer == nullptr ||
        terrain->root == nullptr)
        return;
    OpenScene();
    device->SetTransform(D3DTS_WORLD, &terrain->world);
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTexture(0, terrain->baseTexture.Get());
    SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, 1);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTexture(1, terrain->detailTexture.Get());
    device->SetFVF(kColorVertexFormat);
    device->SetIndices(terrain->indexBuffer.Get());
    // Without an active camera nothing is culled: the whole terrain is drawn.
    const Camera* camera = ActiveCamera();
    DrawTerrainNode(device, *terrain->root, camera != nullptr ? camera->frustum.get() : nullptr);
    device->SetTexture(1, nullptr);
    SetRenderStateCached(D3DRS_LIGHTING, 1);
}

void DeleteTerrain(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, TerrainFault(handle)));
    if (TerrainTable* table = GetTerrainTable()) table->Remove(handle);
}

}  // namespace vemtrax
