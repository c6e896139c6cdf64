// The 3D layer drawn through the real device, pixels read back: lighting against the fixed-function
// formulas, textures with Direct3D's culling, transparency, the sky, culling behind the camera,
// projections, and a minimize and restore.
#include <cmath>
#include <string>

#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/render_target.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/window.h"
#include "platform/window/window.h"
#include "tests/3d/scene3d_fixture.h"
#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

constexpr float kPi = 3.14159265f;
using test_support::Bmp24;
using test_support::WriteFile;

// An 8 × 8 texture, left half red, right half blue, written as a BMP file.
void WriteHalvesTexture(const std::string& name) {
    std::vector<std::uint32_t> argb(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) argb[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    WriteFile(name, Bmp24(8, 8, argb));
}

void WriteSolidTexture(const std::string& name, std::uint32_t colour) {
    WriteFile(name, Bmp24(4, 4, std::vector<std::uint32_t>(16, colour)));
}

// A quad facing the camera (normal −z) at depth z, corners ±s, drawn immediately, untextured.
void DrawQuad(float z, float s) {
    const float positions[] = {-s, -s, 0, -s, s, 0, s, -s, 0, s, s, 0};
    const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float uv[] = {0, 1, 0, 0, 1, 1, 1, 0};
    DrawMesh3D(0, 0, z, positions, normals, uv, D3DPT_TRIANGLESTRIP, 4, 2, 0, 0);
}

// A finely divided square (n × n cells, corners ±s) at depth z, facing the camera.
void DrawGrid(float z, float s, int n) {
    std::vector<float> positions, normals, uv;
    auto vertex = [&](int i, int j) {
        positions.insert(positions.end(), {-s + 2 * s * i / n, s - 2 * s * j / n, 0});
        normals.insert(normals.end(), {0, 0, -1});
        uv.insert(uv.end(), {0, 0});
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Clockwise on the screen: drawn under the default culling.
            vertex(i, j + 1), vertex(i, j), vertex(i + 1, j + 1);
            vertex(i + 1, j + 1), vertex(i, j), vertex(i + 1, j);
        }
    }
    DrawMesh3D(0, 0, z, positions.data(), normals.data(), uv.data(), D3DPT_TRIANGLELIST,
               static_cast<int>(positions.size() / 3), 2 * n * n, 0, 0);
}

int ToByte(float v) {
    return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
}

using RenderTest = Scene3DTest;

TEST_F(RenderTest, LitSphereIsBrightestFacingItsLightInTheLightsColour) {
    StartScene();
    SetAmbientLight(0, 0, 0);
    const int light = CreateDirectionalLight();
    SetLightColor(light, 255, 0, 0);
    SetObjectPosition(light, 0, 0, 1);  // shining along +z, onto the side the camera sees
    const int sphere = CreateSphere(32, 0);
    SetObjectPosition(sphere, 0, 0, 5);
    UpdateScene3D();
    DrawObject(sphere, 0);
    ReadBack();
    // The vertex facing the camera has N·L = 1: full red.
    EXPECT_GE(Red(At(320, 240)), 248);
    const int rim = Red(At(320 + 108, 240));
    EXPECT_LT(rim, Red(At(320, 240)) - 100);
    EXPECT_GT(rim, 0);
    for (int x : {320, 320 + 60, 320 + 108}) {
        EXPECT_EQ(Green(At(x, 240)), 0) << x;
        EXPECT_EQ(Blue(At(x, 240)), 0) << x;
    }
    EXPECT_EQ(At(320 + 200, 240) & 0xFFFFFF, 0u) << "outside the sphere";
}

TEST_F(RenderTest, PointLightFallsOffByItsAttenuation) {
    StartScene();
    SetAmbientLight(0, 0, 0);
    const int light = CreateLight(kPointLight);
    SetLightColor(light, 255, 255, 255);
    SetObjectPosition(light, 0, 0, 0);
    UpdateScene3D();
    // Every corner is as far from the light: the quad is lit evenly, as at its corners.
    for (float z : {10.0f, 20.0f, 40.0f}) {
        ClearScreen();
        DrawQuad(z, 1);
        ReadBack();
        const float d = std::sqrt(2 + z * z);
        const float ndl = z / d;
        const float attenuation = 1.0f / (0.1f * d);
        EXPECT_NEAR(Red(At(320, 240)), ToByte(ndl * attenuation), 2) << z;
    }
    // Beyond the range nothing is lit.
    SetLightRange(light, 5);
    UpdateScene3D();
    ClearScreen();
    DrawQuad(10, 1);
    ReadBack();
    EXPECT_EQ(Red(At(320, 240)), 0);
}

