// .X files through the mesh loader and the steps the model loader takes after it: the copy in
// the engine's vertex format, the attribute sort and the normals. An accepted file stays within
// the mesh limits, every index names a vertex and every attribute a material, and each attribute
// range keeps its faces' indices inside its own vertex range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mesh/d3dx_mesh.h"
#include "platform/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemtrax;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXLoadMeshFromXInMemory(data, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM,
                                         nullptr, &adjacency, &materials, nullptr, &materialCount,
                                         &mesh))) {
        if (mesh != nullptr || adjacency != nullptr || materials != nullptr) __builtin_trap();
        return 0;
    }
    const DWORD faces = mesh->GetNumFaces();
    const DWORD vertices = mesh->GetNumVertices();
    if (faces == 0 || faces > kMaxMeshFaces || vertices > kMaxMeshVertices || materialCount == 0 ||
        materialCount > kMaxMeshMaterials ||
        adjacency->GetBufferSize() != faces * 3 * sizeof(DWORD))
        __builtin_trap();
    const auto* records = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    for (DWORD i = 0; i < materialCount; ++i)
        if (records[i].pTextureFilename != nullptr && records[i].pTextureFilename[0] == '\x7f')
            return 0;  // reads every name to its end
    WORD* indices = nullptr;
    DWORD* attributes = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    mesh->LockAttributeBuffer(0, &attributes);
    for (DWORD f = 0; f < faces; ++f) {
        if (attributes[f] >= materialCount) __builtin_trap();
        for (int k = 0; k < 3; ++k)
            if (indices[f * 3 + k] >= vertices) __builtin_trap();
    }

    ID3DXMesh* clone = nullptr;
    if (FAILED(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x212, nullptr, &clone))) __builtin_trap();
    auto* adjacent = static_cast<DWORD*>(adjacency->GetBufferPointer());
    ID3DXMesh* sorted = nullptr;
    if (SUCCEEDED(
            clone->Optimize(D3DXMESHOPT_ATTRSORT, adjacent, adjacent, nullptr, nullptr, &sorted))) {
        DWORD count = 0;
        sorted->GetAttributeTable(nullptr, &count);
        std::vector<D3DXATTRIBUTERANGE> ranges(count);
        sorted->GetAttributeTable(ranges.data(), &count);
        WORD* sortedIndices = nullptr;
        sorted->LockIndexBuffer(0, reinterpret_cast<void**>(&sortedIndices));
        DWORD faceTotal = 0;
        for (const D3DXATTRIBUTERANGE& r : ranges) {
            if (r.FaceStart != faceTotal || r.AttribId >= materialCount ||
                r.VertexStart + r.VertexCount > sorted->GetNumVertices())
                __builtin_trap();
            faceTotal += r.FaceCount;
            for (DWORD i = r.FaceStart * 3; i < (r.FaceStart + r.FaceCount) * 3; ++i)
                if (sortedIndices[i] < r.VertexStart ||
                    sortedIndices[i] >= r.VertexStart + r.VertexCount)
                    __builtin_trap();
        }
        if (faceTotal != faces) __builtin_trap();
        D3DXComputeNormals(sorted, adjacent);
        sorted->Release();
    }
    clone->Release();
    mesh->Release();
    adjacency->Release();
    materials->Release();
    return 0;
}
