// The object table: placing nodes by handle, the two primitives, copies, deletion, and the mesh
// object's parts and drawing.
#include "engine/3d/objects.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"

namespace vemtrax {

namespace {

std::unique_ptr<ObjectTable>& Table() {
    static std::unique_ptr<ObjectTable> table;
    return table;
}

// Index and vertex counts are 16-bit: (n + 1)² vertices fit up to 255 segments.
constexpr int kMaxSphereSegments = 255;

// Every node whose parent is `node` loses its parent, so no child keeps a dangling matrix.
void DetachChildren(SceneNode* node) {
    ObjectTable* table = Table().get();
    if (table == nullptr) return;
    for (auto& slot : table->slots)
        if (slot != nullptr && slot->ParentNode() == node) slot->SetParent(nullptr);
}

// A parent given by handle, at creation.
void ApplyParent(SceneNode* node, int parent) {
    if (parent == 0) return;
    if (SceneNode* p = FindNode(parent); p != nullptr && p != node) node->SetParent(p);
}

std::unique_ptr<SceneNode> TakeSlot(int handle) {
    ObjectTable* table = Table().get();
    return std::move(table->slots[static_cast<std::size_t>(handle - 1)]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MeshObject

MeshObject::MeshObject() {
    kind = kMeshObjectKind;
}

MeshObject::~MeshObject() {
    for (std::uint32_t i = 0; i < partCount; ++i) delete parts[i];
    delete[] parts;
    parts = nullptr;
    partCount = 0;
}

void MeshObject::CreateParts(std::uint32_t count) {
    for (std::uint32_t i = 0; i < partCount; ++i) delete parts[i];
    delete[] parts;
    parts = count > 0 ? new MeshPart*[count] : nullptr;
    for (std::uint32_t i = 0; i < count; ++i) parts[i] = new MeshPart();
    partCount = count;
}

void MeshObject::SetObjectColor(float r, float g, float b) {
    for (std::uint32_t i = 0; i < partCount; ++i) parts[i]->SetPartColor(r, g, b);
}

void MeshObject::SetObjectAlpha(float a) {
    for (std::uint32_t i = 0; i < partCount; ++i) parts[i]->material.Diffuse.a = a;
}

void MeshObject::SetObjectShininess(float p) {
    for (std::uint32_t i = 0; i < partCount; ++i) parts[i]->material.Power = p;
}

float MeshObject::LargestVertexLength() const {
    float largest = -9999999.0f;
    for (std::uint32_t i = 0; i < partCount; ++i) {
        MeshPart* part = parts[i];
        void* data = nullptr;
        if (part->vertexBuffers[0] == nullptr ||
            part->vertexBuffers[0]->Lock(0, 0, &data, D3DLOCK_READONLY) != D3D_OK || !data)
            continue;
        const auto* v = static_cast<const MeshVertex*>(data);
        for (std::uint32_t k = 0; k < part->vertexCount; ++k) {
            const D3DXVECTOR3 p(v[k].x, v[k].y, v[k].z);
            largest = std::max(largest, D3DXVec3Length(&p));
        }
        part->vertexBuffers[0]->Unlock();
    }
    // An object without vertices has no extent.
    return largest < 0 ? 0 : largest;
}

// ---------------------------------------------------------------------------------------------
// The table

ObjectTable* GetObjectTable() {
    return Table().get();
}

void DeleteObjectTable() {
    ObjectTable* table = Table().get();
    if (table == nullptr) return;
    ClearAlphaList();
    Cameras().cameras.clear();
    Cameras().active = 0;
    // Slot by slot through FreeObject's path, so that a camera's sky finds the table intact.
    for (std::size_t i = 0; i < table->slots.size(); ++i) {
        std::unique_ptr<SceneNode> node = std::move(table->slots[i]);
        node.reset();
    }
    Table().reset();
    LightSlots& lights = Lights();
    for (Light*& l : lights.slots) l = nullptr;
    lights.count = 0;
    ClearTextureCache();
}

int PlaceNode(std::unique_ptr<SceneNode> node) {
    std::unique_ptr<ObjectTable>& table = Table();
    if (table == nullptr) {
        table = std::make_unique<ObjectTable>();
        Lights() = LightSlots{};
    }
    SceneNode* raw = node.get();
    int handle = 0;
    for (std::size_t i = 0; i < table->slots.size(); ++i) {
        if (table->slots[i] == nullptr) {
            table->slots[i] = std::move(node);
            handle = static_cast<int>(i) + 1;
            break;
        }
    }
    if (handle == 0) {
        table->slots.push_back(std::move(node));
        handle = ++table->count;
    }
    raw->handle = handle;
    return handle;
}

SceneNode* FindNode(int handle) {
    ObjectTable* table = Table().get();
    if (table == nullptr || handle < 1 || handle > static_cast<int>(table->slots.size()))
        return nullptr;
    return table->slots[static_cast<std::size_t>(handle - 1)].get();
}

MeshObject* FindMeshObject(int handle) {
    SceneNode* node = FindNode(handle);
    return node != nullptr && node->kind == kMeshObjectKind ? static_cast<MeshObject*>(node)
                                                            : nullptr;
}

Light* FindLight(int handle) {
    SceneNode* node = FindNode(handle);
    return node != nullptr && node->kind == kLightKind ? static_cast<Light*>(node) : nullptr;
}

Camera* FindCamera(int handle) {
    SceneNode* node = FindNode(handle);
    return node != nullptr && node->kind == kCameraKind ? static_cast<Camera*>(node) : nullptr;
}

int GetObjectKind(int handle) {
    SceneNode* node = FindNode(handle);
    return node != nullptr ? node->kind : 0;
}

// ---------------------------------------------------------------------------------------------
// Creation

int CreateSphere(int segments, int parent) {
    if (segments < 1 || segments > kMaxSphereSegments) return 0;
    const int n = segments;
    auto object = std::make_unique<MeshObject>();
    object->name = "Sphere";
    object->CreateParts(1);
    MeshPart* part = object->parts[0];
    part->transparent = 0;
    part->SetPartMaterial(DefaultMaterial());

    std::vector<MeshVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n + 1) * (n + 1));
    const float fn = static_cast<float>(n);
    for (int i = 0; i <= n; ++i) {
        const float phi = static_cast<float>(i) * 3.1415927f / fn;
        for (int j = 0; j <= n; ++j) {
            const float theta = static_cast<float>(j) * 6.2831855f / fn;
            const D3DXVECTOR3 p(std::sin(theta) * std::sin(phi), std::cos(phi),
                                std::cos(theta) * std::sin(phi));
            D3DXVECTOR3 normal;
            D3DXVec3Normalize(&normal, &p);
            vertices.push_back(MakeMeshVertex(p.x, p.y, p.z, normal.x, normal.y, normal.z,
                                              1.0f - static_cast<float>(j) / fn,
                                              static_cast<float>(i) / fn));
        }
    }
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(2 * n * (n + 1)));
    int k = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= n; ++j, ++k) {
            indices.push_back(static_cast<std::uint16_t>(k));
            indices.push_back(static_cast<std::uint16_t>(k + n + 1));
        }
    }
    const UINT indexCount = static_cast<UINT>(indices.size());
    part->BuildPartBuffers(D3DPT_TRIANGLESTRIP, static_cast<UINT>(vertices.size()), indexCount,
                           indexCount - 2, vertices.data(), indices.data(), 0);
    float largest = -9999999.0f;
    for (const MeshVertex& v : vertices) {
        const D3DXVECTOR3 p(v.x, v.y, v.z);
        largest = std::max(largest, D3DXVec3Length(&p));
    }
    object->radius = largest;
    MeshObject* raw = object.get();
    const int handle = PlaceNode(std::move(object));
    ApplyParent(raw, parent);
    return handle;
}

