// The checking mode: a wrong handle, a handle of the wrong kind or a call before SetGraphicMode
// writes one debug.log line per call site and handle, on the real device; the calls' results stay
// the designed ones with the mode on or off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/core/core.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/net/net.h"
#include "engine/shell/app.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "engine/sound/sound.h"
#include "engine/video/video.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {
namespace {

std::string ReadLog() {
    std::ifstream in("debug.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

template <typename T>
std::string Str(T v) {
    return std::to_string(v);
}

// A call and its designed result as text ("" for calls without one), and the line it logs.
struct Case {
    std::function<std::string()> call;
    std::string designed;
    std::string line;
};

class CheckingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        // The sound table is a module of its own, made by SetGraphicMode once registered.
        static const bool registered = (RegisterEngineModules(), true);
        (void)registered;
        if (GetDevice() != nullptr) ShutdownDevice();
        // The run's first line empties the log; what the test reads starts after this one.
        DebugLog("-- checking test");
        check::SetMode(false);
    }
    void TearDown() override {
        check::SetMode(false);
        if (GetDevice() != nullptr) ShutdownDevice();
    }

    void OpenMode() {
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        SetClearColorARGB(0xFF000000u);
        ClearScreen();
    }

    // Marks where the lines of the next calls start.
    void Mark() { mark_ = ReadLog().size(); }
    std::string Since() { return ReadLog().substr(mark_); }

    // Runs the cases with the mode off, then on: the same designed results both times, no line
    // with the mode off, and with it on exactly one line per call, the case's.
    void RunBothModes(const std::vector<Case>& cases) {
        Mark();
        for (const Case& c : cases) EXPECT_EQ(c.call(), c.designed) << c.line << " (mode off)";
        EXPECT_EQ(CountOf(Since(), "check:"), 0) << Since();
        check::SetMode(true);
        for (const Case& c : cases) {
            Mark();
            EXPECT_EQ(c.call(), c.designed) << c.line << " (mode on)";
            const std::string lines = Since();
            EXPECT_EQ(CountOf(lines, "check: "), 1) << c.line << "\n" << lines;
            EXPECT_NE(lines.find("check: " + c.line), std::string::npos) << lines;
        }
        check::SetMode(false);
    }

    std::size_t mark_ = 0;
};

TEST_F(CheckingTest, WrongHandlesOfEverySubsystemLogOneLineAndKeepTheirResults) {
    OpenMode();
    const int plain = CreateImage(8, 8, 1);
    const int cube = CreateCube(0);
    const int light = CreateLight(kPointLight);
    const int file = OpenFileWrite("checking.tmp");
    ASSERT_NE(plain, 0);
    ASSERT_NE(cube, 0);
    ASSERT_NE(light, 0);
    ASSERT_NE(file, 0);
    const std::string p = Str(plain), c = Str(cube), l = Str(light), f = Str(file);
    const std::vector<Case> cases = {
        {[] { return DrawImage(4242, 10, 10, 0), std::string(); }, "",
         "DrawImage(4242): no image has this handle"},
        {[] { return Str(ImageWidth(4242)); }, "0", "ImageWidth(4242): no image has this handle"},
        {[] { return Str(ImageWidth(SCREEN_IMAGE)); }, "0",
         "ImageWidth(-1): a screen handle is not an image"},
        {[=] { return SetRenderImage(plain), Str(CurrentRenderImage()); }, Str(SCREEN_IMAGE),
         "SetRenderImage(" + p + "): the image is not a render image"},
        {[] { return Str(ReadPixel(0, 0, 4242)); }, "0", "ReadPixel(4242): no image"},
        {[=] { return Str(ImagesOverlap(plain, 0, 0, 4242, 0, 0)); }, "0",
         "ImagesOverlap(4242): no image has this handle"},
        {[] { return SaveImageFrame(4242, "checking.png", 0), std::string(); }, "",
         "SaveImageFrame(4242): no image"},
        {[] { return SetFont(77), Str(CurrentFont()); }, "77",
         "SetFont(77): no font has this handle"},
        {[] { return Str(TextWidth("abc")); }, "0",
         "TextWidth: the current font (SetFont) names no font"},
        {[] { return SetFont(1), Str(StartSound(999)); }, "0",
         "StartSound(999): no sound has this handle"},
        {[] { return Str(GetObjectX(4242, 1)); }, "0.000000",
         "GetObjectX(4242): no 3D object has this handle"},
        {[=] { return ScaleObject(light, 2, 2, 2), Str(GetObjectKind(light)); }, Str(kLightKind),
         "ScaleObject(" + l + "): the object is not a mesh object"},
        {[=] { return SetLightRange(cube, 5), std::string(); }, "",
         "SetLightRange(" + c + "): the object is not a light"},
        {[=] { return Str(GetCameraFrustum(cube) == nullptr); }, "1",
         "GetCameraFrustum(" + c + "): the object is not a camera"},
        {[] { return Str(GetTerrainHeight(4242, 0, 0)); }, "0.000000",
         "GetTerrainHeight(4242): no terrain has this handle"},
        {[] { return Str(ReadInt(200)); }, "0", "ReadInt(200): no file has this handle"},
        {[=] { return Str(ReadMemoryBlock(4242, file, 0, 4)); }, "0",
         "ReadMemoryBlock(4242): no memory block has this handle"},
        {[] { return Str(PeekByte(4242, 0)); }, "0", "PeekByte(4242): no memory block"},
        {[] { return Str(FeedEvent(4242, 1)); }, "0",
         "FeedEvent(4242): no state machine has this handle"},
        {[=] { return Str(AnimationFrame(plain)); }, "0",
         "AnimationFrame(" + p + "): no animation plays on this image"},
        {[] { return std::string(NetGetText(11, 0).CStr()); }, "",
         "NetGetText(11): no player slot has this number"},
    };
    RunBothModes(cases);
    // Nothing drawn, nothing saved, the file still open.
    const auto pixels = ReadBackBufferPixels(GetDevice());
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_EQ(pixels[10 * 640 + 10], 0xFF000000u);
    EXPECT_EQ(FileKind("checking.png"), 0);
    EXPECT_EQ(FilePath(file).View(), "checking.tmp");
    CloseFile(file);
    EraseFile("checking.tmp");
}

TEST_F(CheckingTest, CallsBeforeSetGraphicModeSaySo) {
    const std::vector<Case> cases = {
        {[] { return Str(LoadImageFile("a.png")); }, "0",
         "LoadImageFile(\"a.png\"): called before SetGraphicMode"},
        {[] { return Str(CreateRenderImage(8, 8)); }, "0",
         "CreateRenderImage: called before SetGraphicMode"},
        {[] { return DrawImage(3, 0, 0, 0), std::string(); }, "",
         "DrawImage(3): called before SetGraphicMode"},
        {[] { return DrawLine(0, 0, 5, 5), std::string(); }, "",
         "DrawLine: called before SetGraphicMode"},
        {[] { return Str(LoadFont("Courier", 12, 0, 0, 0)); }, "0",
         "LoadFont(\"Courier\"): called before SetGraphicMode"},
        {[] { return Str(LoadSound("a.wav")); }, "0",
         "LoadSound(\"a.wav\"): called before SetGraphicMode"},
        {[] { return Str(StartSound(1)); }, "0", "StartSound(1): called before SetGraphicMode"},
        {[] { return Str(CreateMemoryBlock(16)); }, "0",
         "CreateMemoryBlock: called before SetGraphicMode"},
        {[] { return Str(OpenFileRead("a.txt")); }, "0",
         "OpenFileRead(\"a.txt\"): called before SetGraphicMode"},
        {[] { return Str(CreateStateMachine(1)); }, "0",
         "CreateStateMachine: called before SetGraphicMode"},
        {[] { return Str(OpenAnimation("a.gif", false)); }, "0",
         "OpenAnimation(\"a.gif\"): called before SetGraphicMode"},
    };
    RunBothModes(cases);
}

// Called from two places in the test: each is a call site of its own.
TEST_F(CheckingTest, OneLinePerCallSiteAndHandle) {
    OpenMode();
    check::SetMode(true);
    Mark();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ImageWidth(4343), 0);    // one site, one handle
    for (int h : {4344, 4345, 4344}) EXPECT_EQ(ImageWidth(h), 0);  // one site, two handles
    EXPECT_EQ(ImageWidth(4343), 0);                                // another site
    const std::string lines = Since();
    EXPECT_EQ(CountOf(lines, "check: ImageWidth(4343)"), 2) << lines;
    EXPECT_EQ(CountOf(lines, "check: ImageWidth(4344)"), 1) << lines;
    EXPECT_EQ(CountOf(lines, "check: ImageWidth(4345)"), 1) << lines;
    // The line says where the call came from: this program and an offset in it.
    EXPECT_NE(lines.find(" (from test_shell+0x"), std::string::npos) << lines;
}

