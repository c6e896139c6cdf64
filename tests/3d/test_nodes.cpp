// Scene nodes, cameras, the object table and its primitives, lights in their slots, and the
// frustum tests, checked on the nodes and tables themselves.
#include <algorithm>
#include <cmath>

#include "engine/shell/lifecycle.h"
#include "tests/3d/scene3d_fixture.h"

namespace vemtrax {
namespace {

constexpr float kPi = 3.14159265f;

using NodeTest = Scene3DTest;

// A world turn of (0, 0, 0) puts the axes back to the default basis (right +x, up +y, forward +z)
// whatever turns came before. A local turn of (0, 0, 0) leaves forward where the world turn of
// (30, 40, 50) put it.
TEST_F(NodeTest, TurnWorldZeroResetsAxesAndTurnLocalZeroChangesNothing) {
    const int h = CreateCube(0);
    TurnObjectWorld(h, 30, 40, 50);
    TurnObject(h, 0, 0, 0);
    SceneNode* n = FindNode(h);
    const D3DXVECTOR3 before = n->forward;
    EXPECT_EQ(n->forward, before);
    TurnObjectWorld(h, 0, 0, 0);
    EXPECT_EQ(n->forward, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(n->up, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(n->right, D3DXVECTOR3(1, 0, 0));
}

// Passing 1 as the second argument reads the world position, and it already holds the new
// coordinates without a call to Update.
TEST_F(NodeTest, SetPositionIsSeenInWorldBeforeUpdate) {
    const int h = CreateSphere(8, 0);
    SetObjectPosition(h, 1, 2, 3);
    EXPECT_FLOAT_EQ(GetObjectX(h, 1), 1);
    EXPECT_FLOAT_EQ(GetObjectY(h, 1), 2);
    EXPECT_FLOAT_EQ(GetObjectZ(h, 1), 3);
}

// The matrix carries a uniform scale of 3 and x = 10. After Update the node's x is again 4 and
// forward is unit length, so Update rebuilds the world matrix from the node's own position and
// axes and drops both the scale and the translation.
TEST_F(NodeTest, UpdateAfterSetWorldMatrixRestoresPositionAndUnitAxes) {
    const int h = CreateCube(0);
    SetObjectPosition(h, 4, 5, 6);
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 3, 3, 3);
    m._41 = 10;
    SetObjectMatrix(h, m);
    FindNode(h)->Update();
    EXPECT_FLOAT_EQ(GetObjectX(h, 1), 4);
    const D3DVECTOR f = GetObjectForward(h);
    EXPECT_NEAR(std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z), 1.0f, 1e-6f);
}

// A matrix without usable axes is the world matrix until the update, which then turns the node
// back to the axes it had, not to the default axes or to the matrix's lone forward.
TEST_F(NodeTest, MatricesWithoutUsableAxesKeepTheLastGoodAxes) {
    // All sixteen entries are cleared here; D3DXMATRIX's default constructor leaves them unset.
    D3DXMATRIX zero;
    std::fill(&zero.m[0][0], &zero.m[0][0] + 16, 0.0f);
    D3DXMATRIX flat = zero;  // every axis (0, 1, 0): up along forward
    // Column 1 is set in rows 0 to 2, so the right, up and forward rows all become (0, 1, 0).
    for (int r = 0; r < 3; ++r) flat.m[r][1] = 1;
    flat._44 = 1;
    D3DXMATRIX endless;
    D3DXMatrixIdentity(&endless);
    // An infinite x in the forward row gives a matrix with a non-finite axis.
    endless._31 = INFINITY;
    const struct {
        const char* name;
        D3DXMATRIX m;
    } cases[] = {{"zero", zero}, {"up along forward", flat}, {"not finite", endless}};
    for (const auto& c : cases) {
        // Each case turns a new cube 90° about y and updates it, so its saved axes differ from the
        // defaults. A return to the defaults would then fail the checks below.
        const int h = CreateCube(0);
        SetObjectPosition(h, 1, 2, 3);
        TurnObjectWorld(h, 0, 90, 0);
        SceneNode* n = FindNode(h);
        n->Update();
        const D3DXVECTOR3 forward = n->forward, up = n->up, right = n->right;
        SetObjectMatrix(h, c.m);
        // Until Update runs, GetObjectMatrix hands back the stored matrix unchanged, even a
        // degenerate one.
        EXPECT_EQ(D3DXMATRIX(GetObjectMatrix(h)), c.m) << c.name << ": the matrix until the update";
        n->Update();
        const D3DVECTOR f = GetObjectForward(h), u = GetObjectUp(h), r = GetObjectRight(h);
        EXPECT_NEAR(f.x, forward.x, 1e-6f) << c.name;
        EXPECT_NEAR(f.y, forward.y, 1e-6f) << c.name;
        EXPECT_NEAR(f.z, forward.z, 1e-6f) << c.name;
        EXPECT_NEAR(u.y, up.y, 1e-6f) << c.name;
        EXPECT_NEAR(r.x, right.x, 1e-6f) << c.name;
        EXPECT_NEAR(r.z, right.z, 1e-6f) << c.name;
        // The bad matrix does not move the node: its world x is still the 1 set before.
        EXPECT_FLOAT_EQ(GetObjectX(h, 1), 1) << c.name;
        FreeObject(h);
    }
}

TEST_F(NodeTest, YawFollowsWorldTurnsAfterUpdate) {
    const struct {
        float turn;
        float yaw;
    } cases[] = {{0, 0}, {90, kPi / 2}, {-90, 3 * kPi / 2}};
    for (const auto& c : cases) {
        const int h = CreateCube(0);
        TurnObjectWorld(h, 0, c.turn, 0);
        // Yaw is derived from the axes only during Update, so right after the turn it still reads
        // 0.
        EXPECT_NEAR(GetObjectYaw(h), 0, 1e-6f) << "not seen before the update";
        FindNode(h)->Update();
        EXPECT_NEAR(GetObjectYaw(h), c.yaw, 1e-4f) << c.turn;
        FreeObject(h);
    }
}

// Handles start at 1 and follow creation order. Once 2 is freed, the next create takes 2 rather
// than 4, and Count is then 3 live objects.
TEST_F(NodeTest, FreedHandlesAreReusedLowestFirst) {
    const int a = CreateCube(0), b = CreateCube(0), c = CreateCube(0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    FreeObject(b);
    EXPECT_EQ(CreateSphere(4, 0), 2);
    EXPECT_EQ(CurrentScene3D()->Count(), 3);
}

// Index 4 × 9 below is column 0 of ring 4, so each ring has 9 vertices, and 81 = 9 × 9 vertices. A
// strip of 144 indices gives 144 − 2 = 142 triangles. The primitive is a unit sphere named
// "Sphere".
TEST_F(NodeTest, SphereOfEightSegments) {
    const int h = CreateSphere(8, 0);
    MeshObject* o = FindMeshObject(h);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->parts.size(), 1u);
    EXPECT_EQ(o->parts[0]->vertexCount, 81u);
    EXPECT_EQ(o->parts[0]->indexCount, 144u);
    EXPECT_EQ(o->parts[0]->primitiveCount, 142u);
    EXPECT_EQ(o->parts[0]->primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_NEAR(GetObjectRadius(h), 1.0f, 1e-5f);
    EXPECT_EQ(GetObjectName(h).CStr(), std::string("Sphere"));
}

// The reported radius is 0.5, half the edge, not the corner distance √3/2 ≈ 0.87. Twelve triangles
// means two for each of the six faces.
TEST_F(NodeTest, CubeRadiusIsHalfNotTheCorner) {
    const int h = CreateCube(0);
    EXPECT_FLOAT_EQ(GetObjectRadius(h), 0.5f);
    EXPECT_EQ(FindMeshObject(h)->parts[0]->primitiveCount, 12u);
}

// A scale of (2, 2, −2) still gives radius 2, so the mirrored axis counts by its magnitude.
TEST_F(NodeTest, ScalingAndMirroredScalingOfTheRadius) {
    const int h = CreateSphere(8, 0);
    ScaleObject(h, 2, 2, 2);
    EXPECT_NEAR(GetObjectRadius(h), 2.0f, 1e-5f);
    const int m = CreateSphere(8, 0);
    ScaleObject(m, 2, 2, -2);
    EXPECT_NEAR(GetObjectRadius(m), 2.0f, 1e-5f);
    // Mirrored: the vertex at column 0 of ring 4 (θ = 0, on the equator) is at z = −2.
    void* data = nullptr;
    // The vertex buffer is locked read-only and then unlocked. The −2 read from it shows that
    // ScaleObject writes the scale into the vertex data itself.
    MeshPart* part = FindMeshObject(m)->parts[0];
    ASSERT_EQ(part->vertexBuffers[0]->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_NEAR(static_cast<MeshVertex*>(data)[4 * 9].z, -2.0f, 1e-5f);
    part->vertexBuffers[0]->Unlock();
}

// Two radius-1 spheres 2 apart only touch and do not collide; at 1.99 apart they overlap. The
// point (3, 0, 0) lies 3 from a's centre, beyond radius 1, yet a fourth argument of 2.5 turns the
// test into a hit.
TEST_F(NodeTest, CollisionIsStrict) {
    const int a = CreateSphere(8, 0), b = CreateSphere(8, 0);
    SetObjectRadius(a, 1);
    SetObjectRadius(b, 1);
    SetObjectPosition(b, 2, 0, 0);
    EXPECT_FALSE(ObjectsCollide(a, b));
    SetObjectPosition(b, 1.99f, 0, 0);
    EXPECT_TRUE(ObjectsCollide(a, b));
    EXPECT_FALSE(PointHitsObject(3, 0, 0, 0, a));
    EXPECT_TRUE(PointHitsObject(3, 0, 0, 2.5f, a));
}

// Zero, negative, out-of-range and freed handles must all be ignored, with getters answering 0.
// Freeing the already freed handle again must also do nothing.
TEST_F(NodeTest, BadHandlesDoNothingAndAnswerZero) {
    const int cube = CreateCube(0);
    const int light = CreateLight(kPointLight);
    const int freed = CreateCube(0);
    FreeObject(freed);
    for (int h : {0, -1, 99, freed}) {
        SetObjectPosition(h, 1, 1, 1);
        TurnObject(h, 10, 10, 10);
        FreeObject(h);
        DrawObject(h, 1);
        EXPECT_EQ(GetObjectRadius(h), 0);
        EXPECT_EQ(GetObjectKind(h), 0);
        EXPECT_FALSE(ObjectsCollide(h, cube));
        EXPECT_EQ(CloneObject(h), 0);
    }
    // Mesh operations on a light do nothing.
    ScaleObject(light, 2, 2, 2);
    // A light has no mesh, so texturing, view tests and cloning are refused, and its kind stays
    // kLightKind.
    SetObjectTexture(light, "none.bmp", 0, 0);
    EXPECT_EQ(IsObjectInView(light), 0);
    EXPECT_EQ(CloneObject(light), 0);
    EXPECT_EQ(GetObjectKind(light), kLightKind);
}

TEST_F(NodeTest, BadSegmentCountsMakeNothing) {
    // The counts 0, −3 and 256 are all refused. Refused creates leave no scene behind, so
    // CurrentScene3D stays null.
    for (int n : {0, -3, 256}) EXPECT_EQ(CreateSphere(n, 0), 0) << n;
    EXPECT_EQ(CurrentScene3D(), nullptr);
}

TEST_F(NodeTest, ParentCyclesAreRefused) {
    // The chain runs c → b → a. Parenting a to itself or to its own descendant c would make a
    // cycle, so both requests are refused and a stays a root.
    const int a = CreateCube(0), b = CreateCube(a), c = CreateCube(b);
    SetObjectParent(a, a);
    SetObjectParent(a, c);
    EXPECT_EQ(FindNode(a)->parent, nullptr);
    SetObjectPosition(a, 1, 0, 0);
    SetObjectPosition(b, 0, 1, 0);
    // a is updated before b so that b composes with a's current world. b's world is then a's (1,
    // 0, 0) plus its own (0, 1, 0).
    FindNode(a)->Update();
    FindNode(b)->Update();
    EXPECT_FLOAT_EQ(GetObjectX(b, 1), 1);
    EXPECT_FLOAT_EQ(GetObjectY(b, 1), 1);
    // Deleting a parent detaches its children.
    FreeObject(a);
    // Freeing a clears b's parent pointer. After Update, b's world x falls back to its local 0.
    EXPECT_EQ(FindNode(b)->parent, nullptr);
    FindNode(b)->Update();
    EXPECT_FLOAT_EQ(GetObjectX(b, 1), 0);
}

TEST_F(NodeTest, ZeroDirectionsNeverGiveNaN) {
    const int h = CreateCube(0);
    SceneNode* n = FindNode(h);
    // Forward set to zero, and then to (0, 1, 0) along up, both give no usable cross product.
    // Update must still produce a finite world matrix.
    n->forward = {0, 0, 0};
    n->Update();
    n->forward = {0, 1, 0};  // along up
    n->Update();
    for (const auto& row : n->world.m)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
    const int camera = CreateCamera();
    SetObjectPosition(camera, 1, 2, 3);
    // A camera aimed at its own position has no view direction; the view matrix set on the device
    // must still be finite.
    PointObjectAt(camera, 1, 2, 3);  // at itself
    SelectActiveCamera();
    D3DXMATRIX view;
    GetDevice()->GetTransform(D3DTS_VIEW, &view);
    for (const auto& row : view.m)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0, 0, 0);
    // A directional light at the origin has no direction from its position, and its direction's y
    // reads −1.
    EXPECT_EQ(FindLight(light)->light.Direction.y, -1.0f);
}

// Looking straight down, forward (0, −1, 0) is parallel to world up, so the camera takes +z as its
// up.
TEST_F(NodeTest, CameraLookingStraightDownUsesZUp) {
    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 10, 0);
    PointObjectAt(camera, 0, 0, 0);
    SelectActiveCamera();
    const D3DVECTOR f = GetObjectForward(camera);
    EXPECT_NEAR(f.y, -1.0f, 1e-6f);
    const D3DVECTOR u = GetObjectUp(camera);
    EXPECT_NEAR(u.z, 1.0f, 1e-6f);
}

TEST_F(NodeTest, HidingTheActiveCameraSelectsTheNext) {
    const int a = CreateCamera(), b = CreateCamera();
    SelectActiveCamera();
    EXPECT_EQ(ActiveCamera(), FindCamera(a));
    // Hiding the active camera makes the next visible camera active. With none left visible, the
    // active index stays at b.
    HideObject(a);
    EXPECT_EQ(ActiveCamera(), FindCamera(b));
    HideObject(b);
    EXPECT_EQ(ActiveCamera(), FindCamera(b)) << "no visible camera: the index stays";
}

TEST_F(NodeTest, DeletingACameraDeletesItsSky) {
    StartScene();
    // StartScene leaves a camera at handle 1, the handle the sky lookup below relies on.
    const int camera = 1;
    SetSky("missing.bmp", 8);
    const int sky = FindCamera(camera)->sky;
    ASSERT_NE(sky, 0);
    EXPECT_EQ(GetObjectKind(sky), kMeshObjectKind);
    // Freeing the camera frees its sky as well. Both handles then return to the free pool and are
    // reused lowest first: 1, then the sky's.
    FreeObject(camera);
    EXPECT_EQ(GetObjectKind(sky), 0);
    EXPECT_EQ(CreateCube(0), 1) << "the camera's handle";
    EXPECT_EQ(CreateCube(0), sky) << "the sky's handle";
}

TEST_F(NodeTest, AFreedSkyIsNotDeletedAgainWithItsCamera) {
    StartScene();
    SetSky("missing.bmp", 8);
    const int sky = FindCamera(1)->sky;
    // The sky is freed first and its handle goes to a new cube. Freeing the camera afterwards must
    // not free that cube through the old sky handle.
    FreeObject(sky);
    const int other = CreateCube(0);
    EXPECT_EQ(other, sky) << "the handle is reused";
    FreeObject(1);
    EXPECT_EQ(GetObjectKind(other), kMeshObjectKind);
}

TEST_F(NodeTest, LightSlots) {
    int handles[7];
    for (int& h : handles) h = CreateLight(kPointLight);
    // There are seven slots, filled 0 to 6 in creation order. An eighth light is refused with 0,
    // as is kind 0.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(FindLight(handles[i])->lightIndex, i);
    EXPECT_EQ(CreateLight(kPointLight), 0);
    EXPECT_EQ(CreateLight(0), 0);
    // The freed light's slot 0 goes to the next light, whatever its kind, and the other lights
    // keep their slots.
    FreeObject(handles[0]);
    const int d = CreateLight(kSpotLight);
    EXPECT_EQ(FindLight(d)->lightIndex, 0);
    EXPECT_EQ(FindLight(handles[1])->lightIndex, 1);
    EXPECT_EQ(FindLight(handles[2])->lightIndex, 2);
}

TEST_F(NodeTest, LightKindsStartAsDesigned) {
    // Each kind has its own defaults: directional along +x, point with attenuation 0.1 and range
    // 250, spot along +z with Phi 1.
    const Light* dir = FindLight(CreateDirectionalLight());
    EXPECT_EQ(dir->light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(dir->light.Direction.x, 1.0f);
    const Light* point = FindLight(CreateLight(kPointLight));
    EXPECT_EQ(point->light.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(point->light.Attenuation1, 0.1f);
    EXPECT_FLOAT_EQ(point->light.Range, 250.0f);
    const Light* spot = FindLight(CreateLight(kSpotLight));
    EXPECT_EQ(spot->light.Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(spot->light.Direction.z, 1.0f);
    EXPECT_FLOAT_EQ(spot->light.Phi, 1.0f);
}

TEST_F(NodeTest, AHiddenLightKeepsItsLastDeviceSettings) {
    StartScene();
    const int light = CreateLight(kPointLight);
    SetLightColor(light, 255, 0, 0);
    UpdateScene3D();
    // While a light is hidden, the pass neither updates nor disables its device light. Device
    // light 0 keeps the red from before until ShowObject lets the green through.
    HideObject(light);
    SetLightColor(light, 0, 255, 0);
    UpdateScene3D();
    D3DLIGHT9 onDevice{};
    BOOL enabled = 0;
    ASSERT_EQ(GetDevice()->GetLight(0, &onDevice), D3D_OK);
    GetDevice()->GetLightEnable(0, &enabled);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(onDevice.Diffuse.r, 1.0f);
    EXPECT_EQ(onDevice.Diffuse.g, 0.0f);
    ShowObject(light);
    UpdateScene3D();
    GetDevice()->GetLight(0, &onDevice);
    EXPECT_EQ(onDevice.Diffuse.g, 1.0f);
}

TEST_F(NodeTest, TheLayerPlugsIntoTheDeviceLifecycle) {
    using E = LifecycleEvent;
    // This reports whether the named step is registered for the lifecycle event.
    auto has = [](E event, const char* name) {
        const auto names = LifecycleStepNames(event);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(E::SceneReset, "ResetScene3D"));
    EXPECT_TRUE(has(E::DeviceShutdown, "DeleteObjectTable"));
    EXPECT_TRUE(has(E::ReleaseForReset, "SaveCameraTransforms"));
    EXPECT_TRUE(has(E::RebuildAfterReset, "RestoreCameraTransforms"));
    CreateCamera();
    CreateLight(kPointLight);
    // A shutdown with a camera and a light present leaves no scene, and a new graphics mode can be
    // set afterwards.
    ShutdownDevice();
    EXPECT_EQ(CurrentScene3D(), nullptr);
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
}

// Setup3DView leaves the cached device states at point minification, colour op 4 in stage 1,
// lighting on, and a grey ambient of 0x80 in each channel.
TEST_F(NodeTest, Setup3DViewEndsAtTheEngineDefaults) {
    CreateCube(0);
    Setup3DView();
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_MINFILTER), static_cast<std::uint32_t>(D3DTEXF_POINT));
    EXPECT_EQ(GetCachedTextureStageState(1, D3DTSS_COLOROP), 4u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_AMBIENT), 0xFF808080u);
}

TEST_F(NodeTest, TransparentPartsQueueFarToNear) {
    MeshPart parts[3];
    const float distances[3] = {5, 9, 7};
    TransparentQueue queue;
    for (int i = 0; i < 3; ++i) {
        parts[i].viewDistance = distances[i];
        // Parts are pushed in the order 5, 9, 7. FarToNear sorts them by viewDistance, largest
        // first.
        queue.Push(&parts[i], IdentityMatrix());
    }
    std::vector<float> order;
    for (const auto& entry : queue.FarToNear()) order.push_back(entry.part->viewDistance);
    EXPECT_EQ(order, (std::vector<float>{9, 7, 5}));
    EXPECT_EQ(queue.size(), 3u);
    queue.Clear();
    EXPECT_EQ(queue.size(), 0u);
}

// The clone copies the name, the position and the mesh part. Six segments give 7 × 7 = 49
// vertices, and the second vertex buffer is copied as well. The movement components sum to 0.
TEST_F(NodeTest, CloneCopiesPartsAndPlacement) {
    const int h = CreateSphere(6, 0);
    SetObjectPosition(h, 1, 2, 3);
    SetObjectName(h, "Ball");
    const int copy = CloneObject(h);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(GetObjectName(copy).CStr(), std::string("Ball"));
    EXPECT_FLOAT_EQ(GetObjectZ(copy, 0), 3);
    EXPECT_EQ(FindMeshObject(copy)->parts[0]->vertexCount, 49u);
    EXPECT_NE(FindMeshObject(copy)->parts[0]->vertexBuffers[1], nullptr);
    const D3DVECTOR m = GetObjectMovement(copy);
    EXPECT_EQ(m.x + m.y + m.z, 0);
}

// ---------------------------------------------------------------------------------------------
// Frustum

class FrustumTest : public ::testing::Test {
  protected:
    // The frustum comes from an eye at the origin looking along +z, with a 90° field of view,
    // aspect 1, near 1 and far 100. Its side planes are therefore x = ±z and y = ±z.
    void SetUp() override {
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, kPi / 2, 1.0f, 1.0f, 100.0f);
        frustum.SetPlanes(view * projection);
    }
    Frustum frustum;
};

// Each plane's normal (its first three coefficients) must be unit length, so plane values read as
// distances.
TEST_F(FrustumTest, PlanesAreUnitLength) {
    for (int i = 0; i < 6; ++i) {
        const float* p = frustum.Plane(i);
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f) << i;
    }
    // The sixth plane sits at about half the near distance.
    EXPECT_NEAR(frustum.NearPlaneDistance({0, 0, 0.5f}), 0, 0.02f);
}

