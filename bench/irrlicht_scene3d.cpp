// The 3D scenes of bench/scene3d_shared.h through Irrlicht 1.8's scene manager and its OpenGL
// driver: sphere scene nodes (the transparent ones with vertex alpha 128 and the transparent
// vertex-alpha material, which the scene manager sorts far to near), light scene nodes, and for
// the flight the terrain scene node on the same heights with the houses as mesh scene nodes of
// the same .X file. Per frame: run, beginScene, drawAll, endScene.
#include <irrlicht.h>

#include "bench/scene.h"
#include "bench/scene3d_shared.h"

namespace {

using namespace irr;

core::vector3df V(bench3d::Vec v) {
    return {v.x, v.y, v.z};
}

struct Context {
    IrrlichtDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    scene::ISceneManager* scene = nullptr;
};

scene::ICameraSceneNode* AddCamera(const Context& c, float zNear, float zFar) {
    scene::ICameraSceneNode* camera = c.scene->addCameraSceneNode();
    camera->setFOV(bench3d::kFovY);
    camera->setAspectRatio(static_cast<float>(bench3d::kWidth) / bench3d::kHeight);
    camera->setNearValue(zNear);
    camera->setFarValue(zFar);
    return camera;
}

void Aim(scene::ICameraSceneNode* camera, const bench3d::View& view) {
    camera->setPosition(V(view.eye));
    camera->setTarget(V(view.target));
}

void AddSun(const Context& c, bench3d::Vec direction, video::SColorf colour) {
    scene::ILightSceneNode* sun = c.scene->addLightSceneNode(nullptr, {0, 0, 0}, colour);
    video::SLight& data = sun->getLightData();
    data.Type = video::ELT_DIRECTIONAL;
    sun->setRotation(V(direction).getHorizontalAngle());
}

template <typename Frame>
double MeasureScene(const Context& c, const bench::Options& timing, video::SColor clear,
                    Frame&& frame) {
    return bench::Measure(timing, [&](long index) {
        if (!c.device->run()) return false;
        frame(index);
        c.driver->beginScene(true, true, clear);
        c.scene->drawAll();
        c.driver->endScene();
        return true;
    });
}

double Spheres(const Context& c, const bench3d::Options& o, const bench::Options& timing) {
    bench3d::WriteSphereTexture();
    video::ITexture* texture = c.driver->getTexture(bench3d::kSphereTexture);
    c.scene->setAmbientLight(video::SColorf(60 / 255.0f, 60 / 255.0f, 60 / 255.0f));
    scene::ICameraSceneNode* camera = AddCamera(c, 1, 1000);
    AddSun(c, bench3d::kSunDirection, video::SColorf(1, 1, 1));
    for (int k = 0; k < 2; ++k) {
        const bench3d::Vec col = bench3d::kPointLightColour[k];
        c.scene->addLightSceneNode(nullptr, V(bench3d::kPointLightPosition[k]),
                                   video::SColorf(col.x / 255, col.y / 255, col.z / 255),
                                   bench3d::kPointLightRange);
    }
    for (int i = 0; i < o.count; ++i) {
        scene::IMeshSceneNode* s = c.scene->addSphereSceneNode(
            1, bench3d::kSphereSegments, nullptr, -1, V(bench3d::SpherePosition(i, o.count)));
        s->setMaterialTexture(0, texture);
        s->setMaterialFlag(video::EMF_LIGHTING, true);
        // The engine draws objects with linear mip filtering: the same here.
        s->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
        // Irrlicht's advice for meshes that do not change: vertex buffers in the driver, not
        // client memory sent with every draw.
        s->getMesh()->setHardwareMappingHint(scene::EHM_STATIC);
        if (bench3d::SphereTransparent(i, o.count)) {
            c.scene->getMeshManipulator()->setVertexColorAlpha(s->getMesh(), 128);
            s->setMaterialType(video::EMT_TRANSPARENT_VERTEX_ALPHA);
        }
    }
    return MeasureScene(c, timing, video::SColor(255, 0, 0, 0),
                        [&](long frame) { Aim(camera, bench3d::OrbitView(frame, o.count)); });
}

double Terrain(const Context& c, const bench::Options& timing) {
    bench3d::WriteTerrainFiles();
    // The terrain node wants 2^n + 1 samples a side and reads the heights as grey levels: the
    // same heights, one more (wrapped) row and column, in every colour byte. Its vertex at
    // column x takes the picture's column size - 1 - x, and the picture's first row is the top.
    constexpr int kSide = bench3d::kSamples + 1;
    bench3d::WriteBitmap24("irrlicht_height.bmp", kSide, kSide, [](int px, int y) {
        return bench3d::Grey(static_cast<int>(bench3d::HeightByte(kSide - 1 - px, kSide - 1 - y)));
    });
    scene::ITerrainSceneNode* terrain = c.scene->addTerrainSceneNode(
        "irrlicht_height.bmp", nullptr, -1, {-bench3d::kCellScale, 0, -bench3d::kCellScale},
        {0, 0, 0}, {bench3d::kCell, bench3d::kHeightScale, bench3d::kCell});
    if (terrain == nullptr) return 0.0;
    terrain->setMaterialFlag(video::EMF_LIGHTING, false);
    terrain->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
    terrain->setMaterialTexture(0, c.driver->getTexture("terrain_base.bmp"));
    terrain->setMaterialTexture(1, c.driver->getTexture("terrain_detail.bmp"));
    terrain->setMaterialType(video::EMT_DETAIL_MAP);
    terrain->scaleTexture(1, 90);
    c.scene->drawAll();  // places the terrain, for the heights
    float worst = 0;
    for (float x = -190; x < 190; x += 7.3f)
        for (float z = -190; z < 190; z += 5.1f)
            worst =
                std::max(worst, std::fabs(terrain->getHeight(x, z) - bench3d::GroundHeight(x, z)));
    std::printf("ground_mismatch %.3f\n", worst);
    scene::ICameraSceneNode* camera = AddCamera(c, 0.5f, 800);
    c.scene->setAmbientLight(video::SColorf(110 / 255.0f, 110 / 255.0f, 110 / 255.0f));
    AddSun(c, {0.62f, -0.48f, -0.62f}, video::SColorf(1, 245 / 255.0f, 225 / 255.0f));
    scene::IAnimatedMesh* house = c.scene->getMesh("house.x");
    if (house == nullptr) return 0.0;
    house->setHardwareMappingHint(scene::EHM_STATIC);
    for (int k = 0; k < bench3d::kHouses; ++k) {
        const bench3d::House h = bench3d::HouseAt(k);
        scene::IMeshSceneNode* node = c.scene->addMeshSceneNode(
            house->getMesh(0), nullptr, -1, {h.x, bench3d::GroundHeight(h.x, h.z) - 0.6f, h.z},
            {0, h.turn, 0}, {4, 4, 4});
        node->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
    }
    bench3d::Flight flight;
    return MeasureScene(c, timing, video::SColor(255, 150, 190, 235),
                        [&](long) { Aim(camera, flight.Next()); });
}

}  // namespace

int main(int argc, char** argv) {
    bench3d::Options o;
    if (!bench3d::ParseOptions(bench::Arguments(argc, argv), &o)) return 2;
    Context c;
    c.device =
        createDevice(video::EDT_OPENGL, core::dimension2d<u32>(bench3d::kWidth, bench3d::kHeight),
                     32, false, false, false, nullptr);
    if (c.device == nullptr) {
        bench::Report(0.0);
        return 0;
    }
    c.device->getLogger()->setLogLevel(ELL_NONE);
    c.driver = c.device->getVideoDriver();
    c.scene = c.device->getSceneManager();
    bench::Options timing;
    timing.seconds = o.seconds;
    timing.warmup = o.warmup;
    const double fps = o.terrain ? Terrain(c, timing) : Spheres(c, o, timing);
    std::printf("scene %s\n", o.terrain ? "terrain" : "spheres");
    bench::Report(fps);
    c.device->drop();
    return 0;
}