TEST_F(RenderTest, DirectionalLightFollowsTheLambertTermAndGlobalAmbient) {
    const struct {
        D3DVECTOR direction;
        float ambient;  // 0..255
    } cases[] = {{{0, 0, 1}, 0}, {{0, -1, 1}, 0}, {{1, 0, 2}, 64}, {{0, 1, -1}, 32}};
    for (const auto& c : cases) {
        StartScene();
        SetAmbientLight(c.ambient, c.ambient, c.ambient);
        const int light = CreateDirectionalLight();
        SetLightColor(light, 255, 255, 255);
        SetObjectPosition(light, c.direction.x, c.direction.y, c.direction.z);
        UpdateScene3D();
        DrawQuad(5, 1);
        ReadBack();
        // N = (0, 0, −1); L = −direction, normalised; material white, ambient from diffuse.
        const D3DXVECTOR3 d(c.direction);
        const float ndl = std::fmax(0.0f, d.z / D3DXVec3Length(&d));
        const int expected = ToByte(static_cast<int>(c.ambient) / 255.0f + ndl);
        EXPECT_NEAR(Red(At(320, 240)), expected, 2) << d.x << "," << d.y << "," << d.z;
        ShutdownDevice();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
}

TEST_F(RenderTest, SpotLightLightsInsideItsConeOnly) {
    StartScene();
    SetAmbientLight(0, 0, 0);
    const int light = CreateLight(kSpotLight);
    SetObjectPosition(light, 0, 0, 0);
    SetSpotCone(light, 0.2f, 0.3f);
    SetLightColor(light, 0, 255, 0);
    UpdateScene3D();
    DrawGrid(10, 8, 48);
    ReadBack();
    // Inside the inner cone: N·L·attenuation with attenuation 1/(1) = 1.
    EXPECT_GE(Green(At(320, 240)), 250);
    // Outside the outer cone (half angle 0.15 at depth 10 is 1.5 units, about 88 pixels).
    const int far = Green(At(320 + 230, 240));
    EXPECT_EQ(far, 0);
    EXPECT_EQ(Green(At(320, 240 + 150)), 0);
    // Between the cones the light falls off.
    const int between = Green(At(320 + 72, 240));
    EXPECT_GT(between, 0);
    EXPECT_LT(between, 250);
}

TEST_F(RenderTest, SpecularHighlightWhenEnabled) {
    StartScene();
    SetAmbientLight(0, 0, 0);
    const int light = CreateDirectionalLight();
    SetLightColor(light, 0, 0, 255);  // blue diffuse and specular
    SetObjectPosition(light, 0, 0, 1);
    const int sphere = CreateSphere(32, 0);
    SetObjectPosition(sphere, 0, 0, 5);
    SetObjectShininess(sphere, 10);
    UpdateScene3D();
    DrawObject(sphere, 0);
    ReadBack();
    EXPECT_EQ(Red(At(320, 240)), 0) << "specular off";
    EXPECT_GE(Blue(At(320, 240)), 248);

    SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
    // The light's specular is blue only; make it white to see the highlight apart.
    FindLight(light)->light.Specular = {1, 1, 1, 1};
    UpdateScene3D();
    ClearScreen();
    DrawObject(sphere, 0);
    ReadBack();
    // Facing vertex: N·H = 1, so the material's white specular adds in full.
    EXPECT_GE(Red(At(320, 240)), 240);
    // Near the rim (N·H ≈ cos 65°) the highlight has faded: 0.42^10 ≈ 0.0002.
    EXPECT_LT(Red(At(320 + 105, 240)), 10);
}

TEST_F(RenderTest, TexturedCubeShowsItsFrontFaceUnderDirect3DCulling) {
    WriteHalvesTexture("halves.bmp");
    const int camera = StartScene();
    (void)camera;
    SetAmbientLight(255, 255, 255);
    const int cube = CreateCube(0);
    SetObjectPosition(cube, 0, 0, 3);
    SetObjectTexture(cube, "halves.bmp", 0, 0);
    UpdateScene3D();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 50, 240) & 0xFFFFFF, 0xFF0000u) << "u = 0 on the left of the front face";
    EXPECT_EQ(At(320 + 50, 240) & 0xFFFFFF, 0x0000FFu);
    // Culling the clockwise faces shows the inside of the back face, whose u runs the other way.
    SetCullMode(2);
    ClearScreen();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 30, 240) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(320 + 30, 240) & 0xFFFFFF, 0xFF0000u);
    SetCullMode(3);  // not a mode: unchanged
    EXPECT_EQ(GetCachedRenderState(D3DRS_CULLMODE), static_cast<std::uint32_t>(D3DCULL_CW));
}

