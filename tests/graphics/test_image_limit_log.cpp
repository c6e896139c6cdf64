// A picture over the size limit is refused by every image loader, with a line in the debug log
// that names the file and the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/graphics/device.h"
#include "engine/graphics/images.h"

#include "engine/graphics/device_internal.h"
#include "engine/graphics/images_internal.h"
#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

std::string ReadText(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ImageLimitLog, OversizedFilesAreRefusedAndLoggedWithTheirName) {
    setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    // 62 bytes that claim 16384 x 16384 pixels: 1 GiB decoded.
    const test_support::Bytes bomb =
        test_support::MakeBmp(16384, 16384, 8, 1, {}, {0xFFFFFF}, {0, 1});
    test_support::WriteFile("bomb.bmp", bomb);
    EXPECT_EQ(LoadImageFile("bomb.bmp"), 0);
    EXPECT_EQ(LoadTileSheet("bomb.bmp", 16, 16, 0, 4), 0);
    EXPECT_EQ(LoadImageMemory(bomb.data(), static_cast<std::uint32_t>(bomb.size())), 0);
    const std::string log = ReadText("debug.log");
    const std::string reason = " (picture of 16384 x 16384 pixels is over the size limit)";
    EXPECT_NE(log.find("LoadImageFile : cannot load bomb.bmp" + reason), std::string::npos) << log;
    EXPECT_NE(log.find("LoadTileSheet : cannot load bomb.bmp" + reason), std::string::npos) << log;
    EXPECT_EQ(GetImageTable()->slots.Count(), 0);
    ShutdownDevice();
}

}  // namespace
}  // namespace vemtrax
