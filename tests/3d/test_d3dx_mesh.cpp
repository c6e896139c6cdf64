// The mesh object on its own (no device): attribute sorting with its table and remaps, adjacency,
// cloning between vertex formats, angle-weighted normals, and polygons cut into fans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/d3dx_math.h"
#include "platform/mesh/d3dx_mesh.h"
#include "tests/support/xfile_writer.h"

namespace vemtrax {
namespace {

// Three floats, the same layout as a D3DFVF_XYZ position, so one memcpy fills or reads the first
// 12 bytes of a vertex whatever else its format carries.
struct Xyz {
    float x, y, z;
};

// A mesh of XYZ vertices with the given triangles and attribute ids.
ID3DXMesh* MakeMesh(const std::vector<Xyz>& positions, const std::vector<WORD>& indices,
                    const std::vector<DWORD>& attributes, DWORD fvf = D3DFVF_XYZ) {
    ID3DXMesh* mesh = nullptr;
    // The face count comes from the attribute list and the vertex count from the positions, so
    // indices must hold exactly three entries per attribute.
    EXPECT_EQ(D3DXCreateMeshFVF(static_cast<DWORD>(attributes.size()),
                                static_cast<DWORD>(positions.size()), D3DXMESH_SYSTEMMEM, fvf,
                                nullptr, &mesh),
              D3D_OK);
    unsigned char* v = nullptr;
    WORD* i = nullptr;
    DWORD* a = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    mesh->LockAttributeBuffer(0, &a);
    // Only the position of each vertex is written, at the stride of the mesh's format; any further
    // field, such as a normal, stays as the mesh was created.
    for (std::size_t k = 0; k < positions.size(); ++k)
        std::memcpy(v + k * mesh->GetNumBytesPerVertex(), &positions[k], sizeof(Xyz));
    std::copy(indices.begin(), indices.end(), i);
    std::copy(attributes.begin(), attributes.end(), a);
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return mesh;
}

Xyz PositionOf(ID3DXMesh* mesh, DWORD vertex) {
    unsigned char* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    Xyz p;
    std::memcpy(&p, v + vertex * mesh->GetNumBytesPerVertex(), sizeof p);
    mesh->UnlockVertexBuffer();
    return p;
}

// Reads one 16-bit entry of the index buffer; face f's corners are entries 3f to 3f + 2.
WORD IndexAt(ID3DXMesh* mesh, DWORD i) {
    WORD* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    return indices[i];
}

TEST(D3DXMeshTest, AttributeSortGivesEachIdOneFaceRunWithItsOwnVertices) {
    // A strip of four triangles over six points; ids 2, 0, 2, 1.
    const std::vector<Xyz> points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},
                                     {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // Faces are (0,1,2), (2,1,3), (2,3,4) and (4,3,5), each sharing one edge with the next. Each
    // face lists its neighbour per edge in corner order: face 1's edges 2-1, 1-3 and 3-2 give 0,
    // none and 2.
    ID3DXMesh* mesh = MakeMesh(points, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}, {2, 0, 2, 1});
    std::vector<DWORD> adjacency(12);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    const std::vector<DWORD> strip = {0xFFFFFFFF, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 2,
                                      1,          3, 0xFFFFFFFF, 2, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(adjacency, strip);

    std::vector<DWORD> faceRemap(4);
    ID3DXBuffer* vertexRemap = nullptr;
    // The same array goes in as the input adjacency and comes back rewritten for the new face
    // order.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(),
                                    faceRemap.data(), &vertexRemap),
              D3D_OK);
    // faceRemap[new] names the old face; within one id the order holds, so the id-2 faces 0 and 2
    // become new faces 2 and 3 in that order.
    EXPECT_EQ(faceRemap, (std::vector<DWORD>{1, 3, 0, 2}));
    DWORD count = 0;
    // A null table asks only for the run count; the second call fills the table.
    mesh->GetAttributeTable(nullptr, &count);
    ASSERT_EQ(count, 3u);
    std::vector<D3DXATTRIBUTERANGE> table(count);
    mesh->GetAttributeTable(table.data(), &count);
    // Each run owns a contiguous block of vertices. The id-0 face needs 3, the id-1 face 3, and
    // the two id-2 faces 5 distinct corners (0 to 4). So the blocks start at 0, 3 and 6 and total
    // 11.
    const DWORD expected[3][5] = {{0, 0, 1, 0, 3}, {1, 1, 1, 3, 3}, {2, 2, 2, 6, 5}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(table[r].AttribId, expected[r][0]);
        EXPECT_EQ(table[r].FaceStart, expected[r][1]);
        EXPECT_EQ(table[r].FaceCount, expected[r][2]);
        EXPECT_EQ(table[r].VertexStart, expected[r][3]);
        EXPECT_EQ(table[r].VertexCount, expected[r][4]);
        for (DWORD i = table[r].FaceStart * 3; i < (table[r].FaceStart + table[r].FaceCount) * 3;
             ++i) {
            EXPECT_GE(IndexAt(mesh, i), table[r].VertexStart);
            EXPECT_LT(IndexAt(mesh, i), table[r].VertexStart + table[r].VertexCount);
        }
    }
    // Vertex 2 and 3 are used by several runs and were copied; every face keeps its corners.
    EXPECT_EQ(mesh->GetNumVertices(), 11u);
    // The vertex remap maps each new vertex to the old one it was copied from. Every corner must
    // lead back to the same corner of the old face that faceRemap names, with the same position.
    const auto* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    for (DWORD f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            const WORD corner = IndexAt(mesh, f * 3 + k);
            const std::vector<WORD> before = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
            EXPECT_EQ(remap[corner], before[faceRemap[f] * 3 + k]);
            EXPECT_EQ(PositionOf(mesh, corner).x, points[remap[corner]].x);
        }
    // The adjacency follows the faces to their new places: old 0-1, 1-2, 2-3 become 2-0, 0-3,
    // 3-1.
    EXPECT_EQ(adjacency, (std::vector<DWORD>{2, 0xFFFFFFFF, 3, 3, 0xFFFFFFFF, 0xFFFFFFFF,
                                             0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 1, 0xFFFFFFFF}));
    vertexRemap->Release();
    mesh->Release();
}

