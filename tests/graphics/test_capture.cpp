// Screen capture and files: screenshots and saved images read back by an independent decoder
// (ImageMagick), the file format chosen by name, screenshot numbering, scaled screenshots, front
// buffer captures, reloading images and the screen, and saves that fail without damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/graphics_test_base.h"
#include "tests/support/image_files.h"

namespace vemtrax {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

// A file as ImageMagick sees it: its format name, size and pixels (ARGB, rows top first).
struct Decoded {
    std::string format;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

Decoded DecodeWithMagick(const std::string& path) {
    Decoded d;
    const std::string info = Run("/usr/bin/identify -format '%m %w %h' '" + path + "' 2>/dev/null");
    char format[32] = {};
    if (std::sscanf(info.c_str(), "%31s %d %d", format, &d.width, &d.height) != 3) return d;
    d.format = format;
    const std::string raw = Run("/usr/bin/convert '" + path + "' -depth 8 rgba:- 2>/dev/null");
    for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[i + k]));
        };
        d.argb.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
    return d;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files under the working directory whose names end in ".tmp" (left over by a failed save).
int LeftoverTemporaries() {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.path().extension() == ".tmp") ++n;
    return n;
}

class CaptureTest : public GraphicsModeTest {
  protected:
    void SetUp() override {
        // Each test starts in an empty directory of its own.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::current_path() / (std::string("capture_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        GraphicsModeTest::SetUp();
    }
    void TearDown() override {
        GraphicsModeTest::TearDown();
        fs::current_path(dir_.parent_path());
    }

    // Four quadrants (red, green, blue, white) with a black 2 x 2 dot at (3, 5).
    static void DrawQuadrants() {
        Fill(0, 0, 320, 240, kRed);
        Fill(320, 0, 320, 240, kGreen);
        Fill(0, 240, 320, 240, kBlue);
        Fill(320, 240, 320, 240, kWhite);
        Fill(3, 5, 2, 2, kBlack);
    }

    fs::path dir_;
};

TEST_F(CaptureTest, ScreenshotsInPngAndBmpHoldWhatWasDrawn) {
    DrawQuadrants();
    const auto screen = ReadBackBufferPixels(GetDevice());
    SaveScreenshot("shot.png");
    SaveScreenshot("shot.bmp");
    for (const char* name : {"shot0000.png", "shot0000.bmp"}) {
        SCOPED_TRACE(name);
        const Decoded d = DecodeWithMagick(name);
        EXPECT_EQ(d.format.substr(0, 3), std::string(name).ends_with("png") ? "PNG" : "BMP");
        ASSERT_EQ(d.width, 640);
        ASSERT_EQ(d.height, 480);
        EXPECT_EQ(d.argb, screen);
    }
    // The next screenshot of the same name takes the next number.
    SaveScreenshot("shot.png");
    EXPECT_TRUE(fs::exists("shot0001.png"));
}

TEST_F(CaptureTest, ScreenshotNumbering) {
    fs::create_directories("pics");
    fs::create_directories("d.v2");
    fs::create_directories("taken0000.png");  // a directory takes its number too
    for (const char* f : {"pics/shot0000.bmp", "pics/shot0001.bmp"}) std::ofstream(f) << "x";
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"pics/shot.bmp", "pics/shot0002.bmp"},
        {"capture", "capture0000.bmp"},
        {"multi.tar.png", "multi0000.tar.png"},
        {"taken.png", "taken0001.png"},
        // Dots of directory names are not the extension.
        {"d.v2/s.png", "d.v2/s0000.png"},
        {"./dot.png", "./dot0000.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(NextScreenshotName(c.path).CStr(), c.written);
        SaveScreenshot(c.path);
        EXPECT_TRUE(fs::is_regular_file(c.written));
    }
    EXPECT_EQ(ReadAll("pics/shot0000.bmp"), "x");
}