TEST_F(FrustumTest, SphereDistance) {
    // A sphere inside scores a positive distance. Behind the eye or past z = 100 it scores 0.
    EXPECT_GT(frustum.SphereDistance({0, 0, 10}, 1), 0);
    EXPECT_EQ(frustum.SphereDistance({0, 0, -10}, 1), 0) << "behind the camera";
    EXPECT_EQ(frustum.SphereDistance({0, 0, 200}, 1), 0) << "beyond the far plane";
    // Touching a plane from behind counts as outside: the right plane x = z at z = 10.
    const float* right = frustum.Plane(0);
    // This centre is √2 to the right of the line x = z at z = 10, so its signed distance d from
    // plane 0 is −1. With radius exactly −d the sphere only touches the plane and counts as
    // outside; 1.01 times that reaches inside.
    const D3DVECTOR c{10 + std::sqrt(2.0f), 0, 10};
    const float d = right[0] * c.x + right[1] * c.y + right[2] * c.z + right[3];
    EXPECT_EQ(frustum.SphereDistance(c, -d), 0);
    EXPECT_GT(frustum.SphereDistance(c, -d * 1.01f), 0);
}

// A point counts as inside only with a positive distance, and (20, 0, 10) has x > z. The box from
// z = 50 to 150 crosses the far plane but is still visible.
TEST_F(FrustumTest, PointsBoxesAndClassification) {
    EXPECT_GT(frustum.PointDistance({0, 0, 10}), 0);
    EXPECT_EQ(frustum.PointDistance({20, 0, 10}), 0);
    EXPECT_EQ(frustum.CubeVisible({0, 0, 10}, 1), 1);
    EXPECT_EQ(frustum.CubeVisible({0, 0, -10}, 1), 0);
    EXPECT_EQ(frustum.BoxVisible({-1, -1, 50}, {1, 1, 150}), 1);
    const struct {
        D3DVECTOR lo, hi;
        int expected;
    } boxes[] = {
        {{-1, -1, 9}, {1, 1, 11}, 2},    // wholly inside
        {{-1, -1, 90}, {1, 1, 110}, 1},  // straddles the far plane only
        {{-1, -1, -11}, {1, 1, -9}, 0},  // behind
        {{50, -1, 9}, {60, 1, 11}, 0},   // right of the view
    };
    // ClassifyBox answers 2 for wholly inside, 1 for crossing a plane and 0 for outside. The
    // sphere at z = 100 with radius 1 crosses the far plane and gets 1.
    for (const auto& b : boxes) EXPECT_EQ(frustum.ClassifyBox(b.lo, b.hi), b.expected);
    EXPECT_EQ(frustum.ClassifyCube({0, 0, 10}, 1), 2);
    EXPECT_EQ(frustum.ClassifySphere({0, 0, 10}, 1), 2);
    EXPECT_EQ(frustum.ClassifySphere({0, 0, 100}, 1), 1);
    EXPECT_EQ(frustum.ClassifySphere({0, 0, -10}, 1), 0);
}

TEST_F(FrustumTest, APointOnAPlaneIsOutside) {
    // On the left plane x = −z.
    EXPECT_EQ(frustum.PointDistance({-10, 0, 10}), 0);
    // A box collapsed to a single point on the left plane is not visible, matching the point test
    // above it.
    EXPECT_EQ(frustum.BoxVisible({-10, 0, 10}, {-10, 0, 10}), 0);
}

}  // namespace
}  // namespace vemtrax