TEST(D3DXMeshTest, CloneCopiesTheSharedFieldsAndZeroesTheRest) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, nullptr, &mesh),
              D3D_OK);
    float* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    // The source format is 5 floats per vertex (a position, then two texture floats), so 15 floats
    // fill all three vertices with 1 to 15.
    for (int i = 0; i < 15; ++i) v[i] = static_cast<float>(i + 1);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x212, nullptr, &clone), D3D_OK);
    // The target, as the expected array below lays it out, is 10 floats: the position, three
    // floats the source lacks, the source's two texture floats, then two more it lacks. Shared
    // fields are copied and the others must come out zero.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 40u);
    float* c = nullptr;
    clone->LockVertexBuffer(0, reinterpret_cast<void**>(&c));
    for (int i = 0; i < 3; ++i) {
        const float* s = v + i * 5;
        const float* d = c + i * 10;
        const float want[10] = {s[0], s[1], s[2], 0, 0, 0, s[3], s[4], 0, 0};
        for (int k = 0; k < 10; ++k) EXPECT_EQ(d[k], want[k]) << i << "," << k;
    }
    // 32-bit indices and formats without a position are refused.
    ID3DXMesh* refused = nullptr;
    // refused stays null through both failing calls, which the check after them relies on.
    EXPECT_NE(D3DXCreateMeshFVF(1, 3, D3DXMESH_32BIT, D3DFVF_XYZ, nullptr, &refused), D3D_OK);
    EXPECT_NE(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_NORMAL, nullptr, &refused), D3D_OK);
    EXPECT_EQ(refused, nullptr);
    clone->Release();
    mesh->Release();
}

