// Mesh objects and their parts, lookups by handle, the two primitives, copies, deletion and the
// drawing of a mesh object.
#include "engine/3d/objects.h"

#include <algorithm>
#include <cmath>

#include "engine/3d/scene3d.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

// Index and vertex counts are 16-bit: (n + 1)² vertices fit up to 255 segments.
constexpr int kMaxSphereSegments = 255;

// A parent given by handle, at creation.
void ApplyParent(SceneNode* node, int parent) {
    // Parent 0 means none, and a parent handle naming the node itself is ignored.
    if (parent == 0) return;
    if (SceneNode* p = FindNode(parent); p != nullptr && p != node) node->SetParent(p);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MeshObject

void MeshParts::Reset(std::uint32_t count) {
    // Any existing parts are dropped first, and then `count` default parts are created in order.
    parts_.clear();
    parts_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) parts_.push_back(std::make_unique<MeshPart>());
}

bool MeshParts::Holds(const MeshPart* part) const {
    // Identity comparison by linear scan over the owned parts.
    for (const auto& p : parts_)
        if (p.get() == part) return true;
    return false;
}

MeshObject::MeshObject() {
    // The kind is set here so that `FindMeshObject` accepts the node and casts it.
    kind = kMeshObjectKind;
}

void MeshObject::SetObjectColor(float r, float g, float b) {
    for (const auto& part : parts) part->SetPartColor(r, g, b);
}

void MeshObject::SetObjectAlpha(float a) {
    // Only the diffuse alpha changes; each part's `transparent` flag is left for the caller to
    // set.
    for (const auto& part : parts) part->material.Diffuse.a = a;
}

void MeshObject::SetObjectShininess(float p) {
    for (const auto& part : parts) part->material.Power = p;
}

float MeshObject::LargestVertexLength() const {
    // The sentinel lies below any length, so when no vertex is read it survives and is mapped to 0
    // below. Lengths are measured from the object origin, so offset geometry is fully covered.
    float largest = -9999999.0f;
    for (const auto& part : parts) {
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
// Lookups in the current scene

int PlaceNode(std::unique_ptr<SceneNode> node) {
    // Placement goes through `EnsureScene3D`, while every lookup uses `CurrentScene3D` and returns
    // null when that gives no scene.
    return EnsureScene3D().Add(std::move(node));
}

SceneNode* FindNode(int handle) {
    const Scene3D* scene = CurrentScene3D();
    return scene != nullptr ? scene->Find(handle) : nullptr;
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

// Returns null when the handle is acceptable, or otherwise a message. Kind 0 accepts any node, and
// any requested kind other than mesh or light reports "not a camera".
const char* ObjectFault(int handle, int kind) {
    const SceneNode* node = FindNode(handle);
    if (node == nullptr) return "no 3D object has this handle";
    if (kind == 0 || node->kind == kind) return nullptr;
    switch (kind) {
        case kMeshObjectKind:
            return "the object is not a mesh object";
        case kLightKind:
            return "the object is not a light";
        default:
            return "the object is not a camera";
    }
}

const char* ParentFault(int parent) {
    // Parent 0 is always accepted; any other parent must name an existing node of any kind.
    return parent == 0 ? nullptr : ObjectFault(parent);
}

int GetObjectKind(int handle) {
    SceneNode* node = FindNode(handle);
    return node != nullptr ? node->kind : 0;
}

// ---------------------------------------------------------------------------------------------
// Creation

int CreateSphere(int segments, int parent) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    VEMTRAX_CHECK(parent, ParentFault(parent));
    // A segment count outside 1..255 returns handle 0 and creates nothing.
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
        // `phi` runs from 0 to pi, pole to pole, in n rows, and `theta` runs from 0 to 2pi around
        // in n steps. Column n repeats column 0's position with u 0 instead of 1, so the texture
        // wraps without a jump.
        const float phi = static_cast<float>(i) * 3.1415927f / fn;
        for (int j = 0; j <= n; ++j) {
            const float theta = static_cast<float>(j) * 6.2831855f / fn;
            const D3DXVECTOR3 p(std::sin(theta) * std::sin(phi), std::cos(phi),
                                std::cos(theta) * std::sin(phi));
            D3DXVECTOR3 normal;
            D3DXVec3Normalize(&normal, &p);
            // On the unit sphere the normal equals the position. u runs from 1 down to 0 around
            // the sphere, and v runs from 0 to 1 from pole to pole.
            vertices.push_back(MakeMeshVertex(p.x, p.y, p.z, normal.x, normal.y, normal.z,
                                              1.0f - static_cast<float>(j) / fn,
                                              static_cast<float>(i) / fn));
        }
    }
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(2 * n * (n + 1)));
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Each band pairs a vertex of row i with the vertex one row below (k + n + 1), and all
        // bands form one strip. For n = 2 this gives 9 vertices, 12 indices and 10 strip
        // primitives.
        for (int j = 0; j <= n; ++j, ++k) {
            indices.push_back(static_cast<std::uint16_t>(k));
            indices.push_back(static_cast<std::uint16_t>(k + n + 1));
        }
    }
    const UINT indexCount = static_cast<UINT>(indices.size());
    part->BuildPartBuffers(D3DPT_TRIANGLESTRIP, static_cast<UINT>(vertices.size()), indexCount,
                           indexCount - 2, vertices.data(), indices.data(), 0);
    // The radius is taken from the generated vertices, so it comes out about 1 for this unit
    // sphere.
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
    VEMTRAX_CHECK_CALL(DeviceFault());
    VEMTRAX_CHECK(parent, ParentFault(parent));
    // `h` is the half edge: the cube is one unit wide and centred on the origin.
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
    // Each face has its own four vertices, so normals stay flat per face. Index pattern 0,1,2 /
    // 3,2,1 gives two triangles per face: 24 vertices, 36 indices and 12 triangles.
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
    // The radius is set to the half edge, 0.5, while the corners lie about 0.866 from the centre.
    object->radius = 0.5f;
    MeshObject* raw = object.get();
    const int handle = PlaceNode(std::move(object));
    ApplyParent(raw, parent);
    return handle;
}

