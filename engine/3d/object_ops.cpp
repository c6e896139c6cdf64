// The flat interface over objects by handle: movement, turning, queries, names, visibility,
// scaling, textures, colours and the collision tests.
#include <cmath>

#include "engine/3d/scene3d.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

// Converts the D3DX vector to the plain `D3DVECTOR` that the flat interface returns.
D3DVECTOR Vec(const D3DXVECTOR3& v) {
    return {v.x, v.y, v.z};
}

// Euclidean distance between two points, used by both collision tests below.
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// True when `node` is `ancestor` or hangs below it.
bool IsWithin(SceneNode* node, SceneNode* ancestor) {
    // The chain is acyclic (SetObjectParent refuses cycles), so this ends.
    for (SceneNode* n = node; n != nullptr; n = n->ParentNode())
        if (n == ancestor) return true;
    return false;
}

}  // namespace

// Every entry point here follows one pattern: the handle check, then a fresh lookup, so a handle
// with no node makes setters do nothing and getters return zero values.
void SetObjectPosition(int h, float x, float y, float z) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->SetPosition(x, y, z);
}

void MoveObject(int h, float x, float y, float z) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->MoveBy({x, y, z});
}

void MoveObjectRelative(int h, float a, float b, float c) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->MoveRelative(a, b, c);
}

void TurnObject(int h, float a, float b, float c, std::uint8_t flag) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->TurnLocal(a, b, c, flag);
}

void TurnObjectWorld(int h, float a, float b, float c, std::uint8_t flag) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->TurnWorld(a, b, c, flag);
}

void PointObjectAt(int h, float x, float y, float z) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    // Aiming is handed to the node's `SetTarget` with the point given; this function does not
    // compute the turn itself.
    if (SceneNode* n = FindNode(h)) n->SetTarget(x, y, z, 0);
}

D3DVECTOR GetObjectPosition(int h, int world) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    // `world` is passed through to `GetPosition` unchanged, and a missing node yields the origin.
    return n != nullptr ? Vec(n->GetPosition(world)) : D3DVECTOR{0, 0, 0};
}

float GetObjectX(int h, int world) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    VEMTRAX_CHECK_QUIET();
    // Each component getter fetches the whole position vector and keeps one coordinate, so all
    // three agree for the same `world` flag.
    return GetObjectPosition(h, world).x;
}

float GetObjectY(int h, int world) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    VEMTRAX_CHECK_QUIET();
    return GetObjectPosition(h, world).y;
}

float GetObjectZ(int h, int world) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    VEMTRAX_CHECK_QUIET();
    return GetObjectPosition(h, world).z;
}

D3DVECTOR GetObjectRight(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? Vec(n->GetRightVector()) : D3DVECTOR{0, 0, 0};
}

D3DVECTOR GetObjectUp(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? Vec(n->GetUpVector()) : D3DVECTOR{0, 0, 0};
}

D3DVECTOR GetObjectForward(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? Vec(n->GetForwardVector()) : D3DVECTOR{0, 0, 0};
}

float GetObjectPitch(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? n->GetPitch() : 0;
}

float GetObjectYaw(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? n->GetYaw() : 0;
}

float GetObjectRoll(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? n->GetRoll() : 0;
}

void SetObjectMatrix(int h, const D3DMATRIX& m) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->SetWorldMatrix(D3DXMATRIX(m));
}

D3DMATRIX GetObjectMatrix(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    // A missing node yields the identity matrix rather than an all-zero one.
    return n != nullptr ? n->GetWorldMatrix() : IdentityMatrix();
}

D3DVECTOR GetObjectMovement(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? Vec(n->movement) : D3DVECTOR{0, 0, 0};
}

void SetObjectName(int h, const DXString& name) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->name = name;
}

DXString GetObjectName(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? n->name : DXString();
}

void HideObject(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    if (n == nullptr) return;
    n->visible = 0;
    // Changing a camera's visibility re-runs camera selection, so which camera is active follows
    // the new flag at once.
    if (n->kind == kCameraKind) SelectActiveCamera();
}

void ShowObject(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    if (n == nullptr) return;
    n->visible = 1;
    if (n->kind == kCameraKind) SelectActiveCamera();
}

void SetObjectRadius(int h, float r) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    if (SceneNode* n = FindNode(h)) n->radius = r;
}

float GetObjectRadius(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    return n != nullptr ? n->radius : 0;
}

void SetObjectParent(int h, int parent) {
    VEMTRAX_CHECK2(h, ObjectFault(h), parent, ParentFault(parent));
    SceneNode* node = FindNode(h);
    if (node == nullptr) return;
    // Parent 0 detaches the node and makes it a root.
    if (parent == 0) {
        node->SetParent(nullptr);
        return;
    }
    SceneNode* p = FindNode(parent);
    // A parent below the node (or the node itself) would make a cycle: refused.
    if (p == nullptr || IsWithin(p, node)) return;
    node->SetParent(p);
}