int CreateCube(int parent) {
    constexpr float h = 0.5f;
    struct Face {
        float nx, ny, nz;
        float p[4][3];
    };
    static const Face kFaces[6] = {
        {0, 1, 0, {{-h, h, -h}, {-h, h, h}, {h, h, -h}, {h, h, h}}},
        {0, 0, -1, {{-h, -h, -h}, {-h, h, -h}, {h, -h, -h}, {h, h, -h}}},
        {1, 0, 0, {{h, -h, -h}, {h, h, -h}, {h, -h, h}, {h, h, h}}},
        {0, 0, 1, {{h, -h, h}, {h, h, h}, {-h, -h, h}, {-h, h, h}}},
        {-1, 0, 0, {{-h, -h, h}, {-h, h, h}, {-h, -h, -h}, {-h, h, -h}}},
        {0, -1, 0, {{h, -h, -h}, {h, -h, h}, {-h, -h, -h}, {-h, -h, h}}},
    };
    static const float kUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    for (int f = 0; f < 6; ++f) {
        const Face& face = kFaces[f];
        for (int v = 0; v < 4; ++v)
            vertices.push_back(MakeMeshVertex(face.p[v][0], face.p[v][1], face.p[v][2], face.nx,
                                              face.ny, face.nz, kUv[v][0], kUv[v][1]));
        for (int i : {0, 1, 2, 3, 2, 1}) indices.push_back(static_cast<std::uint16_t>(4 * f + i));
    }
    auto object = std::make_unique<MeshObject>();
    object->name = "Cube";
    object->CreateParts(1);
    MeshPart* part = object->parts[0];
    part->SetPartMaterial(DefaultMaterial());
    part->transparent = 0;
    part->BuildPartBuffers(D3DPT_TRIANGLELIST, 24, 36, 12, vertices.data(), indices.data(), 0);
    object->radius = 0.5f;
    MeshObject* raw = object.get();
    const int handle = PlaceNode(std::move(object));
    ApplyParent(raw, parent);
    return handle;
}

