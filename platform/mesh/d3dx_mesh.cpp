// The system-memory mesh, byte buffers, cloning between vertex formats, adjacency, attribute
// sorting and normal computation.
#include "platform/mesh/d3dx_mesh.h"
#include "platform/gpu/vertex_layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/limits.h"

namespace vemtrax {

namespace {

// Marks "no neighbour" in adjacency arrays and "not yet placed" in OptimizeInplace's per-vertex
// tables.
constexpr DWORD kNoFace = 0xFFFFFFFFu;

using gpu::DecodeFvf;
using gpu::VertexLayout;

// A fixed-size, zero-filled byte block whose size is set at creation, with an atomic reference
// count.
class Buffer final : public ID3DXBuffer {
  public:
    explicit Buffer(DWORD size) : bytes_(size) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // An empty buffer reports a null pointer, so callers must check the size before copying into
    // it.
    void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

  private:
    std::vector<unsigned char> bytes_;
    std::atomic<ULONG> refs_{1};
};

// A system-memory mesh: vertex bytes in the FVF's layout, three 16-bit indices per face, one
// attribute per face, and an attribute table that only OptimizeInplace with D3DXMESHOPT_ATTRSORT
// fills.
class Mesh final : public ID3DXMesh {
  public:
    // All arrays start zeroed. The face and vertex counts are read back from the array sizes, so
    // no separate count fields exist to fall out of step.
    Mesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, const VertexLayout& layout)
        : options_(options),
          fvf_(fvf),
          layout_(layout),
          vertices_(static_cast<std::size_t>(vertices) * layout.size),
          indices_(faces * 3u),
          attributes_(faces) {}

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    DWORD GetNumFaces() override { return static_cast<DWORD>(attributes_.size()); }
    DWORD GetNumVertices() override { return static_cast<DWORD>(vertices_.size() / layout_.size); }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return layout_.size; }
    DWORD GetOptions() override { return options_; }

    // Each lock returns a pointer straight into the mesh's storage. Nothing is copied, the lock
    // flags are ignored and unlocking does nothing, so writes take effect at once; an empty array
    // gives null.
    HRESULT LockVertexBuffer(DWORD, void** data) override {
        if (data == nullptr) return D3DERR_INVALIDCALL;
        *data = vertices_.empty() ? nullptr : vertices_.data();
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD, void** data) override {
        if (data == nullptr) return D3DERR_INVALIDCALL;
        *data = indices_.empty() ? nullptr : indices_.data();
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (data == nullptr) return D3DERR_INVALIDCALL;
        *data = attributes_.empty() ? nullptr : attributes_.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

    // Uses a two-call pattern: with a null table it returns the range count, otherwise it copies
    // up to *size ranges and sets *size to the number copied. With 3 ranges and *size 2, the first
    // two are copied and *size stays 2. A mesh that was never attribute-sorted has no ranges.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (size == nullptr) return D3DERR_INVALIDCALL;
        if (table == nullptr) {
            *size = static_cast<DWORD>(ranges_.size());
            return D3D_OK;
        }
        const DWORD n = std::min<DWORD>(*size, static_cast<DWORD>(ranges_.size()));
        std::copy_n(ranges_.begin(), n, table);
        *size = n;
        return D3D_OK;
    }

    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9*, ID3DXMesh** clone) override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                            DWORD* faceRemap, ID3DXBuffer** vertexRemap) override;
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) override;

    // Reads three floats at the position offset through memcpy, so no aligned float access into
    // the byte array is assumed.
    D3DXVECTOR3 Position(DWORD v) const {
        D3DXVECTOR3 p;
        std::memcpy(&p,
                    &vertices_[static_cast<std::size_t>(v) * layout_.size + layout_.positionOffset],
                    sizeof p);
        return p;
    }
    // Needs a layout with a normal; D3DXComputeNormals checks normalOffset before calling it.
    void SetNormal(DWORD v, const D3DXVECTOR3& n) {
        std::memcpy(&vertices_[static_cast<std::size_t>(v) * layout_.size + layout_.normalOffset],
                    &n, sizeof n);
    }
    const VertexLayout& Layout() const { return layout_; }
    // Every index names a vertex of the mesh (a caller may have written anything).
    bool IndicesValid() const {
        const DWORD count = static_cast<DWORD>(vertices_.size() / layout_.size);
        return std::all_of(indices_.begin(), indices_.end(), [&](WORD i) { return i < count; });
    }

  private:
    DWORD options_;
    DWORD fvf_;
    VertexLayout layout_;
    std::vector<unsigned char> vertices_;
    std::vector<WORD> indices_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> ranges_;
    std::atomic<ULONG> refs_{1};
};

HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) {
    if (clone == nullptr) return D3DERR_INVALIDCALL;
    *clone = nullptr;
    ID3DXMesh* made = nullptr;
    // The clone comes from D3DXCreateMeshFVF, so it obeys the same limits and its storage starts
    // zeroed; any field the source lacks stays zero.
    if (HRESULT hr =
            D3DXCreateMeshFVF(GetNumFaces(), GetNumVertices(), options, fvf, device, &made);
        FAILED(hr))
        return hr;
    // Valid because D3DXCreateMeshFVF only ever creates Mesh objects.
    auto* out = static_cast<Mesh*>(made);
    const VertexLayout& to = out->layout_;
    const DWORD count = GetNumVertices();
    for (DWORD v = 0; v < count; ++v) {
        const unsigned char* src = &vertices_[static_cast<std::size_t>(v) * layout_.size];
        unsigned char* dst = &out->vertices_[static_cast<std::size_t>(v) * to.size];
        // Position sizes count floats: 4 floats into a 3-float position copies 3, and 3 into 4
        // leaves the fourth at 0.
        std::memcpy(dst + to.positionOffset, src + layout_.positionOffset,
                    4u * static_cast<std::size_t>(std::min(layout_.positionSize, to.positionSize)));
        if (to.normalOffset >= 0 && layout_.normalOffset >= 0)
            std::memcpy(dst + to.normalOffset, src + layout_.normalOffset, 12);
        if (to.diffuseOffset >= 0 && layout_.diffuseOffset >= 0)
            std::memcpy(dst + to.diffuseOffset, src + layout_.diffuseOffset, 4);
        if (to.specularOffset >= 0 && layout_.specularOffset >= 0)
            std::memcpy(dst + to.specularOffset, src + layout_.specularOffset, 4);
        // Texture sets pair up by index: a source with 2 sets and a target with 1 copies set 0
        // only, and each set copies the smaller of the two coordinate counts.
        for (int t = 0; t < std::min(to.texCount, layout_.texCount); ++t)
            std::memcpy(dst + to.texOffset[t], src + layout_.texOffset[t],
                        4u * static_cast<std::size_t>(std::min(to.texSize[t], layout_.texSize[t])));
    }
    // Topology, attributes and ranges are copied unchanged, since only the vertex format differs.
    out->indices_ = indices_;
    out->attributes_ = attributes_;
    out->ranges_ = ranges_;
    *clone = out;
    return D3D_OK;
}