TEST_F(RenderTest, SecondSlotAloneDrawsInStageOne) {
    WriteHalvesTexture("halves.bmp");
    StartScene();
    SetAmbientLight(255, 255, 255);
    const int cube = CreateCube(0);
    SetObjectPosition(cube, 0, 0, 3);
    SetObjectTexture(cube, "halves.bmp", 1, 0);
    EXPECT_EQ(FindMeshObject(cube)->parts[0]->textureCount, 1u);
    UpdateScene3D();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 50, 240) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(320 + 50, 240) & 0xFFFFFF, 0x0000FFu);
    // Another mode empties the slot: the lit white material alone.
    SetObjectTexture(cube, "halves.bmp", 1, 7);
    EXPECT_EQ(FindMeshObject(cube)->parts[0]->textureCount, 0u);
    ClearScreen();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 50, 240) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(RenderTest, SphereMapFollowsCameraSpaceNormals) {
    WriteHalvesTexture("halves.bmp");
    const int camera = StartScene();
    SetAmbientLight(255, 255, 255);
    const int sphere = CreateSphere(32, 0);
    SetObjectPosition(sphere, 0, 0, 5);
    SetObjectTexture(sphere, "halves.bmp", 0, 1);
    // Turned, the camera still sees normals pointing left on the left: u = 0.5·x + 0.5.
    SetObjectPosition(camera, 5, 0, 0);
    PointObjectAt(camera, 0, 0, 5);
    SetObjectPosition(sphere, 0, 0, 5);
    UpdateScene3D();
    DrawObject(sphere, 0);
    ReadBack();
    const ScreenPoint c = WorldToScreen(0, 0, 5);
    EXPECT_EQ(At(c.x - 60, c.y) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(c.x + 60, c.y) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RenderTest, WireframeDrawsEdgesOnly) {
    StartScene();
    SetAmbientLight(255, 255, 255);
    const int cube = CreateCube(0);
    SetObjectPosition(cube, 0, 0, 3);
    SetWireframe(true);
    UpdateScene3D();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 40, 240 - 30) & 0xFFFFFF, 0u);
    int lit = 0;
    for (std::uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 200);
    SetWireframe(false);
    ClearScreen();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 40, 240 - 30) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(RenderTest, HiddenObjectKeepsItsPreviousPosition) {
    StartScene();
    const int cube = CreateCube(0);
    SetObjectPosition(cube, 0, 0, 3);
    UpdateScene3D();
    MoveObject(cube, 1, 0, 0);
    HideObject(cube);
    DrawObject(cube, 0);
    EXPECT_EQ(FindNode(cube)->previousPosition.x, 0.0f);
    ShowObject(cube);
    DrawObject(cube, 0);
    EXPECT_EQ(FindNode(cube)->previousPosition.x, 1.0f);
}

