// The base of the input tests: one windowed 640 by 480 mode, opened by the first test that needs
// it and kept by the rest of the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/graphics/device.h"
#include "engine/shell/window.h"

namespace vemtrax {

class WindowedModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failing mode must end the test program with a message, not wait for a click.
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        if (GetMainWindow() == nullptr) {
            ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        }
    }
};

}  // namespace vemtrax