TEST_F(CheckingTest, ReportsBeyondTheBoundAreDroppedWithOneLine) {
    OpenMode();
    check::SetMode(true);
    Mark();
    for (int h = 100000; h < 100000 + check::kMaxReports + 10; ++h) EXPECT_EQ(ImageWidth(h), 0);
    EXPECT_EQ(ImageWidth(4242), 0);  // another site, after the bound
    const std::string lines = Since();
    EXPECT_EQ(CountOf(lines, "check: ImageWidth("), check::kMaxReports) << lines.substr(0, 200);
    EXPECT_EQ(CountOf(lines, "further reports are dropped"), 1);
    EXPECT_EQ(lines.find("ImageWidth(4242)"), std::string::npos);
}

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// VEMTRAX_CHECK as the program starts with it: a fresh copy of this program reads it.
TEST(CheckingSetting, TheEnvironmentSwitchesTheModeAtStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* value;  // null: unset
        bool on;
    } kCases[] = {{"1", true}, {"0", false}, {nullptr, kDebugBuild}, {"", kDebugBuild}};
    for (const auto& c : kCases) {
        if (c.value != nullptr)
            setenv("VEMTRAX_CHECK", c.value, 1);
        else
            unsetenv("VEMTRAX_CHECK");
        EXPECT_EXIT(std::_Exit(check::g_on ? 3 : 4), ::testing::ExitedWithCode(c.on ? 3 : 4), "")
            << (c.value != nullptr ? c.value : "(unset)");
    }
    unsetenv("VEMTRAX_CHECK");
    for (bool debug : {false, true}) {
        EXPECT_TRUE(check::ModeFromSetting("1", debug));
        EXPECT_FALSE(check::ModeFromSetting("0", debug));
        EXPECT_EQ(check::ModeFromSetting("yes", debug), debug);
    }
}

}  // namespace
}  // namespace vemtrax
