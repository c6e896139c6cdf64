// Scene nodes and cameras: position, axes, parent and world matrix; the camera's view, the list of
// cameras and the active one (engine-internal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/core/dxstring.h"
#include "platform/gpu/d3dx_math.h"

namespace vemtrax {

class SceneNode {
  public:
    SceneNode();
    virtual ~SceneNode();  // slot 0
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    virtual D3DXVECTOR3 GetRightVector() const;    // slot 1
    virtual D3DXVECTOR3 GetUpVector() const;       // slot 2
    virtual D3DXVECTOR3 GetForwardVector() const;  // slot 3
    virtual void Unused(void*) {}                  // slot 4: nothing calls it
    virtual void SetPosition(float x, float y, float z);
    virtual void MoveBy(const D3DXVECTOR3& offset);
    virtual void MoveRelative(float alongRight, float alongUp, float alongForward);
    virtual void TurnLocal(float aboutRight, float aboutUp, float aboutForward, std::uint8_t flag);
    virtual void TurnWorld(float aboutX, float aboutY, float aboutZ, std::uint8_t flag);
    virtual void Update();  // slot 10

    D3DXVECTOR3 GetPosition(int worldFlag) const;
    void SetWorldMatrix(const D3DXMATRIX& m);
    D3DXMATRIX GetWorldMatrix() const { return world; }
    // Null detaches. The caller has checked that no cycle results.
    void SetParent(SceneNode* node);
    SceneNode* ParentNode() const { return parentNode_; }
    void SetTarget(float x, float y, float z, float extra);
    float GetPitch() const;
    float GetYaw() const;
    float GetRoll() const;

    DXString name;
    D3DXMATRIX world;
    const D3DXMATRIX* parent = nullptr;  // the parent's world, or null
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 previousPosition{0, 0, 0};
    D3DXVECTOR3 movement{0, 0, 0};
    D3DXVECTOR3 forward{0, 0, 1};
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 right{1, 0, 0};
    float radius = 0;
    std::int32_t visible = 1;
    std::int32_t handle = 0;
    std::int32_t kind = 0;
    D3DXVECTOR3 target{0, 0, 0};
    std::int32_t targetPending = 0;

  protected:
    // Step 1 of the update: forward, right, up made orthonormal again. Axes that can't be (a zero
    // forward, an up along forward) are taken from the last world matrix instead, or the default
    // axes, so that no NaN or zero axis reaches the device.
    void Orthonormalise();

  private:
    SceneNode* parentNode_ = nullptr;  // the node whose world `parent` points at
};

class Camera final : public SceneNode {
  public:
    Camera();
    ~Camera() override;  // deletes the frustum and the sky sphere
    D3DXVECTOR3 GetRightVector() const override;
    D3DXVECTOR3 GetUpVector() const override;
    D3DXVECTOR3 GetForwardVector() const override;
    void Update() override;  // the view update

    std::unique_ptr<Frustum> frustum;
    D3DXVECTOR3 skyPosition{0, 0, 0};
    std::int32_t sky = 0;
    D3DXMATRIX cameraMatrix;
    D3DXMATRIX savedView;
    D3DXMATRIX savedProjection;
    D3DXMATRIX savedWorld;
};

// The cameras in the order of their creation and the index of the active one.
struct CameraList {
    std::vector<Camera*> cameras;
    int active = 0;
};
CameraList& Cameras();
void SelectActiveCamera();
Camera* ActiveCamera();  // null when the active index names no camera
void SaveCameraTransforms(Camera* camera);
void RestoreCameraTransforms(Camera* camera);

// The depth-test flag mesh parts draw with (SetObjectDepthTest).
bool ObjectDepthTest();

// An identity matrix.
D3DXMATRIX IdentityMatrix();

}  // namespace vemtrax
