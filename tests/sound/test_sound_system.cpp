// Sound systems as objects: each owns its device, table and MP3 clock, and nothing of one is left
// in the next.
#include "engine/shell/window.h"
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

using SoundSystemTest = SoundTest;

TEST_F(SoundSystemTest, TwoSystemsOneAfterTheOtherShareNothing) {
    WriteFile("tone.wav", PcmWav(Sine(440.0, kRate, 0.5, 1, 10000.0), 1, kRate));
    ASSERT_TRUE(WriteWithSndfile("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate,
                                 Sine(440.0, kRate, 1.0, 1, 16000.0)));
    {
        SoundSystem first(GetMainWindow());
        ASSERT_NE(first.Device(), nullptr);
        EXPECT_EQ(first.Load("tone.wav"), 1);
        EXPECT_EQ(first.Load("tone.mp3"), 2);
        first.Get(1)->Play();
        first.Get(2)->Play();
        EXPECT_GT(Peak(Channel(Pull(kRate / 4), 0)), 20000.0);
        EXPECT_TRUE(first.Get(2)->IsPlaying());
        EXPECT_GT(first.Clock().position, 0);
        // The engine's functions act on the fixture's system, which saw none of it.
        EXPECT_FALSE(IsSoundHandle(1));
        EXPECT_EQ(Mp3Position(), 0);
    }
    // The first system's sounds went with it, playing or not.
    EXPECT_EQ(Peak(Channel(Pull(1000), 0)), 0.0);

    SoundSystem second(GetMainWindow());
    ASSERT_NE(second.Device(), nullptr);
    EXPECT_EQ(second.Sounds().Count(), 0);
    EXPECT_FALSE(second.IsHandle(1));
    EXPECT_EQ(second.Clock().duration, 0);
    EXPECT_EQ(second.Clock().position, 0);
    EXPECT_EQ(second.Load("tone.wav"), 1);
    second.Get(1)->Play();
    EXPECT_NEAR(Peak(Channel(Pull(kRate / 10), 0)), 10000.0, 100.0);
}

}  // namespace
}  // namespace vemtrax::sound_test