TEST_F(CaptureTest, TheFormatFollowsTheFirstKnownExtensionInOrder) {
    Fill(0, 0, 640, 480, kGreen);
    const struct {
        const char* name;
        const char* format;  // as ImageMagick names it; empty: nothing written
    } cases[] = {
        {"a.jpg.png", "JPEG"}, {"b.png.bmp", "BMP"}, {"c.dds", "DDS"}, {"d.JPG", "JPEG"},
        {"e.Png", "PNG"},      {"out.tga", ""},      {"noext", ""},    {"f.bmpx", "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveImageToFile(SCREEN_IMAGE, c.name);
        if (*c.format == '\0') {
            EXPECT_FALSE(fs::exists(c.name));
            continue;
        }
        const Decoded d = DecodeWithMagick(c.name);
        EXPECT_EQ(d.format.substr(0, std::string(c.format).size()), c.format);
        EXPECT_EQ(d.width, 640);
        ASSERT_FALSE(d.argb.empty());
        // JPEG is lossy: near green is enough there.
        const std::uint32_t p = d.argb[1000];
        EXPECT_LE((p >> 16) & 0xFF, 8u);
        EXPECT_GE((p >> 8) & 0xFF, 247u);
    }
}

// Images are saved at their own size, with their alpha, in every format with alpha.
TEST_F(CaptureTest, RenderImagesSaveTheirPictureWithAlpha) {
    const int image = CreateRenderImage(100, 50);
    SetRenderImage(image);
    SetClearColorARGB(0x00000000u);
    ClearScreen();
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    Fill(10, 10, 20, 20, 0x80FF8000u);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderImage(SCREEN_IMAGE);
    for (const char* name : {"r.dds", "r.png", "r.bmp"}) {
        SCOPED_TRACE(name);
        SaveImageToFile(image, name);
        const Decoded d = DecodeWithMagick(name);
        ASSERT_EQ(d.width, 100);
        ASSERT_EQ(d.height, 50);
        EXPECT_EQ(d.argb[15 * 100 + 15], 0x80FF8000u);
        EXPECT_EQ(d.argb[5 * 100 + 5], 0x00000000u);
        EXPECT_EQ(d.argb[49 * 100 + 99], 0x00000000u);
    }
    // Reloaded (without blending, which the reload's draw would apply), the saved file gives the
    // picture back.
    const int copy = CreateRenderImage(100, 50);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    ReloadImage(copy, "r.png");
    EXPECT_EQ(ReadPixel(15, 15, copy), 0x80FF8000u);
    EXPECT_EQ(ReadPixel(5, 5, copy), 0x00000000u);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
}

TEST_F(CaptureTest, FailedSavesLeaveEveryFileAsItWas) {
    std::ofstream("keep.png") << "old";
    fs::create_directories("adir.png");
    SaveImageToFile(SCREEN_IMAGE, "missing/x.png");
    EXPECT_FALSE(fs::exists("missing"));
    SaveImageToFile(SCREEN_IMAGE, "adir.png");
    EXPECT_TRUE(fs::is_directory("adir.png"));
    SaveImageToFile(999, "keep.png");
    SaveImageToFile(0, "keep.png");
    SaveImageToFile(SCREEN_IMAGE, "keep.tga");
    EXPECT_EQ(ReadAll("keep.png"), "old");
    EXPECT_FALSE(fs::exists("keep.tga"));
    EXPECT_EQ(LeftoverTemporaries(), 0);
    // A save that works replaces the file whole.
    SaveImageToFile(SCREEN_IMAGE, "keep.png");
    EXPECT_EQ(DecodeWithMagick("keep.png").width, 640);
    EXPECT_EQ(LeftoverTemporaries(), 0);
}

TEST_F(CaptureTest, ScaledScreenshotsShrinkTheScreen) {
    // Auto-centred hotspots must not shift the picture.
    for (bool centred : {false, true}) {
        SCOPED_TRACE(centred);
        SetAutoCentreHotspots(centred);
        DrawQuadrants();
        SaveScaledScreenshot("small.png", 64, 48);
        const std::string name = centred ? "small0001.png" : "small0000.png";
        const Decoded d = DecodeWithMagick(name);
        ASSERT_EQ(d.width, 64);
        ASSERT_EQ(d.height, 48);
        EXPECT_EQ(d.argb[0 * 64 + 10], kRed);
        EXPECT_EQ(d.argb[0 * 64 + 63], kGreen);
        EXPECT_EQ(d.argb[47 * 64 + 0], kBlue);
        EXPECT_EQ(d.argb[47 * 64 + 63], kWhite);
        // The temporary images are gone again; the screen is the target.
        EXPECT_FALSE(IsRenderTargetActive());
        EXPECT_FALSE(IsValidImage(1));
    }
}

TEST_F(CaptureTest, FrontBufferIsThePresentedFrameInWindowAndFullScreen) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        ShutdownDevice();
        OpenMode(mode);
        DrawQuadrants();
        const auto presented = ReadBackBufferPixels(GetDevice());
        EndFrame();
        OpenScene();
        ClearScreen();
        IDirect3DSurface9* front = CaptureSurface(FRONT_IMAGE);
        ASSERT_NE(front, nullptr);
        D3DSURFACE_DESC desc{};
        front->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 640u);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(ReadSurfacePixels(GetDevice(), front), presented);
        front->Release();
        SaveImageToFile(FRONT_IMAGE, "front.png");
        EXPECT_EQ(DecodeWithMagick("front.png").argb, presented);
    }
}

