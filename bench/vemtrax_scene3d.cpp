// The 3D scenes of bench/scene3d_shared.h through the engine's public 3D calls, as a game makes
// them: per frame UpdateFrame, ClearScreen, UpdateScene3D, DrawObject for every object (and
// DrawTerrain), DrawAlphaObjects, EndFrame. Besides the frame rate it prints what the scene pass
// allocates per frame (operator new, counted on this thread from UpdateScene3D to
// DrawAlphaObjects), how often a frame sorts the transparent queue, and the share of the spheres
// the camera sees.
#include <sstream>

#include "bench/scene.h"
#include "bench/scene3d_shared.h"
#include "engine/3d/3d.h"
#include "engine/3d/scene3d.h"
#include "engine/graphics/graphics.h"
#include "engine/shell/shell.h"
#include "tests/support/counting_allocator.h"

namespace {

using namespace vemtrax;

struct PassCounts {
    long frames = 0;
    long allocations = 0;
    std::uint64_t sortsBefore = 0;
};

std::uint64_t Sorts() {
    Scene3D* scene = CurrentScene3D();
    return scene != nullptr ? scene->Transparent().SortCount() : 0;
}

void Place(int handle, bench3d::Vec at) {
    SetObjectPosition(handle, at.x, at.y, at.z);
}

void Aim(int camera, const bench3d::View& view) {
    Place(camera, view.eye);
    PointObjectAt(camera, view.target.x, view.target.y, view.target.z);
}

// Runs the frames, counting the scene pass from the second frame on; returns frames per second.
template <typename Draw>
double MeasureScene(const bench::Options& timing, PassCounts* counts, Draw&& draw) {
    bool measuring = false;
    return bench::Measure(timing, [&](long frame) {
        if (!UpdateFrame()) return false;
        // Every frame after the first is counted (the first sizes what the scene keeps).
        if (!measuring && frame >= 1) {
            measuring = true;
            counts->sortsBefore = Sorts();
            g_allocations = 0;
        }
        ClearScreen();
        g_countAllocations = measuring;
        draw(frame);
        g_countAllocations = false;
        EndFrame();
        if (measuring) ++counts->frames;
        return true;
    });
}

void Print(const char* what, const PassCounts& c) {
    std::printf("%s\n", what);
    if (c.frames == 0) return;
    const auto frames = static_cast<double>(c.frames);
    std::printf("allocations_per_frame %.2f\n", static_cast<double>(g_allocations) / frames);
    std::printf("sorts_per_frame %.2f\n", static_cast<double>(Sorts() - c.sortsBefore) / frames);
}

double Spheres(const bench3d::Options& o, const bench::Options& timing) {
    bench3d::WriteSphereTexture();
    SetAmbientLight(60, 60, 60);
    const int camera = CreateCamera();
    const int sun = CreateDirectionalLight();
    Place(sun, bench3d::kSunDirection);
    for (int k = 0; k < 2; ++k) {
        const int light = CreateLight(kPointLight);
        Place(light, bench3d::kPointLightPosition[k]);
        const bench3d::Vec c = bench3d::kPointLightColour[k];
        SetLightColor(light, c.x, c.y, c.z);
        SetLightRange(light, bench3d::kPointLightRange);
    }
    std::vector<int> spheres;
    for (int i = 0; i < o.count; ++i) {
        const int s = CreateSphere(bench3d::kSphereSegments, 0);
        Place(s, bench3d::SpherePosition(i, o.count));
        SetObjectTexture(s, bench3d::kSphereTexture, 0, 0);
        if (bench3d::SphereTransparent(i, o.count)) SetObjectAlpha(s, 0.5f);
        spheres.push_back(s);
    }
    PassCounts counts;
    const double fps = MeasureScene(timing, &counts, [&](long frame) {
        Aim(camera, bench3d::OrbitView(frame, o.count));
        UpdateScene3D();
        for (int s : spheres) DrawObject(s, 0);
        DrawAlphaObjects();
    });
    // The share in view over one orbit, from the scene pass alone.
    long seen = 0, looked = 0;
    for (long f = 0; f < 628; f += 16) {
        Aim(camera, bench3d::OrbitView(f, o.count));
        UpdateScene3D();
        UpdateScene3D();  // culling uses the matrices of the pass before
        for (int s : spheres) seen += IsObjectInView(s);
        looked += static_cast<long>(spheres.size());
    }
    std::printf("in_view %.0f %%\n",
                100.0 * static_cast<double>(seen) / static_cast<double>(looked));
    Print("scene spheres", counts);
    for (int s : spheres) FreeObject(s);
    return fps;
}

double Terrain(const bench::Options& timing) {
    bench3d::WriteTerrainFiles();
    SetViewDistance(0.5f, 800);
    SetClearColor(150, 190, 235);
    const int terrain = CreateTerrain("terrain_height.bmp", "terrain_light.bmp",
                                      bench3d::kCellScale, bench3d::kHeightScale);
    SetTerrainTextures(terrain, "terrain_base.bmp", "terrain_detail.bmp");
    // The shared ground function must agree with the terrain, or the flights differ.
    float worst = 0;
    for (float x = -190; x < 190; x += 7.3f)
        for (float z = -190; z < 190; z += 5.1f)
            worst = std::max(
                worst, std::fabs(GetTerrainHeight(terrain, x, z) - bench3d::GroundHeight(x, z)));
    std::printf("ground_mismatch %.3f\n", worst);
    const int camera = CreateCamera();
    SetAmbientLight(110, 110, 110);
    const int sun = CreateDirectionalLight();
    SetLightColor(sun, 255, 245, 225);
    SetObjectPosition(sun, 0.62f, -0.48f, -0.62f);
    std::vector<int> houses;
    for (int k = 0; k < bench3d::kHouses; ++k) {
        const bench3d::House h = bench3d::HouseAt(k);
        const int house = LoadModel("house.x", 0);
        ScaleObject(house, 4, 4, 4);
        TurnObject(house, 0, h.turn, 0);
        SetObjectPosition(house, h.x, bench3d::GroundHeight(h.x, h.z) - 0.6f, h.z);
        houses.push_back(house);
    }
    bench3d::Flight flight;
    PassCounts counts;
    const double fps = MeasureScene(timing, &counts, [&](long) {
        Aim(camera, flight.Next());
        UpdateScene3D();
        DrawTerrain(terrain);
        for (int house : houses) DrawObject(house, 0);
        DrawAlphaObjects();
    });
    Print("scene terrain", counts);
    for (int house : houses) FreeObject(house);
    DeleteTerrain(terrain);
    return fps;
}

}  // namespace

namespace vemtrax {

void GameMain() {
    std::istringstream line(GetAppCommandLine().CStr());
    std::vector<std::string> args;
    for (std::string word; line >> word;) args.push_back(word);
    bench3d::Options o;
    if (!bench3d::ParseOptions(args, &o)) {
        std::fprintf(stderr,
                     "usage: vemtrax_scene3d spheres N [seconds] [warm-up] | terrain ...\n");
        bench::Report(0.0);
        return;
    }
    bench::Options timing;
    timing.seconds = o.seconds;
    timing.warmup = o.warmup;
    SetGraphicMode(bench3d::kWidth, bench3d::kHeight, 32, 2, 0);
    Setup3DView();
    bench::Report(o.terrain ? Terrain(timing) : Spheres(o, timing));
}

}  // namespace vemtrax

extern void (*const vemtraxSceneEntry)();
void (*const vemtraxSceneEntry)() = &vemtrax::GameMain;
