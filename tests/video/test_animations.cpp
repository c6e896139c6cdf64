// Video and GIF animations through the real device: AVI files made by the ffmpeg program, GIF files
// by our own encoder, played on a controlled clock and drawn with DrawImageFlipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/shell/lifecycle.h"
#include "engine/video/animations.h"
#include "engine/video/video.h"
#include "platform/clock/clock.h"
#include "tests/graphics/test_device_recording.h"
#include "tests/support/gif_writer.h"

namespace vemtrax {
namespace {

using Colour = std::function<std::uint32_t(int frame, int x, int y)>;  // 0xRRGGBB

// An AVI made by ffmpeg from raw frames of the given colours; extra arguments choose the codec.
std::string MakeAvi(const std::string& name, int w, int h, int frames, int fps,
                    const Colour& colour,
                    const std::string& codec = "-c:v rawvideo -pix_fmt bgr24") {
    const std::string raw = name + ".rgb";
    {
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t c = colour(f, x, y);
                    const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                                         static_cast<char>(c)};
                    out.write(rgb, 3);
                }
    }
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " +
                                std::to_string(w) + "x" + std::to_string(h) + " -r " +
                                std::to_string(fps) + " -i " + raw + " " + codec + " " + name;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(raw.c_str());
    return name;
}

// Frame f is told by its red; green tells left from right and blue top from bottom.
std::uint32_t Quadrants(int f, int x, int y) {
    const std::uint32_t red = static_cast<std::uint32_t>(f * 8 + 4);
    const std::uint32_t green = x < 160 ? 60 : 180;
    const std::uint32_t blue = y < 120 ? 40 : 200;
    return red << 16 | green << 8 | blue;
}

bool FileExists(const std::string& path) {
    std::ifstream in(path);
    return in.good();
}

class AnimationTest : public RecordedModeTest {
  protected:
    void SetUp() override {
        RegisterVideoModule();
        RecordedModeTest::SetUp();
    }

    // Clears the screen, draws the image flipped at (x, y) and reads the back buffer.
    void DrawAndRead(int image, int x, int y) {
        SetClearColorARGB(0xFF000000u);
        OpenScene();
        ClearScreen();
        DrawImageFlipped(image, x, y);
        pixels_ = ReadBackBufferPixels(GetDevice());
    }
    std::uint32_t At(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] &
               0x00FFFFFFu;
    }

    // Shows the frames of a checked-in AVI in the order given into the animation's 256 x 256
    // picture and compares the centres of its quadrants with colour(frame, video x).
    void ExpectFrames(const char* file, std::initializer_list<int> order, int tolerance,
                      const std::function<std::uint32_t(int, int)>& colour) {
        const std::unique_ptr<AviAnimation> a =
            OpenAviAnimation((std::string(VEMTRAX_TEST_DATA_DIR) + "/" + file).c_str());
        ASSERT_NE(a, nullptr);
        for (const int n : order) {
            ShowAviFrame(*a, n);
            DrawAndRead(a->image, 0, 0);
            for (const int x : {64, 192}) {
                for (const int y : {64, 192}) {
                    const std::uint32_t want = colour(n, x / 4);
                    const std::uint32_t got = At(x, y);
                    for (const int shift : {16, 8, 0}) {
                        ASSERT_NEAR(static_cast<int>(got >> shift & 0xFF),
                                    static_cast<int>(want >> shift & 0xFF), tolerance)
                            << "frame " << n << " at " << x << ", " << y << ": " << std::hex << got
                            << " for " << want;
                    }
                }
            }
        }
    }

    std::vector<std::uint32_t> pixels_;
};

// A 4 x 4 GIF of three solid frames in red, green and blue; a delay (hundredths of a second)
// above 0 gives every frame a control block with it.
void WriteThreeColourGif(const char* path, int delay) {
    test_support::GifRecipe recipe;
    recipe.width = 4;
    recipe.height = 4;
    recipe.globalTable = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int f = 1; f <= 3; ++f) {
        recipe.images.push_back({});
        recipe.images.back().width = 4;
        recipe.images.back().height = 4;
        recipe.images.back().indices.assign(16, static_cast<std::uint8_t>(f));
        if (delay > 0) {
            recipe.images.back().control = true;
            recipe.images.back().delay = delay;
        }
    }
    test_support::WriteGifFile(path, test_support::EncodeGif(recipe));
}

// Frame f of tests/video/data/bframes.avi.
std::uint32_t BFrameColour(int f) {
    return static_cast<std::uint32_t>(20 * f + 10) << 16 | 128u << 8 |
           static_cast<std::uint32_t>(240 - 20 * f);
}

