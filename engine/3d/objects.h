// The object table, mesh objects and lights (engine-internal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/3d/mesh_part.h"
#include "engine/3d/scene_node.h"

namespace vemtrax {

class MeshObject final : public SceneNode {
  public:
    MeshObject();
    ~MeshObject() override;  // the parts, then the base

    // Makes `count` fresh parts (the old ones are destroyed).
    void CreateParts(std::uint32_t count);
    void SetObjectColor(float r, float g, float b);
    void SetObjectAlpha(float a);
    void SetObjectShininess(float p);
    // The largest length of a vertex position over all parts (running maximum from -9999999).
    float LargestVertexLength() const;

    std::uint8_t inView = 1;
    float viewDistance = 0;
    MeshPart** parts = nullptr;
    std::uint32_t partCount = 0;
};

class Light final : public SceneNode {
  public:
    explicit Light(int type);
    void SetPosition(float x, float y, float z) override;
    void Update() override;  // applies the light to the device

    std::int32_t lightIndex = 0;
    D3DLIGHT9 light{};
};

constexpr int kLightSlotCount = 7;
struct LightSlots {
    Light* slots[kLightSlotCount] = {};
    int count = 0;
};
LightSlots& Lights();

struct ObjectTable {
    std::int32_t count = 0;
    std::vector<std::unique_ptr<SceneNode>> slots;
};
ObjectTable* GetObjectTable();  // null until the first 3D object
void DeleteObjectTable();
// Places a node in the table (made on first use); its handle.
int PlaceNode(std::unique_ptr<SceneNode> node);
SceneNode* FindNode(int handle);  // null for a handle that names nothing
MeshObject* FindMeshObject(int handle);
Light* FindLight(int handle);
Camera* FindCamera(int handle);

// Fills a mesh object's parts from a model file, the reader chosen by the name: ".3DS", ".X" or
// ".MD2" anywhere in it, tested in that order without regard to case.
void LoadModelFile(MeshObject* object, const DXString& path);
void LoadXFile(MeshObject* object, const DXString& path);

// Draws a mesh object: opaque parts at once, transparent ones queued (or all at once when
// immediate).
void DrawMeshObject(MeshObject* object, bool immediate);

}  // namespace vemtrax
