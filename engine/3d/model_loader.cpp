// Models from files: the loader chosen by the file name, and .X files turned into mesh parts (one
// per attribute range of the sorted mesh, with its material, shared textures and transparency).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/3d/objects.h"
#include "engine/graphics/device_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "platform/com_ptr.h"
#include "platform/mesh/d3dx_mesh.h"

namespace vemtrax {

namespace {

void LogModel(const DXString& path, const std::string& why) {
    DXString line("LoadModel : cannot load ");
    line.Append(path);
    line.Append(" (");
    line.Append(why.c_str());
    line.Append(")");
    DebugLog(line);
}

// The directory of a path with its separator, without a drive letter ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
    // `find_last_of` accepts either separator, so "models/ship.x" and "models\ship.x" both give
    // the directory up to and including the last slash, and the slash stays in the result.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    std::string dir = path.substr(0, slash + 1);
    // Only the second character is checked for ':'. For example, "C:\data\ship.x" becomes "\data\"
    // after the first two characters are erased, while "ab/ship.x" keeps "ab/".
    if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);
    return dir;
}

// True when level 0 is 32-bit ARGB and some texel's alpha is not 255 (rows from the top, texels
// from the left; the scan stops at the first).
bool HasTranslucentTexel(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    // A failed description or any format other than A8R8G8B8 counts as opaque, so parts using such
    // a texture are never queued as transparent on its account.
    if (texture->GetLevelDesc(0, &desc) != D3D_OK || desc.Format != D3DFMT_A8R8G8B8) return false;
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK || !locked.pBits)
        return false;
    bool found = false;
    for (UINT y = 0; y < desc.Height && !found; ++y) {
        // Rows are stepped by the locked `Pitch`, not by Width * 4, because the locked surface may
        // pad each row.
        const auto* row = static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            std::uint32_t texel;
            // In an A8R8G8B8 texel the alpha is the top byte. The memcpy reads the four bytes
            // without assuming the row pointer is aligned.
            std::memcpy(&texel, row + x * 4, 4);
            if ((texel >> 24) != 0xFF) {
                found = true;
                break;
            }
        }
    }
    // Reached on every path once the lock has succeeded, including after an early find, so the
    // texture is always left unlocked.
    texture->UnlockRect(0);
    return found;
}

}  // namespace

