// Heightmap terrains (engine-internal): the record, its quadtree, the table, and the pieces the
// drawing and the hit tests share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/handle_table.h"
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

constexpr int kTerrainSize = 512;  // samples per side
constexpr int kTerrainHalfSize = 256;
constexpr int kTerrainWrap = 511;
constexpr int kLightMapSize = 256;
constexpr int kTerrainLeafGrid = 16;                                     // cells per leaf side
constexpr int kTerrainLeafRow = kTerrainLeafGrid + 1;                    // vertices per leaf row
constexpr int kTerrainLeafVertices = kTerrainLeafRow * kTerrainLeafRow;  // 289
constexpr int kTerrainStripIndices = 574;
constexpr int kTerrainStripPrimitives = 572;
constexpr int kTerrainHitIndices = 1536;
constexpr float kTerrainCellFactor = 0.00390625f;  // cell size = cell scale ÷ 256

struct TerrainNode {
    TerrainNode() = default;
    TerrainNode(const TerrainNode&) = delete;
    TerrainNode& operator=(const TerrainNode&) = delete;

    D3DXVECTOR3 centre{0, 0, 0};  // y is 0
    float halfSize = 0;
    float height = 0;  // top of the culling box; half extent in y for the segment tests
    ComPtr<IDirect3DVertexBuffer9> vertexBuffer;           // leaves only; null when it failed
    std::array<std::unique_ptr<TerrainNode>, 4> children;  // (−x,+z), (+x,+z), (+x,−z), (−x,−z)
    std::uint32_t vertexCount = kTerrainLeafVertices;
    std::uint32_t primitiveCount = kTerrainStripPrimitives;
    std::uint32_t grid = kTerrainLeafGrid;
    // A leaf is marked as one, so that a leaf whose vertex buffer failed is never taken for an
    // inner node without children.
    bool leaf = false;
    // Leaves: the sample column and row of the first vertex.
    int x0 = 0;
    int z0 = 0;
};

struct Terrain {
    Terrain() = default;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    std::unique_ptr<TerrainNode> root;
    float cellSize = 0;
    ComPtr<IDirect3DTexture9> baseTexture;
    ComPtr<IDirect3DTexture9> detailTexture;
    std::vector<float> heights;                 // sample (i, j) at j·512 + i
    ComPtr<IDirect3DIndexBuffer9> indexBuffer;  // null when it could not be made
    std::vector<std::uint16_t> hitIndices;
    D3DXMATRIX world;
};

using TerrainTable = HandleTable<Terrain>;
TerrainTable* GetTerrainTable();       // null until the first terrain
void DeleteTerrainTable();             // every terrain with its buffers and textures
Terrain* FindTerrain(int handle);      // null for a handle that names nothing
const char* TerrainFault(int handle);  // for the checking mode: null when it names a terrain

// The strip of one leaf (574 indices) and the triangle list of its hit test (1536 indices).
std::vector<std::uint16_t> TerrainStripIndices();
std::vector<std::uint16_t> TerrainHitIndices();

// Vertex (row q, column r) of a leaf: the position its vertex buffer holds.
D3DXVECTOR3 TerrainLeafPosition(const Terrain& terrain, const TerrainNode& leaf, int q, int r);

// The segment tests of TerrainHitsSegment.
bool SegmentTouchesBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents,
                       const D3DXVECTOR3& p1, const D3DXVECTOR3& p2);
bool SegmentHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                         const D3DXVECTOR3& p1, const D3DXVECTOR3& p2);

}  // namespace vemtrax
