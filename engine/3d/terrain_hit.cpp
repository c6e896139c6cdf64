// Terrain queries: the bilinear height at a point and whether a segment crosses the surface.
#include <algorithm>
#include <cmath>

#include "engine/3d/3d.h"
#include "engine/3d/mesh_part.h"
#include "engine/3d/terrain.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

// The positions of a leaf's 289 vertices: from its vertex buffer, or, for a leaf whose buffer
// failed or can't be locked, from the heights, which give the same positions.
void LeafPositions(const Terrain& terrain, const TerrainNode& leaf, D3DXVECTOR3* out) {
    void* src = nullptr;
    if (leaf.vertexBuffer != nullptr &&
        leaf.vertexBuffer->Lock(0, 0, &src, D3DLOCK_READONLY) == D3D_OK && src != nullptr) {
        const auto* v = static_cast<const ColorVertex*>(src);
        for (int i = 0; i < kTerrainLeafVertices; ++i) out[i] = {v[i].x, v[i].y, v[i].z};
        leaf.vertexBuffer->Unlock();
        return;
    }
    for (int q = 0; q < kTerrainLeafRow; ++q)
        for (int r = 0; r < kTerrainLeafRow; ++r)
            out[q * kTerrainLeafRow + r] = TerrainLeafPosition(terrain, leaf, q, r);
}

bool NodeHitsSegment(const Terrain& terrain, const TerrainNode& node, const D3DXVECTOR3& p1,
                     const D3DXVECTOR3& p2) {
    // A negative height scale makes the height negative: the box still spans it.
    const D3DXVECTOR3 extents(node.halfSize, std::fabs(node.height), node.halfSize);
    if (!SegmentTouchesBox(node.centre, extents, p1, p2)) return false;
    if (node.leaf) {
        D3DXVECTOR3 positions[kTerrainLeafVertices];
        LeafPositions(terrain, node, positions);
        const std::vector<std::uint16_t>& k = terrain.hitIndices;
        for (std::size_t i = 0; i + 2 < k.size(); i += 3)
            if (SegmentHitsTriangle(positions[k[i]], positions[k[i + 1]], positions[k[i + 2]], p1,
                                    p2))
                return true;
        return false;
    }
    for (const auto& child : node.children)
        if (child != nullptr && NodeHitsSegment(terrain, *child, p1, p2)) return true;
    return false;
}

// The sample index and the fraction past it along one axis. The index is the floor, so that a
// point left of sample 0 interpolates between the last and the first sample as the wrap says,
// and it is reduced to the grid before it becomes an integer.
bool SplitCoordinate(float f, int* index, float* fraction) {
    if (!std::isfinite(f)) return false;
    const double whole = std::floor(static_cast<double>(f));
    *fraction = static_cast<float>(static_cast<double>(f) - whole);
    *index = static_cast<int>(std::fmod(whole, static_cast<double>(kTerrainSize)));
    return true;
}

}  // namespace

float GetTerrainHeight(int handle, float x, float z) {
    VEMTRAX_CHECK(handle, TerrainFault(handle));
    const Terrain* terrain = FindTerrain(handle);
    if (terrain == nullptr) return 0;
    const float fx = kTerrainHalfSize + x / terrain->cellSize;
    const float fz = kTerrainHalfSize + z / terrain->cellSize;
    int ix = 0, iz = 0;
    float tx = 0, tz = 0;
    // A point that is no number, or lies at infinity, has no height: 0.
    if (!SplitCoordinate(fx, &ix, &tx) || !SplitCoordinate(fz, &iz, &tz)) return 0;
    const std::vector<float>& h = terrain->heights;
    const auto at = [&h](int column, int row) {
        return h[static_cast<std::size_t>((column & kTerrainWrap) +
                                          (row & kTerrainWrap) * kTerrainSize)];
    };
    return ((1 - tx) * at(ix, iz) + tx * at(ix + 1, iz)) * (1 - tz) +
           tz * ((1 - tx) * at(ix, iz + 1) + tx * at(ix + 1, iz + 1));
}