TEST(D3DXMeshTest, NormalsAreAngleWeightedOverTheCornersOfOnePosition) {
    // Around the origin: a right angle of a face in the z = 0 plane (normal −z, clockwise seen
    // from −z) and a 45° angle of a face in the y = 0 plane (normal −y). The two faces share the
    // origin only by position (separate vertices), joined through their shared edge.
    const std::vector<Xyz> points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},   // face A
                                     {0, 0, 0}, {1, 0, 0}, {1, 0, 1}};  // face B
    const struct {
        bool adjacency;
        Xyz origin;  // expected normal at vertex 0
    } cases[] = {
        {true, {0, -0.25f, -0.5f}},  // π/2 · (0, 0, −1) + π/4 · (0, −1, 0), direction only
        {false, {0, 0, -1}},         // without adjacency each vertex stands alone
    };
    for (const auto& c : cases) {
        // A position plus a normal is 6 floats per vertex, so v[3..5] is vertex 0's normal and
        // v[11] is the z of vertex 1's normal.
        ID3DXMesh* mesh = MakeMesh(points, {0, 1, 2, 3, 4, 5}, {0, 0}, D3DFVF_XYZ | D3DFVF_NORMAL);
        std::vector<DWORD> adjacency(6);
        // Adjacency is built in both cases. Even with epsilon 0 it links faces A and B, because
        // their edges from the origin to (1,0,0) match exactly by position.
        mesh->GenerateAdjacency(0.0f, adjacency.data());
        ASSERT_EQ(D3DXComputeNormals(mesh, c.adjacency ? adjacency.data() : nullptr), D3D_OK);
        float* v = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        D3DXVECTOR3 want(c.origin.x, c.origin.y, c.origin.z);
        D3DXVec3Normalize(&want, &want);
        EXPECT_NEAR(v[3], want.x, 1e-6f);
        EXPECT_NEAR(v[4], want.y, 1e-6f);
        EXPECT_NEAR(v[5], want.z, 1e-6f);
        // Vertex 1 belongs to face A only.
        EXPECT_NEAR(v[6 + 5], -1.0f, 1e-6f);
        mesh->Release();
    }
}

TEST(D3DXMeshTest, PolygonsBecomeFansAndMaterialsKeepFileOrder) {
    // Face 0 is a pentagon over points 0 to 4 and face 1 the triangle 0, 4, 5. The material list
    // gives face 0 material 1 and face 1 material 0. Material 0 is the inline red one and material
    // 1 the reference to the blue Named.
    const std::string body =
        "Material Named { 0.0;0.0;1.0;1.0;; 2.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
        "Mesh { 6; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;2.0;0.0;, 2.0;1.0;0.0;, 2.0;0.0;0.0;, "
        "5.0;5.0;5.0;;\n 2; 5;0,1,2,3,4;, 3;0,4,5;;\n"
        " MeshMaterialList { 2; 2; 1, 0;;\n"
        "  Material { 1.0;0.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;"
        "   TextureFilename { \"dir\\\\skin.png\"; } }\n  { Named }\n }\n}\n";
    const std::string file = test_support::XFile(body, test_support::XForm::Text);
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(
        D3DXLoadMeshFromXInMemory(file.data(), static_cast<DWORD>(file.size()), D3DXMESH_SYSTEMMEM,
                                  nullptr, &adjacency, &materials, nullptr, &materialCount, &mesh),
        D3D_OK)
        << XFileRefusal();
    // Materials follow the list, not the file's top-level order: Named comes first in the file yet
    // lands at index 1.
    ASSERT_EQ(materialCount, 2u);
    const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    EXPECT_EQ(m[0].MatD3D.Diffuse.r, 1.0f);
    // The file's two backslashes are kept as two, not read as one escaped backslash.
    EXPECT_STREQ(m[0].pTextureFilename, "dir\\\\skin.png");  // as the file writes it
    EXPECT_EQ(m[1].MatD3D.Diffuse.b, 1.0f);
    EXPECT_EQ(m[1].pTextureFilename, nullptr);
    // A polygon of n corners gives n - 2 triangles, so 3 + 1 = 4 faces, with the pentagon's fan
    // first.
    ASSERT_EQ(mesh->GetNumFaces(), 4u);
    const std::vector<WORD> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    for (DWORD f = 0; f < 3; ++f) {
        for (int k = 0; k < 3; ++k) {
            // Comparing positions rather than index values lets the check hold whatever vertex
            // numbering the loader chose. Every fan corner has z = 0, so only x and y are
            // compared.
            const Xyz p = PositionOf(mesh, IndexAt(mesh, f * 3 + k));
            const std::vector<Xyz> corners = {
                {0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0}};
            EXPECT_EQ(p.x, corners[fan[f * 3 + k]].x);
            EXPECT_EQ(p.y, corners[fan[f * 3 + k]].y);
        }
        // The three fan triangles keep the pentagon's material 1; the lone triangle keeps material
        // 0.
        EXPECT_EQ(attributes[f], 1u);
    }
    EXPECT_EQ(attributes[3], 0u);
    // The file gives no normal or texture-coordinate block, so the vertices carry positions only,
    // despite the material's texture name.
    EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));  // no normals, no coordinates
    mesh->Release();
    materials->Release();
    adjacency->Release();
}

}  // namespace
}  // namespace vemtrax