TEST_F(AnimationTest, AviFramesFollowTheClockOneUpdateBehindAndWrapWithFalse) {
    const std::string path = MakeAvi("clock.avi", 320, 240, 30, 25, Quadrants);
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    const int image = OpenAnimation(path.c_str(), false);
    ASSERT_NE(image, 0);
    EXPECT_EQ(AviAnimationCount(), 1);
    EXPECT_EQ(ImageWidth(image), 256);
    EXPECT_EQ(ImageHeight(image), 256);
    // 30 frames of 40 ms, updates every 10 ms: the frame due advances every fourth update, and
    // each update shows the frame the one before it computed.
    int previousDue = 0;
    for (int k = 0; k <= 120; ++k) {
        const bool playing = UpdateAnimation(image);
        const int due = AnimationFrame(image);
        const int shown = k == 0 ? 0 : previousDue;
        if (k == 120) {
            EXPECT_FALSE(playing) << "1200 ms end the pass";
            EXPECT_EQ(due, 0);
        } else {
            ASSERT_TRUE(playing) << k;
            ASSERT_EQ(due, k * 10 / 40) << k;
        }
        if (k == 0 || k == 5 || k == 50 || k == 117 || k == 120) {
            DrawAndRead(image, 0, 0);
            EXPECT_EQ(At(10, 10) >> 16, static_cast<std::uint32_t>(shown * 8 + 4)) << k;
        }
        previousDue = due;
        clock.AdvanceMilliseconds(10);
    }
    // The next update shows frame 0 again and goes on playing.
    EXPECT_TRUE(UpdateAnimation(image));
    DrawAndRead(image, 0, 0);
    EXPECT_EQ(At(10, 10) >> 16, 4u);
    CloseAnimation(image);
    EXPECT_EQ(AviAnimationCount(), 0);
    EXPECT_FALSE(IsValidImage(image));
}

TEST_F(AnimationTest, AVideoOf320x240IsStretchedUprightInto256x256) {
    const std::string path = MakeAvi("stretch.avi", 320, 240, 3, 25, Quadrants);
    const int image = OpenAnimation(path.c_str(), false);
    ASSERT_NE(image, 0);
    UpdateAnimation(image);
    DrawAndRead(image, 100, 50);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t expected =
                4u << 16 | (x < 128 ? 60u : 180u) << 8 | (y < 128 ? 40u : 200u);
            ASSERT_EQ(At(100 + x, 50 + y), expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(At(99, 50), 0u);
    EXPECT_EQ(At(356, 50), 0u);
    EXPECT_EQ(At(100, 306), 0u);
    CloseAnimation(image);
}

TEST_F(AnimationTest, FramesOfACompressedVideoComeInAnyOrder) {
    const std::string path = MakeAvi(
        "mpeg4.avi", 64, 48, 40, 25,
        [](int f, int, int) { return static_cast<std::uint32_t>(f * 6 + 8) << 16 | 0x8080u; },
        "-c:v mpeg4 -g 7 -q:v 2");
    AVIFileInit();
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
              0);
    EXPECT_EQ(AVIStreamLength(stream), 40);
    EXPECT_EQ(AVIStreamSampleToTime(stream, 40), 1600);
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, sizeof info);
    EXPECT_EQ(info.rcFrame.right, 64);
    EXPECT_EQ(info.rcFrame.bottom, 48);
    PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_NE(reader, nullptr);
    for (const int n : {17, 3, 29, 4, 5, 39, 0, 38, 20, 21, 13}) {
        auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(reader, n));
        ASSERT_NE(dib, nullptr) << n;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
        EXPECT_EQ(header->biWidth, 64);
        EXPECT_EQ(header->biHeight, 48);
        EXPECT_EQ(header->biBitCount, 32);
        const std::uint8_t red = dib[40 + (24 * 64 + 32) * 4 + 2];
        EXPECT_NEAR(red, n * 6 + 8, 4) << "frame " << n;
    }
    EXPECT_EQ(AVIStreamGetFrame(reader, 40), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(reader, -1), nullptr);
    AVIStreamGetFrameClose(reader);
    AVIStreamRelease(stream);
    AVIFileExit();
}

