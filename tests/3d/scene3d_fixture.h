// 3D tests on a real windowed 640 x 480 device with the 3D layer registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/3d/scene3d.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

void Register3DModule();

class Scene3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        Register3DModule();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
    void TearDown() override {
        SetTexturePath("");
        SetObjectDepthTest(true);
        ShutdownDevice();
    }

    // The default 3D state, a camera at the origin looking along +z, and an open, cleared scene.
    int StartScene(std::uint32_t clear = 0xFF000000u) {
        Setup3DView();
        const int camera = CreateCamera();
        SetClearColorARGB(clear);
        OpenScene();
        ClearScreen();
        return camera;
    }

    void ReadBack() { pixels = ReadBackBufferPixels(GetDevice()); }
    std::uint32_t At(int x, int y) const {
        return pixels.at(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
    }
    static int Red(std::uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
    static int Green(std::uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
    static int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

    std::vector<std::uint32_t> pixels;
};

}  // namespace vemtrax
