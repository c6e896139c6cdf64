// The 3D scene's state: nodes by handle, light slots, cameras, the queue of transparent parts, and
// the frame's pass over them.
#include "engine/3d/scene3d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/graphics/device_internal.h"

namespace vemtrax {

namespace {

std::unique_ptr<Scene3D>& Current() {
    static std::unique_ptr<Scene3D> scene;
    return scene;
}

// How an entry stands among the entries of its distance: see TransparentQueue::Push.
enum Rank : std::uint8_t { kInFront = 0, kFarthest = 1, kBehindFarthest = 2 };

// A node's state in one pass of UpdateWithAncestors.
enum Visit : std::uint8_t { kNotYet = 0, kOnChain = 1, kDone = 2 };

}  // namespace

// ---------------------------------------------------------------------------------------------
// The queue of transparent parts

void TransparentQueue::Clear() {
    entries_.clear();
    sorted_ = true;
    next_ = 0;
}

void TransparentQueue::Push(MeshPart* part, const D3DXMATRIX& world) {
    // A distance that is not a number sorts as the nearest, so that the order stays defined.
    const float distance = std::isnan(part->viewDistance) ? -INFINITY : part->viewDistance;
    Rank rank = kInFront;
    if (entries_.empty() || farthest_ < distance) {
        rank = kFarthest;
        farthest_ = distance;
    } else if (farthest_ == distance) {
        rank = kBehindFarthest;
    }
    entries_.push_back({part, world, distance, rank, next_++});
    sorted_ = false;
}

void TransparentQueue::Sort() {
    if (sorted_) return;
    ++sorts_;
    // Far to near; among equal distances by rank, and within a rank the later queued first.
    // `order` is unique, so the result does not depend on the sort being stable.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.distance != b.distance) return a.distance > b.distance;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.order > b.order;
    });
    sorted_ = true;
}

void TransparentQueue::Remove(const MeshObject& object) {
    auto owned = [&](const Entry& e) { return object.parts.Holds(e.part); };
    if (std::none_of(entries_.begin(), entries_.end(), owned)) return;
    Sort();
    std::erase_if(entries_, owned);
    // The rest keep their order; the first is now the farthest, and parts queued later go in
    // front of or behind these as they would have beside the removed ones.
    next_ = static_cast<std::uint32_t>(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        e.order = next_ - 1 - static_cast<std::uint32_t>(i);
        e.rank =
            i == 0 ? kFarthest : (e.distance == entries_[0].distance ? kBehindFarthest : kInFront);
    }
    if (!entries_.empty()) farthest_ = entries_[0].distance;
}

const std::vector<TransparentQueue::Entry>& TransparentQueue::FarToNear() {
    Sort();
    return entries_;
}

void TransparentQueue::Draw() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    device->SetFVF(kMeshVertexFormat);
    for (const Entry& e : FarToNear()) {
        device->SetTransform(D3DTS_WORLD, &e.world);
        e.part->DrawPart();
    }
}

// ---------------------------------------------------------------------------------------------
// The scene

Scene3D::Scene3D() = default;

Scene3D::~Scene3D() {
    // Nothing may reach a node while the table goes: the lists that point into it go first.
    transparent_.Clear();
    cameras_.clear();
    lights_.fill(nullptr);
    nodes_.clear();
}

int Scene3D::Add(std::unique_ptr<SceneNode> node) {
    if (node == nullptr) return 0;
    if (node->kind == kLightKind) {
        auto slot = std::find(lights_.begin(), lights_.end(), nullptr);
        if (slot == lights_.end()) return 0;
        *slot = static_cast<Light*>(node.get());
        (*slot)->lightIndex = static_cast<std::int32_t>(slot - lights_.begin());
    }
    if (node->kind == kCameraKind) cameras_.push_back(static_cast<Camera*>(node.get()));
    auto free = std::find(nodes_.begin(), nodes_.end(), nullptr);
    if (free == nodes_.end()) free = nodes_.insert(nodes_.end(), nullptr);
    *free = std::move(node);
    const int handle = static_cast<int>(free - nodes_.begin()) + 1;
    (*free)->handle = handle;
    return handle;
}

SceneNode* Scene3D::Find(int handle) const {
    if (handle < 1 || handle > Count()) return nullptr;
    return nodes_[static_cast<std::size_t>(handle - 1)].get();
}

void Scene3D::DetachChildren(const SceneNode* node) {
    for (const auto& other : nodes_)
        if (other != nullptr && other->ParentNode() == node) other->SetParent(nullptr);
}