std::uint8_t IsObjectInView(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    MeshObject* o = FindMeshObject(h);
    return o != nullptr ? o->inView : 0;
}

float GetObjectViewDistance(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    MeshObject* o = FindMeshObject(h);
    return o != nullptr ? o->viewDistance : 0;
}

void ScaleObject(int h, float sx, float sy, float sz) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    MeshObject* o = FindMeshObject(h);
    if (o == nullptr) return;
    // Scaling is written into the stream-0 vertex data, not the world matrix, so repeated calls
    // compound: scaling by 2 twice gives 4. Parts without a buffer, or whose lock fails, are
    // skipped.
    for (const auto& part : o->parts) {
        void* data = nullptr;
        if (part->vertexBuffers[0] == nullptr ||
            part->vertexBuffers[0]->Lock(0, 0, &data, 0) != D3D_OK || data == nullptr)
            continue;
        auto* v = static_cast<MeshVertex*>(data);
        for (std::uint32_t k = 0; k < part->vertexCount; ++k) {
            v[k].x *= sx;
            v[k].y *= sy;
            v[k].z *= sz;
        }
        // The part bounds are recomputed from the scaled vertices while the buffer is still
        // locked.
        part->MeasureBounds(v, part->vertexCount);
        part->vertexBuffers[0]->Unlock();
    }
    o->radius = o->LargestVertexLength();
}

void SetObjectTexture(int h, const DXString& name, int slot, int mode) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    MeshObject* o = FindMeshObject(h);
    if (o == nullptr) return;
    IDirect3DTexture9* texture = nullptr;
    // Only modes 0 and 1 load a texture. A failed load also leaves `texture` null, which clears
    // the slot with mode 0.
    if (mode == 0 || mode == 1) {
        DXString file;
        if (GetTexturePath().Length() == 0) {
            file = name;
        } else {
            file = GetTexturePath();
            file.Append(name);
        }
        AcquireTexture(file, &texture);
    }
    // Any other mode empties the slot.
    if (o->parts.size() == 0) {
        // With no parts to hold it, the reference just acquired is given back at once.
        ReleaseTexture(texture);
        return;
    }
    for (std::uint32_t i = 0; i < o->parts.size(); ++i) {
        // The acquire counted one reference, for the first part. Each further part adds one, so n
        // parts hold n references.
        if (i > 0) AddTextureRef(texture);
        o->parts[i]->SetPartTexture(texture, slot, texture != nullptr ? mode : 0);
    }
}

void SetObjectColor(int h, float r, float g, float b) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    if (MeshObject* o = FindMeshObject(h)) o->SetObjectColor(r, g, b);
}

void SetObjectAlpha(int h, float a) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    MeshObject* o = FindMeshObject(h);
    if (o == nullptr) return;
    o->SetObjectAlpha(a);
    // An alpha below 1 marks every part transparent. An alpha of 1 or more clears the flag, even
    // on parts whose texture has translucent texels.
    for (const auto& part : o->parts) part->transparent = a < 1.0f ? 1 : 0;
}

void SetObjectShininess(int h, float p) {
    VEMTRAX_CHECK(h, ObjectFault(h, kMeshObjectKind));
    if (MeshObject* o = FindMeshObject(h)) o->SetObjectShininess(p);
}

bool ObjectsCollide(int first, int second) {
    VEMTRAX_CHECK2(first, ObjectFault(first), second, ObjectFault(second));
    SceneNode* a = FindNode(first);
    SceneNode* b = FindNode(second);
    if (a == nullptr || b == nullptr) return false;
    // Bounding-sphere test on the nodes' `position` fields. The inequality is strict, so spheres
    // that just touch, where the radius sum equals the distance, do not collide.
    return a->radius + b->radius > Distance(a->position, b->position);
}

bool PointHitsObject(float x, float y, float z, float extra, int h) {
    VEMTRAX_CHECK(h, ObjectFault(h));
    SceneNode* n = FindNode(h);
    if (n == nullptr) return false;
    // `extra` widens the object's radius. For example, radius 1 and extra 0.5 make a point at
    // distance 1.4 hit.
    return n->radius + extra > Distance({x, y, z}, n->position);
}

bool IsSphereVisible(float x, float y, float z, float radius) {
    // Without a camera there is no view to be in.
    Camera* camera = ActiveCamera();
    if (camera == nullptr) return false;
    // Only a strictly positive distance from the frustum counts as visible.
    return camera->frustum->SphereDistance({x, y, z}, radius) > 0;
}

const Frustum* GetCameraFrustum(int h) {
    VEMTRAX_CHECK(h, ObjectFault(h, kCameraKind));
    Camera* camera = FindCamera(h);
    // The frustum stays owned by the camera, and the result is null when the handle names no
    // camera.
    return camera != nullptr ? camera->frustum.get() : nullptr;
}

}  // namespace vemtrax