void LoadXFile(MeshObject* object, const DXString& path) {
    const std::string file(path.CStr());
    const std::string directory = DirectoryOf(file);

    ComPtr<ID3DXBuffer> adjacency;
    ComPtr<ID3DXBuffer> materialBuffer;
    DWORD materialCount = 0;
    ComPtr<ID3DXMesh> loaded;
    // The mesh is loaded into system memory. The adjacency buffer is kept for the later `Optimize`
    // and normal computation, and no effect instances are requested.
    if (FAILED(D3DXLoadMeshFromXA(file.c_str(), D3DXMESH_SYSTEMMEM, GetDevice(),
                                  adjacency.GetAddressOf(), materialBuffer.GetAddressOf(), nullptr,
                                  &materialCount, loaded.GetAddressOf()))) {
        LogModel(path, XFileRefusal());
        return;
    }
    // A non-empty notice from the reader is logged even when the load succeeded, with the same
    // "LoadModel :" prefix as the failures.
    if (*XFileNotice() != '\0') {
        DXString line("LoadModel : ");
        line.Append(path);
        line.Append(" (");
        line.Append(XFileNotice());
        line.Append(")");
        DebugLog(line);
    }

    // Per material: the material with ambient := diffuse, its texture and whether it is
    // see-through.
    std::vector<D3DMATERIAL9> materials(materialCount);
    std::vector<IDirect3DTexture9*> textures(materialCount, nullptr);
    std::vector<std::uint8_t> transparent(materialCount, 0);
    const auto* records = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
    for (DWORD i = 0; i < materialCount; ++i) {
        materials[i] = records[i].MatD3D;
        materials[i].Ambient = materials[i].Diffuse;
        const char* name = records[i].pTextureFilename;
        if (name == nullptr || name[0] == '\0') continue;
        DXString textureFile;
        // A texture name is resolved against the model's own directory unless a global texture
        // path is set, which then replaces that directory. For example, "\data\" and "hull.bmp"
        // give "\data\hull.bmp".
        if (GetTexturePath().Length() == 0) {
            textureFile = DXString(directory.c_str());
        } else {
            textureFile = GetTexturePath();
        }
        textureFile.Append(name);
        // On failure `textures[i]` stays null. Each success holds one cache reference, which must
        // later go to a part or be released.
        AcquireTexture(textureFile, &textures[i]);
        if (textures[i] == nullptr) {
            DXString line("LoadModel : cannot load texture ");
            line.Append(textureFile);
            line.Append(" of ");
            line.Append(path);
            DebugLog(line);
            continue;
        }
        // Transparency is decided once per material, from its texture's alpha, and copied to every
        // part that uses that material.
        transparent[i] = HasTranslucentTexel(textures[i]) ? 1 : 0;
    }
    // The material records have been copied into local vectors, so the D3DX buffer is not needed
    // past this point.
    materialBuffer.Reset();
    // Used on the failure paths below, before any part owns a reference, so that no acquired
    // texture is kept by the cache without a holder.
    auto giveBackTextures = [&] {
        for (IDirect3DTexture9* t : textures)
            if (t != nullptr) ReleaseTexture(t);
    };

    ComPtr<ID3DXMesh> clone;
    // Conversion to the `MeshVertex` layout (position, normal, two UV sets) lets the locked vertex
    // data below be read directly as `MeshVertex`.
    if (FAILED(loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kMeshVertexFormat, GetDevice(),
                                    clone.GetAddressOf()))) {
        giveBackTextures();
        LogModel(path, "the mesh cannot be converted");
        return;
    }
    loaded.Reset();
    auto* adjacencyData = static_cast<DWORD*>(adjacency->GetBufferPointer());
    ComPtr<ID3DXMesh> mesh;
    // Attribute sorting groups the faces by material id and produces the attribute table read
    // below; the adjacency is rewritten in place for the new face order.
    if (FAILED(clone->Optimize(D3DXMESHOPT_ATTRSORT, adjacencyData, adjacencyData, nullptr, nullptr,
                               mesh.GetAddressOf()))) {
        giveBackTextures();
        LogModel(path, "the sorted mesh needs more than 65535 vertices");
        return;
    }
    clone.Reset();

    DWORD rangeCount = 0;
    // The first call only yields the range count, and the second fills the sized vector.
    mesh->GetAttributeTable(nullptr, &rangeCount);
    std::vector<D3DXATTRIBUTERANGE> ranges(rangeCount);
    mesh->GetAttributeTable(ranges.data(), &rangeCount);

    WORD* indices = nullptr;
    MeshVertex* vertices = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    const DWORD vertexCount = mesh->GetNumVertices();
    // A single vertex with an all-zero normal makes the whole mesh get its normals recomputed from
    // the adjacency.
    const bool missingNormal = std::any_of(
        vertices, vertices + vertexCount,
        [](const MeshVertex& v) { return v.nx == 0.0f && v.ny == 0.0f && v.nz == 0.0f; });
    if (missingNormal) D3DXComputeNormals(mesh.Get(), adjacencyData);

    // One part is created per attribute range, so `parts[r]` always matches `ranges[r]`.
    object->CreateParts(rangeCount);
    // The first part with a material's texture keeps the reference acquired above; later parts
    // add one each, and a texture no part took goes back.
    std::vector<bool> taken(materialCount, false);
    for (DWORD r = 0; r < rangeCount; ++r) {
        MeshPart* part = object->parts[r];
        const DWORD id = ranges[r].AttribId;
        if (id >= materialCount) {  // the reader refuses such ids; kept safe all the same
            part->SetPartMaterial(DefaultMaterial());
            part->transparent = 0;
            continue;
        }
        part->SetPartMaterial(materials[id]);
        if (textures[id] != nullptr) {
            // For example, if material 2 is used by ranges 0 and 3, range 0 takes the acquired
            // reference and range 3 adds one, so the cache counts two holders for two parts.
            if (taken[id]) AddTextureRef(textures[id]);
            taken[id] = true;
            part->SetPartTexture(textures[id], 0, 0);
            part->transparent = transparent[id];
        } else {
            part->transparent = 0;
        }
    }
    // A material whose id never appears in the attribute table gives its acquired reference back
    // here.
    for (DWORD i = 0; i < materialCount; ++i)
        if (textures[i] != nullptr && !taken[i]) ReleaseTexture(textures[i]);

    for (DWORD r = 0; r < rangeCount; ++r) {
        const D3DXATTRIBUTERANGE& range = ranges[r];
        // Each range's vertices are copied into their own buffer, and the second UV set is filled
        // with a copy of the first.
        std::vector<MeshVertex> partVertices(vertices + range.VertexStart,
                                             vertices + range.VertexStart + range.VertexCount);
        for (MeshVertex& v : partVertices) {
            v.u2 = v.u;
            v.v2 = v.v;
        }
        std::vector<std::uint16_t> partIndices(static_cast<std::size_t>(range.FaceCount) * 3);
        // Indices are rebased to the range's own vertex buffer. For example, with VertexStart 100
        // a stored index of 105 becomes 5.
        for (std::size_t k = 0; k < partIndices.size(); ++k)
            partIndices[k] =
                static_cast<std::uint16_t>(indices[range.FaceStart * 3 + k] - range.VertexStart);
        object->parts[r]->BuildPartBuffers(D3DPT_TRIANGLELIST, range.VertexCount,
                                           range.FaceCount * 3, range.FaceCount,
                                           partVertices.data(), partIndices.data(), 0);
    }
    // The radius is the largest vertex distance from the object origin, read back from the part
    // buffers just built.
    object->radius = object->LargestVertexLength();
    adjacency.Reset();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
}

// Readers of .3DS and .MD2 files: chosen by name, they read nothing, so the object keeps no parts.
void Load3dsFile(MeshObject*, const DXString&) {}
void LoadMd2File(MeshObject*, const DXString&) {}

// The path is upper-cased and searched for ".3DS", then ".X", then ".MD2" anywhere in it. The
// first match wins, and a path with none of them leaves the object without parts.
void LoadModelFile(MeshObject* object, const DXString& path) {
    DXString upper(path);
    ToUpper(upper);
    if (Find(upper, ".3DS", 0) >= 0) {
        Load3dsFile(object, path);
    } else if (Find(upper, ".X", 0) >= 0) {
        LoadXFile(object, path);
    } else if (Find(upper, ".MD2", 0) >= 0) {
        LoadMd2File(object, path);
    }
}

// The object is placed in the scene even when loading produced no parts, so a handle is returned
// either way. A parent is attached only when it is found and is not the new object itself.
int LoadModel(const DXString& path, int parent) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    VEMTRAX_CHECK(parent, ParentFault(parent));
    auto object = std::make_unique<MeshObject>();
    object->name = path;
    LoadModelFile(object.get(), path);
    MeshObject* raw = object.get();
    const int handle = PlaceNode(std::move(object));
    if (parent != 0)
        if (SceneNode* p = FindNode(parent); p != nullptr && p != raw) raw->SetParent(p);
    return handle;
}

}  // namespace vemtrax