TEST_F(CaptureTest, ReloadFillsImagesAndTheScreen) {
    WriteFile("blue.png", Png(4, 4, std::vector<std::uint32_t>(16, kBlue)));
    WriteFile("quad.png", Png(2, 2, {kRed, kGreen, kBlue, kWhite}));
    WriteFile("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    // An ordinary image: the file replaces its selected frame; sizes stay.
    const int plain = ImageWithPixels(4, 4, std::vector<std::uint32_t>(16, kRed));
    ReloadImage(plain, "blue.png");
    EXPECT_EQ(ReadPixel(3, 3, plain), kBlue);
    EXPECT_EQ(ImageWidth(plain), 4);
    // A file that can't be read keeps the picture.
    ReloadImage(plain, "broken.png");
    ReloadImage(plain, "nothing_here.png");
    EXPECT_EQ(ReadPixel(3, 3, plain), kBlue);
    // A render image: the file drawn over it at its size.
    const int render = CreateRenderImage(8, 8);
    ReloadImage(render, "quad.png");
    EXPECT_EQ(ReadPixel(0, 0, render), kRed);
    EXPECT_EQ(ReadPixel(7, 0, render), kGreen);
    EXPECT_EQ(ReadPixel(0, 7, render), kBlue);
    EXPECT_EQ(ReadPixel(7, 7, render), kWhite);
    // The screen: stretched over it; the front buffer shows it at once.
    ReloadImage(SCREEN_IMAGE, "quad.png");
    EXPECT_EQ(ScreenAt(0, 0), kRed);
    EXPECT_EQ(ScreenAt(639, 479), kWhite);
    ReloadImage(FRONT_IMAGE, "blue.png");
    EXPECT_EQ(ReadPixel(320, 240, FRONT_IMAGE), kBlue);
    // Handles that name nothing: nothing.
    ReloadImage(999, "blue.png");
    ReloadImage(0, "blue.png");
}

TEST_F(CaptureTest, SaveImageFrameWritesThatFrame) {
    const int image = CreateImage(4, 4, 2);
    std::vector<std::uint32_t> green(16, kGreen);
    WriteImagePixels(image, green.data(), 1);
    SaveImageFrame(image, "frame1.png", 1);
    SaveImageFrame(image, "frame5.png", 5);
    const Decoded d = DecodeWithMagick("frame1.png");
    ASSERT_EQ(d.width, 4);
    EXPECT_EQ(d.argb[5], kGreen);
    EXPECT_FALSE(fs::exists("frame5.png"));
}

}  // namespace
}  // namespace vemtrax