int CreateCamera() {
    auto camera = std::make_unique<Camera>();
    Camera* raw = camera.get();
    const int handle = PlaceNode(std::move(camera));
    Cameras().cameras.push_back(raw);
    return handle;
}

int CloneObject(int handle) {
    MeshObject* source = FindMeshObject(handle);
    if (source == nullptr) return 0;
    auto copy = std::make_unique<MeshObject>();
    copy->viewDistance = source->viewDistance;
    copy->inView = source->inView;
    if (source->partCount > 0) {
        copy->parts = new MeshPart*[source->partCount];
        for (std::uint32_t i = 0; i < source->partCount; ++i)
            copy->parts[i] = MeshPart::ClonePart(*source->parts[i]);
        copy->partCount = source->partCount;
    }
    copy->name = source->name;
    copy->SetWorldMatrix(source->world);
    copy->SetParent(source->ParentNode());
    copy->SetPosition(source->position.x, source->position.y, source->position.z);
    copy->movement = copy->position - copy->previousPosition;
    copy->visible = source->visible;
    copy->kind = source->kind;
    copy->radius = source->radius;
    if (source->targetPending != 0)
        copy->SetTarget(source->target.x, source->target.y, source->target.z, 0);
    return PlaceNode(std::move(copy));
}

void FreeObject(int handle) {
    SceneNode* node = FindNode(handle);
    if (node == nullptr) return;
    switch (node->kind) {
        case kMeshObjectKind: {
            auto* object = static_cast<MeshObject*>(node);
            // Queued parts and a camera's sky must not outlive the object.
            RemovePendingParts(object->parts, object->partCount);
            if (ObjectTable* table = Table().get()) {
                for (auto& slot : table->slots) {
                    if (slot == nullptr || slot->kind != kCameraKind) continue;
                    auto* camera = static_cast<Camera*>(slot.get());
                    if (camera->sky == handle) camera->sky = 0;
                }
            }
            DetachChildren(node);
            TakeSlot(handle).reset();
            break;
        }
        case kCameraKind: {
            auto& list = Cameras().cameras;
            list.erase(std::remove(list.begin(), list.end(), static_cast<Camera*>(node)),
                       list.end());
            DetachChildren(node);
            TakeSlot(handle).reset();
            break;
        }
        case kLightKind: {
            auto* light = static_cast<Light*>(node);
            LightSlots& lights = Lights();
            for (Light*& slot : lights.slots) {
                if (slot == nullptr || slot->lightIndex != light->lightIndex) continue;
                slot = nullptr;
                --lights.count;
                DetachChildren(node);
                TakeSlot(handle).reset();
                return;
            }
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void DrawMeshObject(MeshObject* object, bool immediate) {
    IDirect3DDevice9* device = GetDevice();
    if (object == nullptr || device == nullptr) return;
    if (object->visible == 0) return;
    object->previousPosition = object->position;
    if (object->inView == 0) return;
    device->SetFVF(kMeshVertexFormat);
    device->SetTransform(D3DTS_WORLD, &object->world);
    for (std::uint32_t i = 0; i < object->partCount; ++i) {
        MeshPart* part = object->parts[i];
        if (!immediate && part->transparent != 0) {
            auto* pending = new PendingPart();
            pending->part = part;
            pending->world = object->world;
            AddPendingPart(pending);
        } else {
            part->DrawPart();
        }
    }
}

void DrawObject(int handle, std::uint8_t immediate) {
    MeshObject* object = FindMeshObject(handle);
    if (object == nullptr) return;
    SetTextureFilter(2);
    DrawMeshObject(object, immediate != 0);
}

}  // namespace vemtrax