HRESULT Mesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    // adjacency must hold three entries per face; entry 3f+k names the face across edge k (corner
    // k to corner k+1) of face f, or kNoFace.
    if (adjacency == nullptr || !IndicesValid()) return D3DERR_INVALIDCALL;
    const DWORD faces = GetNumFaces();
    const DWORD count = GetNumVertices();
    // One representative vertex per position: sort by x, then join neighbours within epsilon.
    std::vector<DWORD> rep(count);
    std::iota(rep.begin(), rep.end(), 0u);
    std::vector<DWORD> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<D3DXVECTOR3> pos(count);
    for (DWORD v = 0; v < count; ++v) pos[v] = Position(v);
    std::sort(order.begin(), order.end(), [&](DWORD a, DWORD b) {
        return std::tie(pos[a].x, pos[a].y, pos[a].z, a) <
               std::tie(pos[b].x, pos[b].y, pos[b].z, b);
    });
    // A negative epsilon is treated as 0, the exact mode.
    const float eps = std::max(epsilon, 0.0f);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD a = order[i];
        if (eps == 0.0f) {  // exact: equal positions sit next to each other in the order
            // Each vertex takes its predecessor's representative, so a run of equal positions all
            // share the first one's.
            if (i > 0 && pos[order[i - 1]] == pos[a]) rep[a] = rep[order[i - 1]];
            continue;
        }
        // Only ungrouped vertices start a group, and a vertex joins a group only when it is within
        // epsilon of that group's starting vertex on every axis, so groups do not chain. With eps
        // 0.1 and x at 0, 0.08 and 0.16 (y and z equal), 0.08 joins 0 but 0.16 stays alone, though
        // it is 0.08 from 0.08.
        if (rep[a] != a) continue;
        // The scan can stop at the first x more than eps past a's, because the sort orders by x
        // first.
        for (DWORD j = i + 1; j < count && pos[order[j]].x - pos[a].x <= eps; ++j) {
            const DWORD b = order[j];
            if (rep[b] == b && std::fabs(pos[b].y - pos[a].y) <= eps &&
                std::fabs(pos[b].z - pos[a].z) <= eps)
                rep[b] = a;
        }
    }
    // Edge (from, to) of each face; a face's neighbour across (a, b) is a face with (b, a).
    std::map<std::pair<DWORD, DWORD>, DWORD> edges;
    for (DWORD f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const DWORD a = rep[indices_[f * 3 + k]], b = rep[indices_[f * 3 + (k + 1) % 3]];
            // emplace keeps the first face for a directed edge; a later face with the same
            // directed edge is not recorded.
            edges.emplace(std::make_pair(a, b), f);
        }
    for (DWORD f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const DWORD a = rep[indices_[f * 3 + k]], b = rep[indices_[f * 3 + (k + 1) % 3]];
            auto it = edges.find(std::make_pair(b, a));
            // A face is never its own neighbour, and an edge collapsed to one position (a == b)
            // gets no neighbour.
            adjacency[f * 3 + k] =
                it != edges.end() && it->second != f && a != b ? it->second : kNoFace;
        }
    return D3D_OK;
}

HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                              DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
    // The mesh itself is not changed until every check has passed, so an early return leaves it as
    // it was, with only *vertexRemap cleared.
    if (vertexRemap != nullptr) *vertexRemap = nullptr;
    if (!IndicesValid()) return D3DXERR_INVALIDMESH;
    const DWORD faces = GetNumFaces();
    const DWORD count = GetNumVertices();
    std::vector<DWORD> order(faces);  // new face -> old face
    std::iota(order.begin(), order.end(), 0u);
    // stable_sort keeps the faces of one attribute in their old order; without the flag the faces
    // keep their order, but the vertices are still renumbered below.
    if (flags & D3DXMESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });

    // Vertices in order of first use within each attribute run; a vertex already placed in an
    // earlier run is copied into this one.
    std::vector<DWORD> newToOld;
    std::vector<WORD> indices(indices_.size());
    std::vector<DWORD> attributes(faces);
    std::vector<D3DXATTRIBUTERANGE> ranges;
    // Old vertex -> new vertex, valid while stamp[old] names the current run.
    std::vector<DWORD> placed(count, kNoFace);
    std::vector<DWORD> stamp(count, kNoFace);
    for (DWORD nf = 0; nf < faces; ++nf) {
        const DWORD of = order[nf];
        const DWORD id = attributes_[of];
        // A new range starts whenever the attribute changes, so an unsorted mesh with attributes
        // 0, 1, 0 makes three runs.
        if (ranges.empty() || ranges.back().AttribId != id) {
            ranges.push_back({id, nf, 0, static_cast<DWORD>(newToOld.size()), 0});
        }
        D3DXATTRIBUTERANGE& r = ranges.back();
        ++r.FaceCount;
        for (int k = 0; k < 3; ++k) {
            const WORD old = indices_[of * 3 + k];
            const DWORD run = static_cast<DWORD>(ranges.size() - 1);
            // stamp lets placed be reused across runs without clearing it: a vertex gets a new
            // slot the first time each run uses it. If run 0 uses old vertices 0, 1, 2 and run 1
            // uses 2, 3, 4, newToOld becomes {0,1,2,2,3,4}, with vertex 2 copied.
            if (stamp[old] != run) {
                stamp[old] = run;
                // Copies can push the count past what 16-bit indices address; the mesh is then
                // refused, still unchanged.
                if (newToOld.size() >= kMaxMeshVertices) return D3DXERR_INVALIDMESH;
                placed[old] = static_cast<DWORD>(newToOld.size());
                newToOld.push_back(old);
                ++r.VertexCount;
            }
            // placed stays below kMaxMeshVertices here, so it fits a WORD.
            indices[nf * 3 + k] = static_cast<WORD>(placed[old]);
        }
        attributes[nf] = id;
    }
    // A mesh without faces keeps its vertices as they are.
    if (faces == 0) {
        newToOld.resize(count);
        std::iota(newToOld.begin(), newToOld.end(), 0u);
    }

    if (vertexRemap != nullptr) {
        if (FAILED(
                D3DXCreateBuffer(static_cast<DWORD>(newToOld.size() * sizeof(DWORD)), vertexRemap)))
            return E_OUTOFMEMORY;
        if (!newToOld.empty())
            std::memcpy((*vertexRemap)->GetBufferPointer(), newToOld.data(),
                        newToOld.size() * sizeof(DWORD));
    }
    // Both arrays are needed. The remap goes through a temporary, so adjacencyOut may be the same
    // array as adjacencyIn.
    if (adjacencyIn != nullptr && adjacencyOut != nullptr) {
        std::vector<DWORD> oldToNewFace(faces);
        for (DWORD nf = 0; nf < faces; ++nf) oldToNewFace[order[nf]] = nf;
        std::vector<DWORD> adjacency(static_cast<std::size_t>(faces) * 3);
        for (DWORD nf = 0; nf < faces; ++nf)
            for (int k = 0; k < 3; ++k) {
                const DWORD n = adjacencyIn[order[nf] * 3 + k];
                // Any entry that is not a face index, such as kNoFace, stays kNoFace.
                adjacency[nf * 3 + k] = n < faces ? oldToNewFace[n] : kNoFace;
            }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    // Receives new face to old face, one entry per face.
    if (faceRemap != nullptr) std::copy(order.begin(), order.end(), faceRemap);

    // Rebuilt from newToOld: when there are faces, a vertex no face uses disappears, and a copied
    // vertex repeats its bytes.
    std::vector<unsigned char> vertices(newToOld.size() * layout_.size);
    for (std::size_t v = 0; v < newToOld.size(); ++v)
        std::memcpy(&vertices[v * layout_.size],
                    &vertices_[static_cast<std::size_t>(newToOld[v]) * layout_.size], layout_.size);
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    attributes_ = std::move(attributes);
    if (flags & D3DXMESHOPT_ATTRSORT) ranges_ = std::move(ranges);
    return D3D_OK;
}

HRESULT Mesh::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                       ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) {
    if (optimized == nullptr) return D3DERR_INVALIDCALL;
    *optimized = nullptr;
    // Works on a clone in the same format, so the source mesh never changes. *optimized is set
    // only after both steps succeed, and Detach hands over the clone's reference.
    ComPtr<ID3DXMesh> copy;
    if (HRESULT hr = CloneMeshFVF(options_, fvf_, nullptr, copy.GetAddressOf()); FAILED(hr))
        return hr;
    if (HRESULT hr =
            copy->OptimizeInplace(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
        FAILED(hr)) {
        return hr;
    }
    *optimized = copy.Detach();
    return D3D_OK;
}

// Finds a union-find root with path halving: each step points v at its grandparent, which shortens
// later lookups.
DWORD Find(std::vector<DWORD>& parent, DWORD v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

}  // namespace

// Size 0 is allowed and gives a buffer whose pointer is null.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = new Buffer(size);
    return D3D_OK;
}

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9*,
                          ID3DXMesh** mesh) {
    if (mesh == nullptr) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const VertexLayout layout = DecodeFvf(fvf);
    // 32-bit indices are refused because indices are stored as WORD, and counts above the engine
    // limits are refused before any storage is allocated.
    if (!layout.valid || (options & D3DXMESH_32BIT) || vertices > kMaxMeshVertices ||
        faces > kMaxMeshFaces)
        return D3DERR_INVALIDCALL;
    *mesh = new Mesh(faces, vertices, options, fvf, layout);
    return D3D_OK;
}

