// The 3D scene pass under load: N lit spheres of 8 segments (one in ten transparent) culled,
// measured, updated and drawn each frame through UpdateScene3D, DrawObject and DrawAlphaObjects.
// Prints frames per second, the time per object of a whole frame, and of the scene pass alone.
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_scene3d [seconds] [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/shell/app.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vemtrax;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    RegisterEngineModules();
    SetGraphicMode(640, 480, 32, 2, 0);
    Setup3DView();
    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 0, -30);
    const int light = CreateDirectionalLight();
    SetObjectPosition(light, 0.3f, -1, 0.5f);
    std::vector<int> spheres;
    for (int i = 0; i < count; ++i) {
        const int s = CreateSphere(8, 0);
        SetObjectPosition(s, static_cast<float>(i % 10) * 2.5f - 11.25f,
                          static_cast<float>(i / 10 % 10) * 2.0f - 9.0f,
                          static_cast<float>(i / 100) * 2.5f);
        if (i % 10 == 0) SetObjectAlpha(s, 0.5f);
        spheres.push_back(s);
    }

    int frames = 0;
    Clock::duration pass{};
    const Clock::time_point start = Clock::now();
    while (Seconds(Clock::now() - start) < seconds) {
        ClearScreen();
        const Clock::time_point p = Clock::now();
        UpdateScene3D();
        pass += Clock::now() - p;
        for (int s : spheres) DrawObject(s, 0);
        DrawAlphaObjects();
        EndFrame();
        ++frames;
    }
    const double total = Seconds(Clock::now() - start);
    std::printf("bench_scene3d: %d spheres of 8 segments (%d transparent), 640x480\n", count,
                (count + 9) / 10);
    std::printf("  frames per second       %8.1f\n", frames / total);
    std::printf("  per object, whole frame %8.2f us\n", total / frames / count * 1e6);
    std::printf("  per object, scene pass  %8.2f us\n", Seconds(pass) / frames / count * 1e6);
    ShutdownDevice();
    return 0;
}
