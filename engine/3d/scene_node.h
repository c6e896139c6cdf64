// Scene nodes and cameras: position, axes, parent and world matrix; the camera's view
// (engine-internal).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/3d/3d.h"
#include "engine/core/dxstring.h"
#include "platform/gpu/d3dx_math.h"

namespace vemtrax {

class SceneNode {
  public:
    SceneNode();
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // The axes as the world sees them: rows of the world matrix (a camera's own transform).
    virtual D3DXVECTOR3 GetRightVector() const;
    virtual D3DXVECTOR3 GetUpVector() const;
    virtual D3DXVECTOR3 GetForwardVector() const;
    virtual void SetPosition(float x, float y, float z);
    virtual void MoveBy(const D3DXVECTOR3& offset);
    virtual void MoveRelative(float alongRight, float alongUp, float alongForward);
    virtual void TurnLocal(float aboutRight, float aboutUp, float aboutForward, std::uint8_t flag);
    virtual void TurnWorld(float aboutX, float aboutY, float aboutZ, std::uint8_t flag);
    // Rebuilds the world matrix; a light applies itself to the device, a camera sets the view.
    virtual void Update();
    // The world matrix from position and axes, under the parent's.
    void RebuildWorld();

    D3DXVECTOR3 GetPosition(int worldFlag) const;
    void SetWorldMatrix(const D3DXMATRIX& m);
    D3DXMATRIX GetWorldMatrix() const { return world; }
    // Null detaches. The caller has checked that no cycle results.
    void SetParent(SceneNode* node);
    // What children are placed in: the world matrix, or a camera's own transform (its world
    // matrix holds the view).
    const D3DXMATRIX& FrameForChildren() const;
    SceneNode* ParentNode() const { return parentNode_; }
    void SetTarget(float x, float y, float z, float extra);
    float GetPitch() const;
    float GetYaw() const;
    float GetRoll() const;

    DXString name;
    D3DXMATRIX world;
    const D3DXMATRIX* parent = nullptr;  // the parent's FrameForChildren, or null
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
    // Forward, right, up made orthonormal again before a matrix is built from them. Axes that
    // can't be (a zero forward, an up along forward) are taken from the last world matrix
    // instead, or the default axes, so that no NaN or zero axis reaches the device.
    void Orthonormalise();

  private:
    SceneNode* parentNode_ = nullptr;  // the node whose matrix `parent` points at
};

class Camera final : public SceneNode {
  public:
    Camera();  // the scene deletes its sky sphere with it
    D3DXVECTOR3 GetRightVector() const override;
    D3DXVECTOR3 GetUpVector() const override;
    D3DXVECTOR3 GetForwardVector() const override;
    // The view into `world` and its inverse into `cameraMatrix`, from the look-at point when
    // one is pending, else from position and axes.
    void BuildView();
    void Update() override;  // BuildView, then the device's view and the frustum follow it

    std::unique_ptr<Frustum> frustum;
    D3DXVECTOR3 skyPosition{0, 0, 0};
    std::int32_t sky = 0;
    D3DXMATRIX cameraMatrix;
    D3DXMATRIX savedView;
    D3DXMATRIX savedProjection;
    D3DXMATRIX savedWorld;
};

void SaveCameraTransforms(Camera* camera);
void RestoreCameraTransforms(Camera* camera);

// The depth-test flag mesh parts draw with (SetObjectDepthTest).
bool ObjectDepthTest();

// An identity matrix.
D3DXMATRIX IdentityMatrix();

}  // namespace vemtrax