HRESULT D3DXComputeNormals(ID3DXMesh* base, const DWORD* adjacency) {
    // The cast assumes base came from D3DXCreateMeshFVF or from a clone of such a mesh.
    auto* mesh = static_cast<Mesh*>(base);
    if (mesh == nullptr || mesh->Layout().normalOffset < 0 || !mesh->IndicesValid())
        return D3DERR_INVALIDCALL;
    const DWORD faces = mesh->GetNumFaces();
    const DWORD count = mesh->GetNumVertices();
    WORD* indices = nullptr;
    // Cannot fail with a non-null out pointer; with no faces the pointer is null, but no loop then
    // reads it.
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    // Corners that the adjacency says are one position share a normal: across each shared edge
    // the neighbour's two corners of that edge join this face's.
    std::vector<DWORD> parent(count);
    std::iota(parent.begin(), parent.end(), 0u);
    // Without adjacency each vertex index keeps its own normal, so separate vertices at one
    // position, as on a hard edge, stay apart.
    if (adjacency != nullptr) {
        for (DWORD f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) {
                const DWORD g = adjacency[f * 3 + k];
                if (g >= faces) continue;
                const WORD a = indices[f * 3 + k], b = indices[f * 3 + (k + 1) % 3];
                const D3DXVECTOR3 pa = mesh->Position(a), pb = mesh->Position(b);
                for (int m = 0; m < 3; ++m) {
                    const WORD c = indices[g * 3 + m];
                    const D3DXVECTOR3 pc = mesh->Position(c);
                    // Only exact position matches join; a neighbour corner at neither end of the
                    // edge is that face's far corner and is left alone.
                    if (pc == pa)
                        parent[Find(parent, c)] = Find(parent, a);
                    else if (pc == pb)
                        parent[Find(parent, c)] = Find(parent, b);
                }
            }
    }
    std::vector<D3DXVECTOR3> sums(count, D3DXVECTOR3(0, 0, 0));
    for (DWORD f = 0; f < faces; ++f) {
        const WORD* t = &indices[f * 3];
        const D3DXVECTOR3 p[3] = {mesh->Position(t[0]), mesh->Position(t[1]), mesh->Position(t[2])};
        D3DXVECTOR3 e1, e2, n;
        D3DXVec3Subtract(&e1, &p[1], &p[0]);
        D3DXVec3Subtract(&e2, &p[2], &p[0]);
        D3DXVec3Cross(&n, &e1, &e2);
        if (D3DXVec3Length(&n) == 0) continue;  // a degenerate face has no direction
        D3DXVec3Normalize(&n, &n);
        // Weighted by the face's angle at the corner, so that how a polygon was cut into
        // triangles does not tilt the result.
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 a, b;
            D3DXVec3Subtract(&a, &p[(k + 1) % 3], &p[k]);
            D3DXVec3Subtract(&b, &p[(k + 2) % 3], &p[k]);
            const float la = D3DXVec3Length(&a), lb = D3DXVec3Length(&b);
            if (la == 0 || lb == 0) continue;
            // Clamped because rounding can push the cosine just past ±1, where acos has no real
            // value.
            const float cosine = std::clamp(D3DXVec3Dot(&a, &b) / (la * lb), -1.0f, 1.0f);
            D3DXVECTOR3 weighted;
            // A right-angle corner adds the unit normal times π/2, and a 45-degree corner adds it
            // times π/4.
            D3DXVec3Scale(&weighted, &n, std::acos(cosine));
            // Sums go to the group root, so every corner joined above adds to one shared total.
            D3DXVECTOR3& s = sums[Find(parent, t[k])];
            D3DXVec3Add(&s, &s, &weighted);
        }
    }
    for (DWORD v = 0; v < count; ++v) {
        D3DXVECTOR3 n = sums[Find(parent, v)];
        // A vertex touched by no non-degenerate face keeps a zero normal instead of being
        // normalised.
        if (D3DXVec3Length(&n) > 0) D3DXVec3Normalize(&n, &n);
        mesh->SetNormal(v, n);
    }
    return D3D_OK;
}

}  // namespace vemtrax
