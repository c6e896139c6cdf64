// The scene's state kept together: lights freed by identity and switched off, parents updated
// before their children in one pass, and the transparent queue with no allocation per frame.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "tests/3d/scene3d_fixture.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

using SceneStateTest = Scene3DTest;

// A white quad facing the camera at depth 5 covering the screen's centre, drawn immediately.
void DrawQuad() {
    const float positions[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float uv[] = {0, 1, 0, 0, 1, 1, 1, 0};
    DrawMesh3D(0, 0, 5, positions, normals, uv, D3DPT_TRIANGLESTRIP, 4, 2, 0, 0);
}

bool DeviceLightOn(DWORD index) {
    BOOL enabled = 0;
    GetDevice()->GetLightEnable(index, &enabled);
    return enabled != 0;
}

// Freed (shown or hidden) or forgotten by a scene reset, a light lights nothing any more.
TEST_F(SceneStateTest, ALightThatIsGoneLightsNothing) {
    enum class End { kFree, kHideAndFree, kSceneReset };
    const struct {
        const char* name;
        int type;
        End end;
    } cases[] = {
        {"directional, freed", kDirectionalLight, End::kFree},
        {"point, freed", kPointLight, End::kFree},
        {"spot, hidden and freed", kSpotLight, End::kHideAndFree},
        {"point, forgotten by a scene reset", kPointLight, End::kSceneReset},
    };
    for (const auto& c : cases) {
        StartScene();
        SetAmbientLight(0, 0, 0);
        const int light = CreateLight(c.type);
        SetLightColor(light, 255, 255, 255);
        // Every kind lights the quad's centre: the directional one along +z, the others from the
        // camera's position.
        SetObjectPosition(light, 0, 0, c.type == kDirectionalLight ? 1.0f : 0.0f);
        UpdateScene3D();
        DrawQuad();
        ReadBack();
        ASSERT_GT(Red(At(320, 240)), 200) << c.name << ": lit while it exists";
        if (c.end == End::kHideAndFree) HideObject(light);
        if (c.end == End::kSceneReset) {
            ResetScene3D();
            SetAmbientLight(0, 0, 0);
        } else {
            FreeObject(light);
        }
        UpdateScene3D();
        ClearScreen();
        DrawQuad();
        ReadBack();
        EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0u) << c.name;
        EXPECT_FALSE(DeviceLightOn(0)) << c.name;
        ShutdownDevice();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
}

// A light forgotten by a scene reset has the light index of the light made after it: freeing it
// must leave that light in its slot, applied each frame and free to go itself.
TEST_F(SceneStateTest, FreeingAForgottenLightLeavesTheLightInItsSlot) {
    StartScene();
    const int forgotten = CreateDirectionalLight();
    ResetScene3D();
    SetAmbientLight(0, 0, 0);
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0, 0, 1);
    SetLightColor(light, 0, 255, 0);
    FreeObject(forgotten);
    EXPECT_EQ(GetObjectKind(forgotten), 0);
    UpdateScene3D();
    DrawQuad();
    ReadBack();
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0x00FF00u) << "the light still applied";
    FreeObject(light);
    EXPECT_EQ(GetObjectKind(light), 0) << "the light can still be freed";
    EXPECT_FALSE(DeviceLightOn(0));
}