void Scene3D::Free(int handle) {
    SceneNode* node = Find(handle);
    if (node == nullptr) return;
    switch (node->kind) {
        case kMeshObjectKind: {
            transparent_.Remove(*static_cast<MeshObject*>(node));
            ForEachCamera([&](Camera* camera) {
                if (camera->sky == handle) camera->sky = 0;
            });
            break;
        }
        case kCameraKind: {
            auto* camera = static_cast<Camera*>(node);
            std::erase(cameras_, camera);
            // The sky sphere exists for the camera alone.
            if (const int sky = std::exchange(camera->sky, 0); sky != 0) Free(sky);
            break;
        }
        case kLightKind: {
            // By identity: a light forgotten by a scene reset holds no slot, and its old index
            // may belong to another light by now.
            auto* light = static_cast<Light*>(node);
            auto slot = std::find(lights_.begin(), lights_.end(), light);
            if (slot != lights_.end()) {
                *slot = nullptr;
                light->SwitchOff();
            }
            break;
        }
        default:
            break;
    }
    DetachChildren(node);
    nodes_[static_cast<std::size_t>(handle - 1)].reset();
}

void Scene3D::Forget() {
    for (Light*& light : lights_) {
        if (light != nullptr) light->SwitchOff();
        light = nullptr;
    }
    cameras_.clear();
    transparent_.Clear();
}

void Scene3D::SelectActiveCamera() {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        Camera* camera = cameras_[i];
        if (camera->visible == 0) continue;
        camera->Update();
        activeCamera_ = static_cast<int>(i);
        if (camera->sky != 0) camera->skyPosition = camera->position;
        return;
    }
}

Camera* Scene3D::ActiveCamera() const {
    if (activeCamera_ < 0 || static_cast<std::size_t>(activeCamera_) >= cameras_.size())
        return nullptr;
    return cameras_[static_cast<std::size_t>(activeCamera_)];
}

void Scene3D::Cull(MeshObject& object, const Camera* camera) const {
    if (camera == nullptr) {
        // No camera: nothing is culled and nothing measured.
        object.viewDistance = 0;
        object.inView = 1;
        return;
    }
    const Frustum& frustum = *camera->frustum;
    const D3DXVECTOR3 at = object.GetPosition(1);
    object.viewDistance = frustum.SphereDistance(at, object.radius);
    object.inView = object.viewDistance != 0 ? 1 : 0;
    if (object.inView == 0) return;
    // The parts' distances order the transparent ones; a part's centre is taken unrotated.
    for (const auto& part : object.parts)
        part->viewDistance = frustum.SphereDistance(at + part->centre, part->boundRadius);
}

void Scene3D::UpdateWithAncestors(SceneNode* node, const Camera* camera) {
    // The not yet updated ancestors, nearest first; a node whose parent is not in this table
    // (or a cycle) ends the chain.
    chain_.clear();
    for (SceneNode* n = node; n != nullptr; n = n->ParentNode()) {
        const int handle = n->handle;
        if (Find(handle) != n) break;
        std::uint8_t& state = updated_[static_cast<std::size_t>(handle - 1)];
        if (state != kNotYet) break;
        state = kOnChain;
        chain_.push_back(n);
    }
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        SceneNode* n = *it;
        updated_[static_cast<std::size_t>(n->handle - 1)] = kDone;
        // The active camera built its view when it was selected; the others build theirs for
        // their children, leaving the device's view and their frustums alone.
        if (n->kind == kCameraKind) {
            if (n != camera) static_cast<Camera*>(n)->BuildView();
            continue;
        }
        // Culled with the world the object had before this pass (or its last SetPosition).
        if (n->kind == kMeshObjectKind) Cull(*static_cast<MeshObject*>(n), camera);
        n->RebuildWorld();
    }
}

void Scene3D::Update() {
    transparent_.Clear();
    SelectActiveCamera();
    for (Light* light : lights_)
        if (light != nullptr) light->Update();
    const Camera* camera = ActiveCamera();
    updated_.assign(nodes_.size(), kNotYet);
    for (const auto& node : nodes_)
        if (node != nullptr) UpdateWithAncestors(node.get(), camera);
}

// ---------------------------------------------------------------------------------------------
// The current scene

Scene3D* CurrentScene3D() {
    return Current().get();
}

Scene3D& EnsureScene3D() {
    std::unique_ptr<Scene3D>& scene = Current();
    if (scene == nullptr) scene = std::make_unique<Scene3D>();
    return *scene;
}

void DeleteScene3D() {
    Current().reset();
}

Camera* ActiveCamera() {
    const Scene3D* scene = CurrentScene3D();
    return scene != nullptr ? scene->ActiveCamera() : nullptr;
}

void SelectActiveCamera() {
    if (Scene3D* scene = CurrentScene3D()) scene->SelectActiveCamera();
}

}  // namespace vemtrax
