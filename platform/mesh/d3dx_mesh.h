// The utility library's mesh vocabulary: a system-memory mesh of any vertex format with 16-bit
// indices and per-face attribute ids, byte buffers, the .X file loader, cloning, attribute
// sorting and normal computation. Meshes live in memory only; the engine copies what it draws
// into device buffers.
#pragma once

#include <cstddef>

#include "platform/gpu/gpu.h"

namespace vemtrax {

constexpr HRESULT D3DXERR_INVALIDMESH = static_cast<HRESULT>(0x88760B54u);
constexpr HRESULT D3DXERR_LOADEDMESHASNODATA = static_cast<HRESULT>(0x88760B58u);

// Mesh creation options. Every mesh is kept in memory whatever the pool bits say; 32-bit indices
// are refused.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;

// Optimisation flags.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;

// One run of faces with the same attribute id, and the vertices those faces use.
struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// A material of a loaded mesh: the Direct3D material and the texture file name as the file
// writes it (null when the material has none). The name lives in the same buffer.
struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename;
};

class ID3DXBuffer : public IUnknown {
  public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

class ID3DXMesh : public IUnknown {
  public:
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // Whole-buffer access; the data stays valid until the mesh is released.
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;  // 3 WORDs per face
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;  // one id per face
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // With table null, *size receives the number of ranges; else up to *size ranges are written.
    // Empty until an attribute sort has run.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // A copy in another vertex format: position, normal, colours and texture-coordinate sets
    // that both formats have are copied, the rest of the new format is zero.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** clone) = 0;
    // Three DWORDs per face: the face across edge k (corners k and k + 1), or 0xFFFFFFFF. Faces
    // meet where their corners share a position within epsilon.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
    // D3DXMESHOPT_ATTRSORT: faces sorted by attribute id (stable, so each id is one contiguous
    // run), vertices renumbered in order of first use within each run so that each run has its
    // own contiguous vertex range (a vertex used by two runs is duplicated), unused vertices
    // dropped, and the attribute table filled. adjacencyIn/out (either may be null, and they may
    // be the same array) and the remaps follow the new order: faceRemap[new] = old face,
    // vertexRemap buffer [new] = old vertex.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;
    virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                             DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                             ID3DXMesh** optimized) = 0;
};

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);
// A mesh of zeroed vertices, indices and attributes. The vertex format needs a position.
HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh);

// Vertex normals of a mesh whose format has one: each vertex gets the normalised sum of the unit
// normals of the faces around its position, each weighted by the face's angle at that corner;
// the adjacency says which corners are one position (null adjacency: each vertex on its own).
HRESULT D3DXComputeNormals(ID3DXMesh* mesh, const DWORD* adjacency);

// Loads a .X file (text, binary or compressed; 32- or 64-bit floats) into one mesh: every mesh of
// the file, placed by the transforms of the frames around it, with the materials of all of them
// in file order (a mesh without a material list gets one white material). Polygons become fans
// of triangles. The vertex format is position, plus the normal and one texture-coordinate set
// when the file gives them. Faces whose corners use different normals of one position get
// separate vertices. Outputs (each may be null except mesh): adjacency (3 DWORDs per face),
// materials (materialCount D3DXMATERIAL records). effectInstances is always set to null.
// Results: D3D_OK; D3DERR_NOTFOUND when the file can't be read; D3DXERR_INVALIDDATA for a file
// that is damaged, hostile or over the limits of platform/limits.h (XFileRefusal says why);
// D3DXERR_LOADEDMESHASNODATA for a file without faces.
HRESULT D3DXLoadMeshFromXA(const char* file, DWORD options, IDirect3DDevice9* device,
                           ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                           ID3DXBuffer** effectInstances, DWORD* materialCount, ID3DXMesh** mesh);
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options,
                                  IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* materialCount, ID3DXMesh** mesh);

// Why the last .X load on this thread failed, for the debug log ("" after a success), e.g.
// "face 3 uses vertex 12 of 8".
const char* XFileRefusal();

// What the last .X load on this thread mended to load the file, for the debug log ("" when it
// took the file as it stood), e.g. "face 2 uses material 7 of 2: given the default material".
const char* XFileNotice();

}  // namespace vemtrax
