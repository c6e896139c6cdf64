// The 3D scene's state in one owner: the object table, the light slots, the cameras with the
// active one, and the queue of transparent parts (engine-internal). The functions of 3d.h work on
// the current scene, made by the first 3D object and ended with the device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/3d/objects.h"

namespace vemtrax {

// The transparent parts met while objects are drawn in a frame, drawn far to near after them.
// Entries are kept by value and sorted once, when they are first read after a change.
class TransparentQueue {
  public:
    struct Entry {
        MeshPart* part = nullptr;
        D3DXMATRIX world;  // the object's world when the part was queued
        float distance = 0;
        // Where the entry goes among equal distances: see Push.
        std::uint8_t rank = 0;
        std::uint32_t order = 0;
    };

    void Clear();
    // Queues a part at its viewDistance. Among equal distances the order is the one a list kept
    // sorted by insertion gives: a part queued while the farthest entry has its distance goes
    // right behind that entry; otherwise in front of the entries of its distance.
    void Push(MeshPart* part, const D3DXMATRIX& world);
    // Takes the object's parts out (the object is going away); the rest keep their order.
    void Remove(const MeshObject& object);
    const std::vector<Entry>& FarToNear();
    std::size_t size() const { return entries_.size(); }
    void Draw();
    // How many times the entries were sorted since the queue was made (the benchmark checks that
    // a frame sorts once).
    std::uint64_t SortCount() const { return sorts_; }

  private:
    void Sort();

    std::vector<Entry> entries_;
    bool sorted_ = true;
    float farthest_ = 0;
    std::uint32_t next_ = 0;
    std::uint64_t sorts_ = 0;
};

class Scene3D {
  public:
    static constexpr int kLightSlotCount = 7;

    Scene3D();
    ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    // Places a node in the first free slot and returns its handle. A light also takes the first
    // free light slot, its device light index; with none free the light is dropped and the answer
    // is 0. A camera joins the camera list.
    int Add(std::unique_ptr<SceneNode> node);
    // Deletes a node with what refers to it: children are detached; a mesh object's queued parts
    // go, and a camera whose sky it was has none; a camera leaves the list and takes its sky with
    // it; a light gives back the slot it holds, and its device light goes off.
    void Free(int handle);
    // The scene reset: lights leave their slots (their device lights turned off), the camera
    // list and the queue empty; the nodes stay in the table.
    void Forget();
    // The frame's pass: the queue empties, the first visible camera sets the view, the lights in
    // their slots reach the device, and every node's matrix is rebuilt, a parent before its
    // children. Mesh objects are culled with the world they had before the pass.
    void Update();

    SceneNode* Find(int handle) const;
    int Count() const { return static_cast<int>(nodes_.size()); }  // slots in use or once used

    // The first visible camera becomes active, its view set; none visible keeps the active one.
    void SelectActiveCamera();
    Camera* ActiveCamera() const;  // null when the active index names no camera
    // Every camera in the table, in handle order, listed or not.
    template <typename F>
    void ForEachCamera(F f) const {
        for (const auto& node : nodes_)
            if (node != nullptr && node->kind == kCameraKind) f(static_cast<Camera*>(node.get()));
    }

    TransparentQueue& Transparent() { return transparent_; }

  private:
    void DetachChildren(const SceneNode* node);
    void Cull(MeshObject& object, const Camera* camera) const;
    // Rebuilds the matrices of the node and of its ancestors not yet done this pass, the
    // farthest ancestor first.
    void UpdateWithAncestors(SceneNode* node, const Camera* camera);

    std::vector<std::unique_ptr<SceneNode>> nodes_;
    std::array<Light*, kLightSlotCount> lights_{};  // the slot is the device light index
    std::vector<Camera*> cameras_;
    int activeCamera_ = 0;
    TransparentQueue transparent_;
    // Kept between frames so that the pass allocates nothing once warmed up.
    std::vector<std::uint8_t> updated_;
    std::vector<SceneNode*> chain_;
};

Scene3D* CurrentScene3D();  // null until the first 3D object, and after the device ends
Scene3D& EnsureScene3D();   // the current scene, made when there is none
void DeleteScene3D();

// The current scene's active camera (null without one), and its selection.
Camera* ActiveCamera();
void SelectActiveCamera();

}  // namespace vemtrax