int CreateCamera() {
    return PlaceNode(std::make_unique<Camera>());
}

int CloneObject(int handle) {
    VEMTRAX_CHECK(handle, ObjectFault(handle, kMeshObjectKind));
    MeshObject* source = FindMeshObject(handle);
    if (source == nullptr) return 0;
    auto copy = std::make_unique<MeshObject>();
    copy->viewDistance = source->viewDistance;
    copy->inView = source->inView;
    // Each source part is copied through `ClonePart`, one per part and in the same order.
    for (const auto& part : source->parts) copy->parts.Add(MeshPart::ClonePart(*part));
    copy->name = source->name;
    // The world matrix is set first, then the parent, then the position. `movement` is then
    // derived from the copy's own previous position.
    copy->SetWorldMatrix(source->world);
    copy->SetParent(source->ParentNode());
    copy->SetPosition(source->position.x, source->position.y, source->position.z);
    copy->movement = copy->position - copy->previousPosition;
    copy->visible = source->visible;
    copy->kind = source->kind;
    copy->radius = source->radius;
    // A target that is still pending on the source is set again on the copy.
    if (source->targetPending != 0)
        copy->SetTarget(source->target.x, source->target.y, source->target.z, 0);
    return PlaceNode(std::move(copy));
}

void FreeObject(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, ObjectFault(handle)));
    if (Scene3D* scene = CurrentScene3D()) scene->Free(handle);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void DrawMeshObject(MeshObject* object, bool immediate, TransparentQueue& queue) {
    IDirect3DDevice9* device = GetDevice();
    if (object == nullptr || device == nullptr) return;
    if (object->visible == 0) return;
    // The previous position is recorded for every visible object, before the view test, so an
    // object outside the view still updates it.
    object->previousPosition = object->position;
    if (object->inView == 0) return;
    // The vertex format and world transform are set once per object. Without `immediate`,
    // transparent parts are queued together with the world matrix, and all others are drawn now.
    device->SetFVF(kMeshVertexFormat);
    device->SetTransform(D3DTS_WORLD, &object->world);
    for (const auto& part : object->parts) {
        if (!immediate && part->transparent != 0)
            queue.Push(part.get(), object->world);
        else
            part->DrawPart();
    }
}

void DrawObject(int handle, std::uint8_t immediate) {
    VEMTRAX_CHECK(handle, ObjectFault(handle, kMeshObjectKind));
    MeshObject* object = FindMeshObject(handle);
    if (object == nullptr) return;
    SetTextureFilter(2);
    // `CurrentScene3D` is not null here, because `FindMeshObject` has just found the object in it.
    DrawMeshObject(object, immediate != 0, CurrentScene3D()->Transparent());
}

}  // namespace vemtrax