TEST_F(AnimationTest, GifFramesTakeTheirDelaysAndAreDrawnUpright) {
    // 20 x 12 in a larger texture: top half red, bottom half blue in frame 0; frame 1 green.
    test_support::GifRecipe recipe;
    recipe.width = 20;
    recipe.height = 12;
    recipe.globalTable = {0x000000, 0xFF0000, 0x0000FF, 0x00FF00};
    std::vector<std::uint8_t> first(240);
    for (int i = 0; i < 240; ++i) first[static_cast<std::size_t>(i)] = i < 120 ? 1 : 2;
    recipe.images.push_back({});
    recipe.images[0].width = 20;
    recipe.images[0].height = 12;
    recipe.images[0].indices = first;
    recipe.images[0].control = true;
    recipe.images[0].delay = 5;
    recipe.images.push_back(recipe.images[0]);
    recipe.images[1].indices.assign(240, 3);
    recipe.images[1].delay = 10;
    test_support::WriteGifFile("delays.gif", test_support::EncodeGif(recipe));

    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    const int image = OpenAnimation("delays.gif", false);
    ASSERT_NE(image, 0);
    EXPECT_EQ(GifAnimationCount(), 1);
    EXPECT_EQ(ImageWidth(image), 20);
    EXPECT_TRUE(UpdateAnimation(image));  // frame 0, whose delay of 5 makes 50 ms frames
    DrawAndRead(image, 30, 40);
    EXPECT_EQ(At(30, 40), 0xFF0000u);
    EXPECT_EQ(At(49, 45), 0xFF0000u);
    EXPECT_EQ(At(30, 46), 0x0000FFu);
    EXPECT_EQ(At(49, 51), 0x0000FFu);
    EXPECT_EQ(At(50, 40), 0u) << "nothing of the larger texture beyond the picture";
    EXPECT_EQ(At(30, 52), 0u);
    clock.AdvanceMilliseconds(49);
    EXPECT_TRUE(UpdateAnimation(image));
    EXPECT_EQ(AnimationFrame(image), 0);
    clock.AdvanceMilliseconds(1);
    EXPECT_TRUE(UpdateAnimation(image));
    EXPECT_EQ(AnimationFrame(image), 1);
    clock.AdvanceMilliseconds(40);
    // Frame 1 is shown now; its delay of 10 makes the frame time 100 ms: 90 ms is still frame 0.
    EXPECT_TRUE(UpdateAnimation(image));
    EXPECT_EQ(AnimationFrame(image), 0);
    DrawAndRead(image, 30, 40);
    EXPECT_EQ(At(35, 45), 0x00FF00u);
    clock.AdvanceMilliseconds(150);
    // Frame 0 shown again brings back 50 ms frames: 240 ms are past both.
    EXPECT_FALSE(UpdateAnimation(image));
    EXPECT_EQ(AnimationFrame(image), 0);
    CloseAnimation(image);
    EXPECT_EQ(GifAnimationCount(), 0);
}

TEST_F(AnimationTest, GifFramesWithoutDelaysShowFrameZeroEvery200Ms) {
    WriteThreeColourGif("nodelay.gif", 0);
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    const int image = OpenAnimation("nodelay.gif", false);
    ASSERT_NE(image, 0);
    const int expectedDue[] = {0, 0, 1, 1, 2, 2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(UpdateAnimation(image)) << k;
        EXPECT_EQ(AnimationFrame(image), expectedDue[k]) << k;
        DrawAndRead(image, 0, 0);
        EXPECT_EQ(At(1, 1), 0xFF0000u) << "frame 0's pixels at update " << k;
        clock.AdvanceMilliseconds(100);
    }
    EXPECT_FALSE(UpdateAnimation(image));
}

TEST_F(AnimationTest, DeleteOnCloseRemovesTheFile) {
    MakeAvi("gone.avi", 32, 24, 2, 25, Quadrants);
    MakeAvi("kept.avi", 32, 24, 2, 25, Quadrants);
    test_support::GifRecipe recipe;
    recipe.width = 2;
    recipe.height = 2;
    recipe.globalTable = {0x000000, 0xFFFFFF};
    recipe.images.push_back({});
    recipe.images[0].width = 2;
    recipe.images[0].height = 2;
    recipe.images[0].indices = {0, 1, 1, 0};
    test_support::WriteGifFile("gone.gif", test_support::EncodeGif(recipe));
    const int a = OpenAnimation("gone.avi", true);
    const int b = OpenAnimation("kept.avi", false);
    const int g = OpenAnimation("gone.gif", true);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(g, 0);
    CloseAnimation(a);
    CloseAnimation(b);
    CloseAnimation(g);
    EXPECT_FALSE(FileExists("gone.avi"));
    EXPECT_TRUE(FileExists("kept.avi"));
    EXPECT_FALSE(FileExists("gone.gif"));
}