TEST_F(RenderTest, MeshFromArraysUsesSelectedFramePlusOffset) {
    StartScene();
    SetAmbientLight(255, 255, 255);
    const std::uint32_t colours[4] = {0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF00FF00u};
    const int image = CreateImage(4, 4, 4);
    for (int f = 0; f < 4; ++f) {
        const std::vector<std::uint32_t> texels(16, colours[f]);
        WriteImagePixels(image, texels.data(), f);
    }
    SelectImageFrame(image, 2);
    const float positions[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float uv[] = {0, 1, 0, 0, 1, 1, 1, 0};
    DrawMesh3D(0, 0, 4, positions, normals, uv, D3DPT_TRIANGLESTRIP, 4, 2, image, 1);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0x00FF00u);
    // A frame the image does not have draws untextured.
    ClearScreen();
    DrawMesh3D(0, 0, 4, positions, normals, uv, D3DPT_TRIANGLESTRIP, 4, 2, image, 5);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(RenderTest, SharedTexturesAreCountedAndReleased) {
    WriteHalvesTexture("shared.bmp");
    StartScene();
    const int a = CreateCube(0), b = CreateCube(0);
    SetObjectTexture(a, "shared.bmp", 0, 0);
    SetObjectTexture(b, "shared.bmp", 0, 0);
    IDirect3DTexture9* t = FindMeshObject(a)->parts[0]->textures[0];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FindMeshObject(b)->parts[0]->textures[0], t);
    EXPECT_EQ(TextureRefCount(t), 2);
    FreeObject(a);
    EXPECT_EQ(TextureRefCount(t), 1);
    // A file that does not load empties the slot.
    SetObjectTexture(b, "missing.bmp", 0, 0);
    EXPECT_EQ(FindMeshObject(b)->parts[0]->textures[0], nullptr);
    EXPECT_EQ(FindMeshObject(b)->parts[0]->textureCount, 0u);
    EXPECT_EQ(CachedTextureCount(), 0);
}