// A child follows its parent's placement of the same pass, whatever their handles, and whether
// the parent is a mesh object, a light or a camera (active or not).
TEST_F(SceneStateTest, ChildrenFollowTheirParentInTheSamePass) {
    const struct {
        const char* name;
        int (*make)();
    } cases[] = {
        {"mesh object made after its child", [] { return CreateCube(0); }},
        {"light", [] { return CreateLight(kPointLight); }},
        {"active camera", [] { return CreateCamera(); }},
        {"camera not active",
         [] {
             CreateCamera();
             return CreateCamera();
         }},
    };
    for (const auto& c : cases) {
        const int child = CreateCube(0);
        SetObjectPosition(child, 0, 0, 1);
        const int parent = c.make();
        SetObjectParent(child, parent);
        // Turned to look along +x and moved to (2, 0, 0): the child, one unit ahead, is at (3, 0,
        // 0).
        TurnObjectWorld(parent, 0, 90, 0);
        MoveObject(parent, 2, 0, 0);
        UpdateScene3D();
        const D3DVECTOR p = GetObjectPosition(child, 1);
        EXPECT_NEAR(p.x, 3, 1e-5f) << c.name;
        EXPECT_NEAR(p.y, 0, 1e-5f) << c.name;
        EXPECT_NEAR(p.z, 0, 1e-5f) << c.name;
        ShutdownDevice();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
}

// Once the first frames have sized what the scene keeps, queueing transparent parts costs no
// allocation: a frame of transparent objects allocates no more than the same frame opaque.
TEST_F(SceneStateTest, TransparentPartsAllocateNothingPerFrame) {
    if (!kCountsAllocations) GTEST_SKIP() << "AddressSanitizer owns operator new in this build";
    StartScene();
    SetAmbientLight(255, 255, 255);
    std::vector<int> objects;
    for (int i = 0; i < 24; ++i) {
        const int sphere = CreateSphere(6, 0);
        SetObjectPosition(sphere, static_cast<float>(i % 6) - 2.5f,
                          static_cast<float>(i / 6) - 1.5f, 6.0f + static_cast<float>(i % 5));
        objects.push_back(sphere);
    }
    auto allocationsPerFrame = [&] {
        long fewest = -1;
        for (int frame = 0; frame < 6; ++frame) {
            g_allocations = 0;
            g_countAllocations = true;
            UpdateScene3D();
            for (int object : objects) DrawObject(object, 0);
            DrawAlphaObjects();
            g_countAllocations = false;
            ClearScreen();
            if (frame >= 2 && (fewest < 0 || g_allocations < fewest)) fewest = g_allocations;
        }
        return fewest;
    };
    const long opaque = allocationsPerFrame();
    for (int object : objects) SetObjectAlpha(object, 0.5f);
    const long transparent = allocationsPerFrame();
    EXPECT_LE(transparent, opaque);
}

// Textured parts drawn one after another leave the device's states as the next one needs them:
// after the first frames, a frame of them allocates nothing (the device's shader choice, which
// makes a key, is not made again for every part).
TEST_F(SceneStateTest, PartsDrawnInARowAllocateNothingPerFrame) {
    if (!kCountsAllocations) GTEST_SKIP() << "AddressSanitizer owns operator new in this build";
    StartScene();
    test_support::WriteFile("row.bmp",
                            test_support::Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFF4080C0u)));
    std::vector<int> spheres;
    for (int i = 0; i < 12; ++i) {
        const int sphere = CreateSphere(6, 0);
        SetObjectPosition(sphere, static_cast<float>(i % 4) - 1.5f,
                          static_cast<float>(i / 4) - 1.0f, 6.0f);
        SetObjectTexture(sphere, "row.bmp", 0, 0);
        spheres.push_back(sphere);
    }
    long fewest = -1;
    for (int frame = 0; frame < 5; ++frame) {
        g_allocations = 0;
        g_countAllocations = true;
        UpdateScene3D();
        for (int sphere : spheres) DrawObject(sphere, 0);
        DrawAlphaObjects();
        g_countAllocations = false;
        ClearScreen();
        if (frame >= 2 && (fewest < 0 || g_allocations < fewest)) fewest = g_allocations;
    }
    EXPECT_EQ(fewest, 0);
}

// Equal distances keep the order of a list kept sorted as parts arrive: behind the farthest
// entry when they equal it, otherwise in front of their equals; also after a removal.
TEST(TransparentQueueTest, EqualDistancesKeepTheInsertionOrder) {
    constexpr float kGone = -1;  // the object's parts leave the queue
    struct Step {
        char object;
        float distance;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string farToNear;  // the objects of the entries
    } cases[] = {
        {"equal to the farthest", {{'a', 5}, {'b', 5}, {'c', 5}}, "acb"},
        {"nearer than the farthest", {{'a', 9}, {'b', 5}, {'c', 5}, {'d', 5}}, "adcb"},
        {"equals on both sides of a farther one", {{'a', 5}, {'b', 5}, {'c', 9}, {'d', 5}}, "cdab"},
        {"the farthest removed", {{'a', 5}, {'b', 5}, {'b', 3}, {'a', kGone}, {'c', 5}}, "bcb"},
        {"not a number sorts nearest", {{'a', NAN}, {'b', 5}, {'c', NAN}, {'d', 7}}, "dbca"},
    };
    for (const auto& c : cases) {
        std::map<char, MeshObject> objects;
        TransparentQueue queue;
        for (const Step& step : c.steps) {
            MeshObject& object = objects[step.object];
            if (step.distance == kGone) {
                queue.Remove(object);
                continue;
            }
            object.parts.Add(std::make_unique<MeshPart>());
            MeshPart* part = object.parts[object.parts.size() - 1];
            part->viewDistance = step.distance;
            queue.Push(part, IdentityMatrix());
        }
        std::string order;
        for (const auto& entry : queue.FarToNear())
            for (const auto& [name, object] : objects)
                if (object.parts.Holds(entry.part)) order += name;
        EXPECT_EQ(order, c.farToNear) << c.name;
    }
}

}  // namespace
}  // namespace vemtrax
