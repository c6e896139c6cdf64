// Mesh objects and lights, lookups by handle in the current scene (engine-internal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/3d/mesh_part.h"
#include "engine/3d/scene_node.h"

namespace vemtrax {

class TransparentQueue;

// A mesh object's parts, owned; indexing gives the part itself.
class MeshParts {
  public:
    MeshPart* operator[](std::size_t i) const { return parts_[i].get(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(parts_.size()); }
    auto begin() const { return parts_.begin(); }
    auto end() const { return parts_.end(); }
    // `count` fresh parts in place of the old ones.
    void Reset(std::uint32_t count);
    void Add(std::unique_ptr<MeshPart> part) { parts_.push_back(std::move(part)); }
    bool Holds(const MeshPart* part) const;

  private:
    std::vector<std::unique_ptr<MeshPart>> parts_;
};

class MeshObject final : public SceneNode {
  public:
    MeshObject();

    // Makes `count` fresh parts (the old ones are destroyed).
    void CreateParts(std::uint32_t count) { parts.Reset(count); }
    void SetObjectColor(float r, float g, float b);
    void SetObjectAlpha(float a);
    void SetObjectShininess(float p);
    // The largest length of a vertex position over all parts (running maximum from -9999999).
    float LargestVertexLength() const;

    std::uint8_t inView = 1;
    float viewDistance = 0;
    MeshParts parts;
};

class Light final : public SceneNode {
  public:
    explicit Light(int type);
    void SetPosition(float x, float y, float z) override;
    void Update() override;  // applies the light to the device; a hidden light keeps its last
    void SwitchOff() const;  // the device light off (its slot is given up)

    std::int32_t lightIndex = 0;
    D3DLIGHT9 light{};
};

// Lookups by handle in the current scene; null for a handle that names nothing (or another kind).
SceneNode* FindNode(int handle);
MeshObject* FindMeshObject(int handle);
Light* FindLight(int handle);
Camera* FindCamera(int handle);
// For the checking mode: what is wrong with a handle for a call that takes an object of this kind
// (0: any kind), or null when it names one. ParentFault takes 0 too, as "no parent".
const char* ObjectFault(int handle, int kind = 0);
const char* ParentFault(int parent);

// Fills a mesh object's parts from a model file, the reader chosen by the name: ".3DS", ".X" or
// ".MD2" anywhere in it, tested in that order without regard to case.
void LoadModelFile(MeshObject* object, const DXString& path);
void LoadXFile(MeshObject* object, const DXString& path);

// Places a node in the current scene (made on first use); its handle, 0 for a light without a
// free slot.
int PlaceNode(std::unique_ptr<SceneNode> node);

// Draws a mesh object: opaque parts at once, transparent ones into the queue (or all at once when
// immediate).
void DrawMeshObject(MeshObject* object, bool immediate, TransparentQueue& queue);

}  // namespace vemtrax
