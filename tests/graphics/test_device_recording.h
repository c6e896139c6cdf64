// Graphics tests on the game's windowed 640 x 480 mode, with every device call logged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"

namespace vemtrax {

// Devices made from now on are wrapped in a RecordingDevice; fatal errors print instead of
// waiting on a message box.
inline void RecordDevices() {
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    SetDeviceWrapperFactory([](IDirect3DDevice9* real) { return new RecordingDevice(real); });
}

// Sets the mode the game uses; the recording device, or null when the mode failed.
inline RecordingDevice* SetRecordedMode() {
    if (SetGraphicMode(640, 480, 32, 2, 0) != 1) return nullptr;
    return static_cast<RecordingDevice*>(GetDevice());
}

// Starts each test in a fresh recorded mode with an empty log.
class RecordedModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RecordDevices();
        rec = SetRecordedMode();
        ASSERT_NE(rec, nullptr);
        rec->clear();
    }
    void TearDown() override {
        // The remembered filter kind outlives devices; leave the one a new process starts with.
        SetTextureFilter(0);
        ShutdownDevice();
        SetDeviceWrapperFactory({});
    }

    RecordingDevice* rec = nullptr;
};

}  // namespace vemtrax
