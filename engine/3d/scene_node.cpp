// Scene nodes and cameras, projections and the scene-wide render states.
#include "engine/3d/scene_node.h"

#include <climits>
#include <cmath>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"

namespace vemtrax {

namespace {

// Degrees to radians (π/180): 90 gives about 1.5708.
constexpr float kDegree = 0.017453292f;

// Read only through ObjectDepthTest; DrawSky turns it off around the sky.
bool g_objectDepthTest = true;

// In the row-vector convention used here, rows 0–2 of a world matrix are the right, up and forward
// axes and row 3 is the translation.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

bool IsZero(const D3DXVECTOR3& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

bool Finite(const D3DXVECTOR3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rotates forward and up about an axis by an angle in degrees.
void Rotate(D3DXVECTOR3& forward, D3DXVECTOR3& up, const D3DXVECTOR3& axis, float degrees) {
    D3DXMATRIX r;
    // The matrix is built from the axis before forward and up change, so passing the node's own up
    // or forward as the axis is fine.
    D3DXMatrixRotationAxis(&r, &axis, degrees * kDegree);
    D3DXVec3TransformCoord(&forward, &forward, &r);
    // Right is not rotated here; Orthonormalise rebuilds it from forward and up at the next
    // RebuildWorld.
    D3DXVec3TransformCoord(&up, &up, &r);
}

bool FiniteMatrix(const D3DXMATRIX& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

void SetProjection(const D3DXMATRIX& projection) {
    IDirect3DDevice9* device = GetDevice();
    // A degenerate request (equal planes, zero field of view) leaves the projection as it was.
    if (device == nullptr || !FiniteMatrix(projection)) return;
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

}  // namespace

D3DXMATRIX IdentityMatrix() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// ---------------------------------------------------------------------------------------------
// SceneNode

SceneNode::SceneNode() : world(IdentityMatrix()) {}

SceneNode::~SceneNode() = default;

D3DXVECTOR3 SceneNode::GetRightVector() const {
    return Row(world, 0);
}

D3DXVECTOR3 SceneNode::GetUpVector() const {
    return Row(world, 1);
}

D3DXVECTOR3 SceneNode::GetForwardVector() const {
    return Row(world, 2);
}

// The translation is also written straight into world, so GetPosition(1) and the culling pass see
// it before the next rebuild.
void SceneNode::SetPosition(float x, float y, float z) {
    position = previousPosition = {x, y, z};
    world._41 = x;
    world._42 = y;
    world._43 = z;
}

// The offset is in the parent's space and applies at the next RebuildWorld.
void SceneNode::MoveBy(const D3DXVECTOR3& offset) {
    position += offset;
}

// Moves along the node's own axes: c = 5 adds five units along forward.
void SceneNode::MoveRelative(float a, float b, float c) {
    if (a != 0) position += right * a;
    if (b != 0) position += up * b;
    if (c != 0) position += forward * c;
}

// Each turn changes forward and up before the next, so pitch, yaw and roll apply in that order
// about the already-turned axes; the flag is ignored.
void SceneNode::TurnLocal(float a, float b, float c, std::uint8_t /*flag*/) {
    if (a != 0) Rotate(forward, up, right, a);
    if (b != 0) Rotate(forward, up, up, b);
    if (c != 0) Rotate(forward, up, forward, c);
}

void SceneNode::TurnWorld(float a, float b, float c, std::uint8_t /*flag*/) {
    // All zeros resets the node to the world axes, so TurnWorld(0, 0, 0) is not a no-op.
    if (a == 0 && b == 0 && c == 0) {
        forward = {0, 0, 1};
        up = {0, 1, 0};
        right = {1, 0, 0};
        return;
    }
    if (a != 0) Rotate(forward, up, {1, 0, 0}, a);
    if (b != 0) Rotate(forward, up, {0, 1, 0}, b);
    if (c != 0) Rotate(forward, up, {0, 0, 1}, c);
}

void SceneNode::Orthonormalise() {
    D3DXVECTOR3 f = Normalized(forward);
    // A forward that cannot be normalised falls back to the matrix's forward row, then to +z.
    if (IsZero(f) || !Finite(f)) {
        f = Normalized(Row(world, 2));
        if (IsZero(f) || !Finite(f)) f = {0, 0, 1};
    }
    // The first up that is not along forward.
    const D3DXVECTOR3 ups[] = {up, Row(world, 1), {0, 1, 0}, {1, 0, 0}};
    // Right is up × forward and up is then forward × right; with up (0,1,0) and forward (0,0,1)
    // this gives right (1,0,0) and up (0,1,0). A usable forward cannot lie along both (0,1,0) and
    // (1,0,0), so the loop always returns.
    for (const D3DXVECTOR3& u : ups) {
        const D3DXVECTOR3 r = Normalized(Cross(u, f));
        if (IsZero(r) || !Finite(r)) continue;
        forward = f;
        right = r;
        up = Normalized(Cross(f, r));
        return;
    }
}

void SceneNode::Update() {
    RebuildWorld();
}

void SceneNode::RebuildWorld() {
    if (targetPending == 0) Orthonormalise();
    // The local frame: the axes as rows, then the position, relative to the parent.
    world = D3DXMATRIX(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, forward.x, forward.y,
                       forward.z, 0, position.x, position.y, position.z, 1);
    // The child's world is its local matrix times the parent's frame, so the parent must be
    // rebuilt first, as UpdateWithAncestors ensures.
    if (parent != nullptr) D3DXMatrixMultiply(&world, &world, parent);
    targetPending = 0;
}

D3DXVECTOR3 SceneNode::GetPosition(int worldFlag) const {
    if (worldFlag == 0) return position;
    // Row 3 is the world translation, including the parent's transform.
    return Row(world, 3);
}

// The position field is not read from m, so the next RebuildWorld puts the node back at its stored
// position.
void SceneNode::SetWorldMatrix(const D3DXMATRIX& m) {
    world = m;
    // A matrix with no usable axes (zero, not finite, up along forward) keeps the last good
    // axes, so the next update turns the node back to where it was, not to a made-up direction.
    const D3DXVECTOR3 f = Row(m, 2), u = Row(m, 1);
    const D3DXVECTOR3 side = Cross(u, f);
    if (!Finite(f) || IsZero(f) || !Finite(u) || !Finite(side) || IsZero(side)) return;
    forward = f;
    right = Row(m, 0);
    up = u;
}

void SceneNode::SetParent(SceneNode* node) {
    parentNode_ = node;
    // Holds the address of the parent's matrix, so it is valid only while the parent lives;
    // Scene3D::Free detaches children before deleting a node.
    parent = node != nullptr ? &node->FrameForChildren() : nullptr;
}

const D3DXMATRIX& SceneNode::FrameForChildren() const {
    // A camera's world holds its view matrix; its children follow cameraMatrix, the inverse, which
    // places the camera in the world.
    if (kind == kCameraKind) return static_cast<const Camera*>(this)->cameraMatrix;
    return world;
}

void SceneNode::SetTarget(float x, float y, float z, float /*extra*/) {
    target = {x, y, z};
    targetPending = 1;
}

float SceneNode::GetPitch() const {
    // Clamped so that a scaled matrix gives a pitch, not NaN.
    const float s = std::fmax(-1.0f, std::fmin(1.0f, world._32));
    // _32 is forward.y: looking straight down (y = −1) gives a pitch of +π/2.
    return -std::asin(s);
}

float SceneNode::GetYaw() const {
    // Looking straight up or down leaves no heading, so the yaw is 0; otherwise the range is [0,
    // 2π), for example forward (1,0,0) gives π/2.
    if (world._31 == 0 && world._33 == 0) return 0;
    float yaw = std::atan2(world._31, world._33);
    if (yaw < 0) yaw += 2 * D3DX_PI;
    return yaw;
}

float SceneNode::GetRoll() const {
    float roll = std::atan2(world._12, world._22);
    if (roll < 0) roll += 2 * D3DX_PI;
    return roll;
}

// ---------------------------------------------------------------------------------------------
// Camera

Camera::Camera()
    : frustum(std::make_unique<Frustum>()),
      cameraMatrix(IdentityMatrix()),
      savedView(IdentityMatrix()),
      savedProjection(IdentityMatrix()),
      savedWorld(IdentityMatrix()) {
    kind = kCameraKind;
    radius = 1.0f;
}

// The camera's axes come from cameraMatrix, because its world holds the view.
D3DXVECTOR3 Camera::GetRightVector() const {
    return Row(cameraMatrix, 0);
}

D3DXVECTOR3 Camera::GetUpVector() const {
    return Row(cameraMatrix, 1);
}

D3DXVECTOR3 Camera::GetForwardVector() const {
    return Row(cameraMatrix, 2);
}

void Camera::BuildView() {
    // A camera asked to look at its own position keeps its axes: the look-at has no direction.
    if (targetPending == 1 && target == position) targetPending = 0;
    D3DXMATRIX view;
    if (targetPending == 1) {
        const D3DXVECTOR3 eye = position;
        // When the target is straight above or below, (0,1,0) would lie along the view direction,
        // so +z serves as up.
        const D3DXVECTOR3 upVector =
            (eye.x == target.x && eye.z == target.z) ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &target, &upVector);
        // A view matrix's columns are the camera's axes.
        right = {view._11, view._21, view._31};
        up = {view._12, view._22, view._32};
        forward = {view._13, view._23, view._33};
        targetPending = 0;
    } else {
        Orthonormalise();
        const D3DXVECTOR3& p = position;
        // The inverse of the placement: the transposed axes with translation −p·axis. Position
        // (0,0,−10) facing +z gives _43 = 10, putting the origin 10 units ahead.
        view = D3DXMATRIX(right.x, up.x, forward.x, 0, right.y, up.y, forward.y, 0, right.z, up.z,
                          forward.z, 0, -D3DXVec3Dot(&p, &right), -D3DXVec3Dot(&p, &up),
                          -D3DXVec3Dot(&p, &forward), 1);
    }
    world = view;
    D3DXMatrixInverse(&cameraMatrix, nullptr, &view);
}

void Camera::Update() {
    // Unlike BuildView alone, this also sets the device's view and refreshes the frustum;
    // UpdateWithAncestors calls only BuildView for cameras that are not active.
    BuildView();
    if (IDirect3DDevice9* device = GetDevice()) device->SetTransform(D3DTS_VIEW, &world);
    frustum->RefreshFrustum();
}

// ---------------------------------------------------------------------------------------------
// Device transforms kept over a device reset

void SaveCameraTransforms(Camera* camera) {
    // All three device transforms are copied into the camera, and RestoreCameraTransforms puts
    // them back.
    IDirect3DDevice9* device = GetDevice();
    if (camera == nullptr || device == nullptr) return;
    device->GetTransform(D3DTS_VIEW, &camera->savedView);
    device->GetTransform(D3DTS_PROJECTION, &camera->savedProjection);
    device->GetTransform(D3DTS_WORLD, &camera->savedWorld);
}

void RestoreCameraTransforms(Camera* camera) {
    IDirect3DDevice9* device = GetDevice();
    if (camera == nullptr || device == nullptr) return;
    device->SetTransform(D3DTS_VIEW, &camera->savedView);
    device->SetTransform(D3DTS_PROJECTION, &camera->savedProjection);
    device->SetTransform(D3DTS_WORLD, &camera->savedWorld);
}

// ---------------------------------------------------------------------------------------------
// Projections and scene-wide states

void SetPerspective(float fovY, float aspect, float zNear, float zFar) {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fovY, aspect, zNear, zFar);
    SetProjection(m);
}

void SetViewDistance(float zNear, float zFar) {
    // Uses a 45° field of view and the screen's aspect; a zero height does nothing.
    if (GetScreenHeight() == 0) return;
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(
        &m, D3DX_PI / 4,
        static_cast<float>(GetScreenWidth()) / static_cast<float>(GetScreenHeight()), zNear, zFar);
    SetProjection(m);
}

void SetProjectionCentre(float fovY, float x, float y, float zNear, float zFar) {
    const float w = static_cast<float>(GetScreenWidth());
    const float h = static_cast<float>(GetScreenHeight());
    if (w == 0 || h == 0) return;
    const float t = std::tan(fovY * 0.5f);
    const float hh = zNear * t;
    const float hw = zNear * t * w / h;
    // x and y are in pixels from the top left: on an 800×600 screen, (400, 300) gives a symmetric
    // frustum, and x = 0 puts the centre at the left edge.
    const float xw = x / w;
    const float yh = y / h;
    const float left = -2 * hw * xw;
    const float right = 2 * hw * (1 - xw);
    const float lower = -2 * hh * (1 - yh);
    const float upper = 2 * hh * yh;
    D3DXMATRIX m;
    D3DXMatrixPerspectiveOffCenterLH(&m, left, right, lower, upper, zNear, zFar);
    SetProjection(m);
}

ScreenPoint WorldToScreen(float x, float y, float z) {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return {};
    D3DXMATRIX projection, view;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    device->GetTransform(D3DTS_VIEW, &view);
    // An identity world, so x, y, z are world coordinates.
    const D3DXMATRIX world = IdentityMatrix();
    const D3DXVECTOR3 in(x, y, z);
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &in, GetViewportRecord(), &projection, &view, &world);
    // A point in the camera's plane has no screen position: (0, 0). Beyond the int32 range the
    // result is clamped.
    auto truncate = [](float v) -> std::int32_t {
        if (!std::isfinite(v)) return 0;
        // 2147483520 is the largest float below 2^31.
        if (v >= 2147483520.0f) return INT_MAX;
        if (v <= -2147483520.0f) return INT_MIN;
        return static_cast<std::int32_t>(v);
    };
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) return {};
    return {truncate(out.x), truncate(out.y)};
}

void SetCullMode(int mode) {
    // 0 culls nothing, 1 culls counter-clockwise faces, 2 culls clockwise ones; other values
    // change nothing.
    switch (mode) {
        case 0:
            SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
            break;
        case 1:
            SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CCW);
            break;
        case 2:
            SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
            break;
        default:
            break;
    }
}

void SetAmbientLight(float red, float green, float blue) {
    // Values outside what an int holds give 0 instead of undefined behaviour.
    auto channel = [](float v) -> std::uint32_t {
        const float scaled = v / 255.0f * 255.0f;
        if (!(scaled > -2147483520.0f && scaled < 2147483520.0f)) return 0;
        // Only the low 8 bits are kept, so 256 gives 0 and −1 gives 255; (128, 64, 32) gives
        // 0xFF804020.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFFu;
    };
    SetRenderStateCached(D3DRS_AMBIENT,
                         0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue));
}

void SetDither(bool on) {
    SetRenderStateCached(D3DRS_DITHERENABLE, on ? 1 : 0);
}

void SetWireframe(bool on) {
    SetRenderStateCached(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

// Only stores the flag; drawing code reads it through ObjectDepthTest.
void SetObjectDepthTest(bool on) {
    g_objectDepthTest = on;
}

bool ObjectDepthTest() {
    return g_objectDepthTest;
}

}  // namespace vemtrax