TEST_F(RenderTest, TransparentObjectHiddenBehindAndBlendedInFront) {
    const struct {
        float sphereZ;
        std::uint32_t expected;
    } cases[] = {{8, 0xFFFFFF}, {2.5f, 0xFF8080}};
    for (const auto& c : cases) {
        StartScene();
        SetAmbientLight(255, 255, 255);
        const int wall = CreateCube(0);
        ScaleObject(wall, 4, 4, 0.2f);
        SetObjectPosition(wall, 0, 0, 5);
        const int glass = CreateSphere(16, 0);
        SetObjectColor(glass, 1, 0, 0);
        SetObjectAlpha(glass, 0.5f);
        SetObjectPosition(glass, 0, 0, c.sphereZ);
        UpdateScene3D();
        DrawObject(glass, 0);  // queued, drawn after the wall
        DrawObject(wall, 0);
        EXPECT_EQ(CurrentScene3D()->Transparent().size(), 1u);
        DrawAlphaObjects();
        ReadBack();
        const std::uint32_t p = At(320, 240) & 0xFFFFFF;
        EXPECT_NEAR(Red(p), Red(c.expected), 2) << c.sphereZ;
        EXPECT_NEAR(Green(p), Green(c.expected), 2) << c.sphereZ;
        EXPECT_NEAR(Blue(p), Blue(c.expected), 2) << c.sphereZ;
        ShutdownDevice();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
}

TEST_F(RenderTest, SkySphereSurroundsTheCamera) {
    WriteSolidTexture("sky.bmp", 0xFF00C000u);
    const int camera = StartScene();
    SetAmbientLight(255, 255, 255);
    SetObjectPosition(camera, 30, 5, -20);
    TurnObjectWorld(camera, 0, 70, 0);
    SetSky("sky.bmp", 12);
    // The pass culls the sky where the last frame left it, so the first frame may miss it.
    for (int frame = 0; frame < 2; ++frame) {
        ClearScreen();
        UpdateScene3D();
        DrawSky();
    }
    ReadBack();
    for (auto [x, y] : {std::pair{2, 2}, {637, 2}, {2, 477}, {637, 477}, {320, 240}}) {
        EXPECT_EQ(At(x, y) & 0xFFFFFF, 0x00C000u) << x << "," << y;
    }
    EXPECT_EQ(GetObjectX(FindCamera(camera)->sky, 1), 30.0f) << "the sky follows the camera";
}

TEST_F(RenderTest, ObjectBehindTheCameraIsNotDrawn) {
    StartScene();
    SetAmbientLight(255, 255, 255);
    // A wall whose bounding sphere (radius about 35) lies wholly behind the camera.
    const int cube = CreateCube(0);
    ScaleObject(cube, 50, 50, 1);
    SetObjectPosition(cube, 0, 0, -40);
    UpdateScene3D();
    EXPECT_EQ(IsObjectInView(cube), 0);
    EXPECT_EQ(GetObjectViewDistance(cube), 0);
    MoveObject(cube, 0, 0, 1);
    DrawObject(cube, 0);
    EXPECT_EQ(FindNode(cube)->previousPosition.z, -39.0f) << "visible: previous position taken";
    // Brought in front of the camera it is drawn only once a pass has found it in view.
    SetObjectPosition(cube, 0, 0, 3);
    DrawObject(cube, 0);
    ReadBack();
    for (std::uint32_t p : pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
    UpdateScene3D();
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(IsSphereVisible(0, 0, -5, 1));
    EXPECT_TRUE(IsSphereVisible(0, 0, 5, 1));
}

TEST_F(RenderTest, CameraLessSceneDrawsEverything) {
    Setup3DView();
    SetAmbientLight(255, 255, 255);
    OpenScene();
    ClearScreen();
    const int cube = CreateCube(0);
    SetObjectPosition(cube, 0, 0, 3);
    UpdateScene3D();
    EXPECT_EQ(IsObjectInView(cube), 1);
    EXPECT_FALSE(IsSphereVisible(0, 0, 3, 1));
    SetSky("sky.bmp", 8);
    DrawSky();
    DrawBillboard(0, 0, 3, 1, 0xFFFFFFFFu, 0, 0);
    DrawObject(cube, 0);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(RenderTest, ProjectionAndScreenProjectionOfKnownPoints) {
    const int camera = StartScene();
    (void)camera;
    UpdateScene3D();
    const ScreenPoint centre = WorldToScreen(0, 0, 5);
    EXPECT_EQ(centre.x, 320);
    EXPECT_EQ(centre.y, 240);
    // x = 1 at depth 5 under the default 45° projection, aspect 4:3.
    const float sx = (1 + 1 / (5 * (640.0f / 480.0f) * std::tan(kPi / 8))) * 320;
    const ScreenPoint p = WorldToScreen(1, 0, 5);
    EXPECT_NEAR(p.x, sx, 1);
    EXPECT_LT(WorldToScreen(0, 1, 5).y, 240) << "y up is up the screen";
    SetProjectionCentre(kPi / 4, 100, 50, 1, 100);
    const ScreenPoint v = WorldToScreen(0, 0, 7);
    EXPECT_NEAR(v.x, 100, 1);
    EXPECT_NEAR(v.y, 50, 1);
    SetPerspective(kPi / 4, 1, 5, 5);  // degenerate: ignored
    EXPECT_NEAR(WorldToScreen(0, 0, 7).x, 100, 1);
    const ScreenPoint inPlane = WorldToScreen(0, 0, 0);
    (void)inPlane;  // defined, whatever it is
}

TEST_F(RenderTest, LineAndBillboard) {
    StartScene();
    UpdateScene3D();
    SetDrawColorARGB(0xFF00FF00u);
    DrawLine3D(-10, 0, 10, 10, 0, 10);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0x00FF00u);
    ClearScreen();
    // Facing the camera however it turns: a 2 × 2 quad at distance 5 in front of it.
    TurnObjectWorld(1, 0, 40, 0);
    UpdateScene3D();
    const D3DVECTOR f = GetObjectForward(1);
    DrawBillboard(5 * f.x, 5 * f.y, 5 * f.z, 1, 0xFFFF00FFu, 0, 0);
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0xFF00FFu);
    const int half = static_cast<int>(1 / (5 * std::tan(kPi / 8)) * 240);
    EXPECT_EQ(At(320 + half - 3, 240) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(At(320 + half + 3, 240) & 0xFFFFFF, 0u);
    SetDrawColorARGB(0xFFFFFFFFu);
}

TEST_F(RenderTest, DrawMesh3DRefusesCountsBeyondItsArrays) {
    StartScene();
    SetAmbientLight(255, 255, 255);
    const float positions[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0};
    const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float uv[] = {0, 0, 0, 0, 0, 0};
    DrawMesh3D(0, 0, 3, positions, normals, uv, D3DPT_TRIANGLELIST, 3, 2, 0, 0);
    DrawMesh3D(0, 0, 3, positions, normals, uv, D3DPT_TRIANGLELIST, 0, 1, 0, 0);
    DrawMesh3D(0, 0, 3, nullptr, normals, uv, D3DPT_TRIANGLELIST, 3, 1, 0, 0);
    DrawMesh3D(0, 0, 3, positions, normals, uv, 99, 3, 1, 0, 0);
    ReadBack();
    for (std::uint32_t p : pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
    DrawMesh3D(0, 0, 3, positions, normals, uv, D3DPT_TRIANGLELIST, 3, 1, 0, 0);
    ReadBack();
    EXPECT_EQ(At(320 - 20, 240 + 20) & 0xFFFFFF, 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Minimize and restore in a full-screen mode

TEST(MinimizeTest, CameraComesBackAndTheNextFrameIsTheSame) {
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    Register3DModule();
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 1, 0), 1);
    Setup3DView();
    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 1, -2);
    PointObjectAt(camera, 0, 0, 4);
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0.3f, -0.5f, 1);
    const int sphere = CreateSphere(16, 0);
    SetObjectPosition(sphere, 0, 0, 4);
    SetPerspective(kPi / 3, 640.0f / 480.0f, 0.5f, 200);

    auto drawFrame = [&] {
        ClearScreen();
        DrawObject(sphere, 0);
        DrawAlphaObjects();
        return ReadBackBufferPixels(GetDevice());
    };
    // Two frames: the first looks at the target, the second builds the view from the axes it left.
    std::vector<std::uint32_t> before;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(UpdateFrame(), 1);
        UpdateScene3D();
        before = drawFrame();
        EndFrame();
    }
    D3DXMATRIX viewBefore, projectionBefore;
    GetDevice()->GetTransform(D3DTS_VIEW, &viewBefore);
    GetDevice()->GetTransform(D3DTS_PROJECTION, &projectionBefore);

    HWND window = GetMainWindow();
    NotifyWindowMinimized(window, true);
    PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    PostWindowMessage(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(UpdateFrame(), 0);
    EXPECT_EQ(FindCamera(camera)->savedView, viewBefore);
    NotifyWindowMinimized(window, false);
    int frames = 0;
    while (UpdateFrame() == 0 && ++frames < 10) {
    }
    ASSERT_LT(frames, 10);
    D3DXMATRIX view, projection;
    GetDevice()->GetTransform(D3DTS_VIEW, &view);
    GetDevice()->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(view, viewBefore);
    EXPECT_EQ(projection, projectionBefore);
    // The next frame, lights re-applied by the scene pass, is the same picture.
    UpdateScene3D();
    const std::vector<std::uint32_t> after = drawFrame();
    EndFrame();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_NE(before[240 * 640 + 320] & 0xFFFFFF, 0u) << "the sphere is in the picture";
    ShutdownDevice();
}

// A render image's scene covers the image, whatever the window's size and whatever size of
// texture holds it: a cube straight ahead is drawn in the middle of the image, whole.
TEST(RenderImageScene, CoversTheImageInEveryWindowSize) {
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    Register3DModule();
    for (const auto& [w, h] : {std::pair{800u, 600u}, std::pair{400u, 300u}}) {
        ASSERT_EQ(SetGraphicMode(w, h, 32, 2, 0), 1);
        Setup3DView();
        CreateCamera();
        const int cube = CreateCube(0);
        SetObjectPosition(cube, 0, 0, 4);
        const int image = CreateRenderImage(160, 160);
        ASSERT_NE(image, 0);
        SetRenderImage(image);
        SetClearColorARGB(0xFF000000u);
        ClearScreen();
        UpdateScene3D();
        DrawObject(cube, 1);
        SetRenderImage(SCREEN_IMAGE);
        int left = 160, right = -1, top = 160, bottom = -1;
        LockImage(image);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
                if ((ReadPixelFast(x, y, image) & 0xFFFFFFu) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        UnlockImage(image);
        // The screen's aspect stretches the cube across; its middle stays the image's.
        EXPECT_NEAR(left + right, 159, 2) << w << "x" << h << ": " << left << ".." << right;
        EXPECT_NEAR(top + bottom, 159, 2) << w << "x" << h << ": " << top << ".." << bottom;
        EXPECT_GT(left, 0) << "whole, not cut";
        EXPECT_GT(top, 0);
        ShutdownDevice();
    }
}

}  // namespace
}  // namespace vemtrax