bool TerrainHitsSegment(int handle, const D3DVECTOR& p1, const D3DVECTOR& p2) {
    VEMTRAX_CHECK(handle, TerrainFault(handle));
    const Terrain* terrain = FindTerrain(handle);
    if (terrain == nullptr || terrain->root == nullptr) return false;
    return NodeHitsSegment(*terrain, *terrain->root, p1, p2);
}

bool SegmentTouchesBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& e, const D3DXVECTOR3& p1,
                       const D3DXVECTOR3& p2) {
    D3DXVECTOR3 d;
    const D3DXVECTOR3 span = p2 - p1;
    D3DXVec3Normalize(&d, &span);
    const D3DXVECTOR3 m = (p1 + p2) * 0.5f;
    const float l = D3DXVec3Length(&span) * 0.5f;
    const D3DXVECTOR3 t = centre - m;
    using std::fabs;
    if (fabs(t.x) > fabs(d.x) * l + e.x) return false;
    if (fabs(t.y) > fabs(d.y) * l + e.y) return false;
    if (fabs(t.z) > fabs(d.z) * l + e.z) return false;
    if (fabs(t.y * d.z - t.z * d.y) > e.y * fabs(d.z) + e.z * fabs(d.y)) return false;
    if (fabs(t.z * d.x - t.x * d.z) > e.x * fabs(d.z) + e.z * fabs(d.x)) return false;
    if (fabs(t.x * d.y - t.y * d.x) > e.x * fabs(d.y) + e.y * fabs(d.x)) return false;
    return true;
}

bool SegmentHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                         const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) {
    D3DXVECTOR3 n;
    const D3DXVECTOR3 ca = c - a, ba = b - a;
    D3DXVec3Cross(&n, &ca, &ba);
    D3DXVec3Normalize(&n, &n);
    const float dPlane = -D3DXVec3Dot(&n, &a);
    const float da = D3DXVec3Dot(&n, &p1) + dPlane;
    const float db = D3DXVec3Dot(&n, &p2) + dPlane;
    if (da * db >= 0) return false;  // not strictly across the plane
    D3DXVECTOR3 dir;
    const D3DXVECTOR3 span = p2 - p1;
    D3DXVec3Normalize(&dir, &span);
    const float k = D3DXVec3Dot(&n, &dir);
    D3DXVECTOR3 point = p1;
    if (k != 0) point = p1 + dir * (-(D3DXVec3Dot(&n, &p1) + dPlane) / k);
    const D3DXVECTOR3 corners[3] = {a - point, b - point, c - point};
    // A crossing within a hundredth of the shortest edge of a corner is on that corner. On a
    // slope the crossing of a segment through a sample lands a rounding error off the corner, in
    // a direction rounding picks, and the angles seen from there can sum to a quarter turn short;
    // a hundredth of an edge is far beyond rounding even at the terrain's rim.
    const D3DXVECTOR3 cb = c - b;
    const float shortestEdge =
        std::min({D3DXVec3Length(&ba), D3DXVec3Length(&ca), D3DXVec3Length(&cb)});
    const float cornerReach = 0.01f * shortestEdge;
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3& u = corners[i];
        const D3DXVECTOR3& v = corners[(i + 1) % 3];
        const float lengths = D3DXVec3Length(&u) * D3DXVec3Length(&v);
        // A crossing on an edge sees that edge under half a turn even when rounding puts the
        // cosine just past −1: that must not count as a miss either, or a segment along a
        // cell's edge would pass through the surface.
        if (lengths == 0 || D3DXVec3Length(&u) <= cornerReach) return true;
        const float angle = std::acos(std::clamp(D3DXVec3Dot(&u, &v) / lengths, -1.0f, 1.0f));
        if (!std::isnan(angle)) sum += angle;
    }
    return sum > 0.9999f * 6.2831855f;
}

}  // namespace vemtrax