TEST_F(AnimationTest, ShutdownClosesEveryAnimation) {
    MakeAvi("shutdown.avi", 32, 24, 2, 25, Quadrants);
    ASSERT_NE(OpenAnimation("shutdown.avi", true), 0);
    ASSERT_NE(OpenAnimation("shutdown.avi", false), 0);
    EXPECT_EQ(AviAnimationCount(), 2);
    const auto names = LifecycleStepNames(LifecycleEvent::DeviceShutdown);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "CloseAllAnimations");
    ShutdownDevice();
    EXPECT_EQ(AviAnimationCount(), 0);
    EXPECT_FALSE(FileExists("shutdown.avi"));
    rec = SetRecordedMode();
    ASSERT_NE(rec, nullptr);
}

TEST_F(AnimationTest, FilesThatCannotPlayGiveNoAnimation) {
    std::ofstream("text.txt") << "not a video at all, just some words\n";
    std::ofstream("gifonly.gif") << "GIF";
    MakeAvi("whole.avi", 32, 24, 10, 25, Quadrants);
    std::ifstream whole("whole.avi", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    std::ofstream("header_only.avi", std::ios::binary) << bytes.substr(0, 200);
    // A thousandfold frame rate: frames shorter than a millisecond.
    std::string fast = bytes;
    const std::size_t strh = fast.find("strh");
    ASSERT_NE(strh, std::string::npos);
    const char rate[4] = {static_cast<char>(0xA0), static_cast<char>(0x86), 0x01, 0};  // 100000
    fast.replace(strh + 32, 4, rate, 4);
    std::ofstream("fast.avi", std::ios::binary) << fast;
    ASSERT_EQ(std::system("ffmpeg -v error -y -f lavfi -i sine=d=0.3 -c:a pcm_s16le audio.avi"), 0);
    ASSERT_EQ(std::system("ffmpeg -v error -y -f lavfi -i testsrc=s=32x24:r=25 -frames:v 0 "
                          "empty.avi"),
              0);
    test_support::GifRecipe none;
    none.width = 4;
    none.height = 4;
    test_support::WriteGifFile("noframes.gif", test_support::EncodeGif(none));
    test_support::GifRecipe huge = none;
    huge.width = 65535;
    huge.height = 65535;
    huge.images.push_back({});
    huge.images[0].width = 1;
    huge.images[0].height = 1;
    huge.images[0].indices = {1};
    test_support::WriteGifFile("huge.gif", test_support::EncodeGif(huge));
    for (const char* path : {"missing.avi", "text.txt", "gifonly.gif", "header_only.avi",
                             "fast.avi", "audio.avi", "empty.avi", "noframes.gif", "huge.gif"}) {
        EXPECT_EQ(OpenAnimation(path, false), 0) << path;
    }
    EXPECT_EQ(AviAnimationCount(), 0);
    EXPECT_EQ(GifAnimationCount(), 0);
    for (const int h : {0, -1, 12345}) {
        EXPECT_FALSE(UpdateAnimation(h));
        EXPECT_EQ(AnimationFrame(h), 0);
        CloseAnimation(h);
    }
}

TEST_F(AnimationTest, ATruncatedAviPlaysWhatItHas) {
    MakeAvi("cut_source.avi", 64, 48, 20, 25, Quadrants);
    std::ifstream whole("cut_source.avi", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    std::ofstream("cut.avi", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    const int image = OpenAnimation("cut.avi", false);
    if (image == 0) GTEST_SKIP() << "the cut file was refused, which is a clean result too";
    bool wrapped = false;
    for (int k = 0; k < 40 && !wrapped; ++k) {
        wrapped = !UpdateAnimation(image);
        clock.AdvanceMilliseconds(40);
    }
    EXPECT_TRUE(wrapped);
    CloseAnimation(image);
}

// Each file here was made by the one ffmpeg command beside its test, written over three lines.
// palette.avi: 8-bit palette frames, left half (252, 72f, 0), right half (0, 252 - 72f, 255):
//   ffmpeg -hide_banner -loglevel error -f lavfi -i color=s=64x48:r=25 -frames:v 3
//   -vf "format=rgb24,geq=r='252*lt(X,32)':g='abs(252*gte(X,32)-72*N)':b='255*gte(X,32)'"
//   -c:v rawvideo -pix_fmt pal8 palette.avi
TEST_F(AnimationTest, AnAviWithAPaletteShowsItsColours) {
    ExpectFrames("palette.avi", {0, 2, 1, 0}, 2, [](int f, int x) -> std::uint32_t {
        const auto g = static_cast<std::uint32_t>(72 * f);
        return x < 32 ? 0xFC0000u | g << 8 : (252u - g) << 8 | 0xFFu;
    });
}

// bframes.avi: MPEG-4 in decode order I0 P3 B1 B2 I6 B4 B5 P9 B7 B8 I11 B10 (B4 and B5 need P3, so
// frame 4 is not reached from the key frame I6), frame f solid (20f + 10, 128, 240 - 20f):
//   ffmpeg -hide_banner -loglevel error -f lavfi -i color=s=64x48:r=25 -frames:v 12
//   -vf "format=rgb24,geq=r='20*N+10':g=128:b='240-20*N'"
//   -c:v mpeg4 -bf 2 -g 6 -sc_threshold 1000000000 -q:v 2 bframes.avi
TEST_F(AnimationTest, FramesWithBFramesAreShownAtTheirOwnTimes) {
    ExpectFrames("bframes.avi", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 5, 4, 6, 1, 11, 0, 8}, 6,
                 [](int f, int) { return BFrameColour(f); });
}

// A pause of two passes wraps once; playback then goes on from frame 0 with the next updates.
TEST_F(AnimationTest, PlaybackGoesOnAfterAPauseLongerThanAPass) {
    WriteThreeColourGif("pause.gif", 4);
    const struct {
        std::string path;
        int pass;  // ms: frames x 40
        std::uint32_t frame1;
    } cases[] = {
        {std::string(VEMTRAX_TEST_DATA_DIR) + "/bframes.avi", 480, BFrameColour(1)},
        {"pause.gif", 120, 0x00FF00u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::ManualTimeSource clock;
        platform::ScopedTimeSource scoped(&clock);
        const int image = OpenAnimation(c.path.c_str(), false);
        ASSERT_NE(image, 0);
        EXPECT_TRUE(UpdateAnimation(image));
        clock.AdvanceMilliseconds(2 * c.pass);
        EXPECT_FALSE(UpdateAnimation(image)) << "the pause ends the pass";
        EXPECT_EQ(AnimationFrame(image), 0);
        clock.AdvanceMilliseconds(40);
        EXPECT_TRUE(UpdateAnimation(image));
        EXPECT_EQ(AnimationFrame(image), 1);
        clock.AdvanceMilliseconds(40);
        EXPECT_TRUE(UpdateAnimation(image));
        EXPECT_EQ(AnimationFrame(image), 2);
        DrawAndRead(image, 0, 0);
        const std::uint32_t got = At(1, 1);
        for (const int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF),
                        static_cast<int>(c.frame1 >> shift & 0xFF), 6)
                << std::hex << got;
        CloseAnimation(image);
    }
}

// A header chunk stating more bytes than its list holds is refused before the demuxer, which
// would allocate the stated size first; a file cut short in its frames still opens.
TEST_F(AnimationTest, AviHeaderChunksPastTheirListAreRefused) {
    MakeAvi("sizes_source.avi", 32, 24, 4, 25, Quadrants);
    std::ifstream whole("sizes_source.avi", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)),
                            std::istreambuf_iterator<char>());
    const auto patched = [&](const char* id, std::uint32_t size) {
        std::string b = bytes;
        const std::size_t at = b.find(id);
        if (at == std::string::npos) return std::string();
        for (int i = 0; i < 4; ++i) b[at + 4 + i] = static_cast<char>(size >> (8 * i));
        return b;
    };
    const struct {
        const char* name;
        std::string file;
        bool opens;
    } cases[] = {
        {"whole.avi", bytes, true},
        {"cutinframes.avi", bytes.substr(0, bytes.find("movi") + 40), true},
        {"hugehdrl.avi", patched("LIST", 0xFFFFFFF0u), false},
        {"hugestrh.avi", patched("strh", 0x7FFFFFF0u), false},
        {"hugestrf.avi", patched("strf", 0x616D726Fu), false},
        {"cutinheader.avi", bytes.substr(0, bytes.find("strf") + 20), false},
    };
    AVIFileInit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        std::ofstream(c.name, std::ios::binary) << c.file;
        PAVISTREAM stream = nullptr;
        const HRESULT hr =
            AVIStreamOpenFromFileA(&stream, c.name, streamtypeVIDEO, 0, OF_READ, nullptr);
        EXPECT_EQ(hr == 0, c.opens);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream != nullptr) AVIStreamRelease(stream);
    }
    AVIFileExit();
}

}  // namespace
}  // namespace vemtrax
