// The base of the render-target, capture and pixel tests: a fresh 640 x 480 mode per test with a
// black screen and an open scene, and reads of the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/pixels_internal.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target_internal.h"
#include "platform/gpu/gpu.h"

namespace vemtrax::test_support {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

class GraphicsModeTest : public ::testing::Test {
  protected:
    // Mode 2 is a window, mode 1 full screen.
    void OpenMode(int mode) {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        ASSERT_EQ(SetGraphicMode(640, 480, 32, mode, 0), 1);
        SetClearColorARGB(kBlack);
        OpenScene();
        ClearScreen();
    }
    void SetUp() override { OpenMode(2); }
    void TearDown() override {
        ShutdownDevice();
        ResetFormatSupport();
    }

    // The back buffer's pixel, or a value no picture holds outside it.
    std::uint32_t ScreenAt(int x, int y) {
        const auto pixels = ReadBackBufferPixels(GetDevice());
        if (x < 0 || y < 0 || x >= 640 || y >= 480 || pixels.size() != 640u * 480u)
            return 0xDEADBEEFu;
        return pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
    }

    // Exactly the w x h pixels at (x, y) in one colour on the current target (a filled DrawRect
    // covers one row and column less than its size).
    static void Fill(int x, int y, int w, int h, std::uint32_t argb) {
        SetDrawColorARGB(argb);
        DrawRect(x, y, w + 1, h + 1, true);
    }

    // An ordinary image of w x h whose frames hold the given A8R8G8B8 pixels (rows of w).
    static int ImageWithPixels(int w, int h, const std::vector<std::uint32_t>& argb) {
        const int image = CreateImage(w, h, 1);
        if (image != 0) {
            ImageRecord* r = GetImageRecord(image);
            // Rows of the frame width (the texture's), padded with transparent black.
            const int fw = static_cast<int>(r->frameWidth);
            const int fh = static_cast<int>(r->frameHeight);
            std::vector<std::uint32_t> frame(static_cast<std::size_t>(fw) * fh, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame[static_cast<std::size_t>(y) * fw + x] =
                        argb[static_cast<std::size_t>(y) * w + x];
            WriteImagePixels(image, frame.data(), 0);
        }
        return image;
    }
};

}  // namespace vemtrax::test_support
