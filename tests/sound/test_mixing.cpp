// Mixed samples of WAV sounds: amplitude, volume, pan, frequency, looping, pause and stop.
#include <algorithm>
#include <cmath>

#include "engine/shell/frame_update.h"
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

constexpr double kAmplitude = 30000.0;

class MixingTest : public SoundTest {
  protected:
    // A 440 Hz 16-bit mono sound of `seconds` at the output rate.
    int LoadTone(double seconds = 0.5) {
        WriteFile("tone.wav", PcmWav(Sine(440.0, kRate, seconds, 1, kAmplitude), 1, kRate));
        return LoadSound("tone.wav");
    }
};

TEST_F(MixingTest, VolumeAndPanShapeTheOutput) {
    const struct {
        float volume;
        float pan;
        double left;  // expected peak as a share of the sound's
        double right;
    } cases[] = {
        {1.0f, 0.0f, 1.0, 1.0},
        {0.25f, 0.0f, 0.501, 0.501},  // entry 16, -602: about half the amplitude
        {1.0f, 1.0f, 1.0, 0.0},       // full left silences the right channel
        {1.0f, -1.0f, 0.0, 1.0},
        {1.0f, 0.5f, 1.0, 0.003},  // 5000 to the left: the right channel 50 dB down
        {0.0f, 0.0f, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        const int h = LoadTone();
        SetSoundVolume(h, c.volume);
        SetSoundPan(h, c.pan);
        ASSERT_EQ(StartSound(h), h);
        const auto out = Pull(kRate / 10);
        EXPECT_NEAR(Peak(Channel(out, 0)) / kAmplitude, c.left, 0.01);
        EXPECT_NEAR(Peak(Channel(out, 1)) / kAmplitude, c.right, 0.01);
        if (c.left > 0.0) {
            EXPECT_NEAR(Frequency(Channel(out, 0), kRate), 440.0, 1.0);
        }
        FreeSound(h);
    }
}

// The master volume scales the mixed output linearly, before the clip, for every sound.
TEST_F(MixingTest, MasterVolumeScalesTheWholeMix) {
    const int h = LoadTone();
    const struct {
        float master;
        double share;
    } cases[] = {{1.0f, 1.0}, {0.5f, 0.5}, {0.0f, 0.0}, {2.0f, 1.0}, {-1.0f, 0.0}};
    for (const auto& c : cases) {
        SetMasterVolume(c.master);
        EXPECT_FLOAT_EQ(GetMasterVolume(), std::clamp(c.master, 0.0f, 1.0f));
        ASSERT_EQ(StartSound(h), h);
        EXPECT_NEAR(Peak(Channel(Pull(kRate / 10), 0)) / kAmplitude, c.share, 0.01) << c.master;
        StopSound(h);
    }
    SetMasterVolume(0.5f);
    SetMasterVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(GetMasterVolume(), 0.5f) << "not a number: ignored";
    SetMasterVolume(1.0f);
    FreeSound(h);
}

TEST_F(MixingTest, DoublingTheFrequencyDoublesThePitchAndHalvesTheLength) {
    const int h = LoadTone(0.5);
    SetSoundFrequency(h, 2 * kRate);
    StartSound(h);
    const auto out = Channel(Pull(kRate), 0);
    EXPECT_NEAR(Frequency(out, kRate), 880.0, 2.0);
    EXPECT_NEAR(SoundingFrames(out), kRate / 4, 4);
    EXPECT_FALSE(SoundPlaying(h));
}

TEST_F(MixingTest, AOnceSoundEndsAndALoopingOneRestartsThroughTheFrameUpdate) {
    const int once = LoadTone(0.1);
    const int looping = LoadTone(0.1);
    LoopSound(looping);
    StartSound(once);
    StartSound(looping);
    Pull(kRate / 5);
    EXPECT_FALSE(SoundPlaying(once));
    EXPECT_FALSE(SoundPlaying(looping));
    UpdateFrame();
    EXPECT_FALSE(SoundPlaying(once));
    EXPECT_TRUE(SoundPlaying(looping));
    // Only the looping sound sounds again, from its start.
    const auto out = Channel(Pull(kRate / 20), 0);
    EXPECT_NEAR(Peak(out) / kAmplitude, 1.0, 0.01);
    EXPECT_EQ(out[0], 0.0);
}

TEST_F(MixingTest, PauseKeepsThePositionAndStopRewinds) {
    const int h = LoadTone(0.5);
    StartSound(h);
    Pull(1000);
    PauseSound(h);
    EXPECT_FALSE(SoundPlaying(h));
    EXPECT_EQ(Peak(Channel(Pull(500), 0)), 0.0);
    DWORD play = 0;
    BufferOf(h)->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u * 2);
    ResumeSound(h);
    // Resumes where it paused: the next sample is the tone's sample 1000.
    const auto resumed = Channel(Pull(1), 0);
    const auto tone = Sine(440.0, kRate, 0.5, 1, kAmplitude);
    EXPECT_NEAR(resumed[0], tone[1000], 1.0);
    StopSound(h);
    BufferOf(h)->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    // A paused looping sound is not restarted by the frame update.
    LoopSound(h);
    StartSound(h);
    PauseSound(h);
    UpdateSounds();
    EXPECT_FALSE(SoundPlaying(h));
}

TEST_F(MixingTest, StereoEightBitAndOtherRatesAreResampled) {
    // 8-bit stereo at 11025 Hz: a 441 Hz tone on the left, silence on the right.
    std::string data;
    const int rate = 11025;
    for (int i = 0; i < rate / 2; ++i) {
        const double v = 100.0 * std::sin(2.0 * M_PI * 441.0 * i / rate);
        data += static_cast<char>(static_cast<std::uint8_t>(128 + std::lround(v)));
        data += static_cast<char>(128);
    }
    WriteFile("eight.wav",
              Riff("WAVE", Chunk("fmt ", PcmFormat(2, rate, 8)) + Chunk("data", data)));
    const int h = LoadSound("eight.wav");
    StartSound(h);
    const auto out = Pull(kRate / 4);
    EXPECT_NEAR(Frequency(Channel(out, 0), kRate), 441.0, 2.0);
    EXPECT_NEAR(Peak(Channel(out, 0)), 100.0 / 128.0 * 32767.0, 400.0);
    EXPECT_EQ(Peak(Channel(out, 1)), 0.0);
}

TEST_F(MixingTest, SoundsAddUpAndClipOnlyAtTheOutput) {
    const int a = LoadTone();
    const int b = LoadTone();
    StartSound(a);
    StartSound(b);
    const auto out = Channel(Pull(kRate / 10), 0);
    EXPECT_GE(Peak(out), 32767.0);
    EXPECT_LE(Peak(out), 32768.0);
}

}  // namespace
}  // namespace vemtrax::sound_test
