// The sound table: handles, the kind chosen by the path, the volume and pan mappings, handles
// that name nothing, the device set-up and a missing device.
#include "engine/shell/lifecycle.h"
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

class SoundTableTest : public SoundTest {
  protected:
    // Each call rewrites the same 0.1 s tone file and loads it again, so every call takes a new
    // handle.
    int LoadTone() {
        WriteFile("tone.wav", PcmWav(Sine(440.0, kRate, 0.1, 1, 10000.0), 1, kRate));
        return LoadSound("tone.wav");
    }
};

TEST_F(SoundTableTest, VolumeAndPanMapToHundredthsOfADecibel) {
    const int h = LoadTone();
    const struct {
        float x;
        LONG volume;
    } volumes[] = {{0.5f, -301},   {1.0f, 0},       {0.99f, -7},   {2.0f, 0},
                   {0.0f, -10000}, {-1.0f, -10000}, {0.25f, -602}, {1.0f / 64, -1806}};
    for (const auto& c : volumes) {
        SetSoundVolume(h, c.x);
        LONG v = 1;
        BufferOf(h)->GetVolume(&v);
        EXPECT_EQ(v, c.volume) << c.x;
    }
    // SoundVolume maps the same way as SetSoundVolume: 0.5 again gives -301.
    SoundVolume(h, 0.5f);
    LONG v = 0;
    BufferOf(h)->GetVolume(&v);
    EXPECT_EQ(v, -301);

    const struct {
        float x;
        LONG pan;
    } pans[] = {{1.0f, -10000}, {-0.5f, 5000}, {0.0f, 0}, {-3.0f, 10000}, {0.25f, -2500}};
    for (const auto& c : pans) {
        SetSoundPan(h, c.x);
        LONG p = 1;
        BufferOf(h)->GetPan(&p);
        EXPECT_EQ(p, c.pan) << c.x;
    }
    SoundPan(h, 1.0f);
    // 11025 is accepted; the refused -5 that follows must leave exactly this rate.
    SoundFrequency(h, 11025);
    SetSoundFrequency(h, -5);  // out of range: refused, the rate stays
    DWORD hz = 0;
    BufferOf(h)->GetFrequency(&hz);
    EXPECT_EQ(hz, 11025u);
}

TEST_F(SoundTableTest, FreedHandlesAreReusedLowestFirst) {
    EXPECT_EQ(LoadTone(), 1);
    EXPECT_EQ(LoadTone(), 2);
    EXPECT_EQ(LoadTone(), 3);
    // Freeing handle 1 leaves a gap that the next load fills before it takes 4, so the table ends
    // with four sounds.
    FreeSound(1);
    EXPECT_FALSE(IsSoundHandle(1));
    EXPECT_EQ(LoadTone(), 1);
    EXPECT_EQ(LoadTone(), 4);
    EXPECT_EQ(System().Sounds().Count(), 4);
}

TEST_F(SoundTableTest, ThePathChoosesTheKind) {
    WriteFile("x.ogg.wav", PcmWav(Sine(440.0, kRate, 0.1, 1, 1000.0), 1, kRate));
    const struct {
        const char* path;
        bool wav;
        bool ogg;
        bool mp3;
    } cases[] = {
        {"x.ogg.wav", true, false, false},  // ".wav" wins wherever it is
        {"a.ogg", false, true, false},     {"a.mp3", false, false, true},
        {"a.OGG", true, false, false},  // case-sensitive: read as WAV, fails, keeps a handle
        {"a.flac", true, false, false},    {"dir.mp3/a.ogg", false, true, false},
    };
    for (const auto& c : cases) {
        const int h = LoadSound(c.path);
        ASSERT_GT(h, 0) << c.path;
        Sound* s = System().Get(h);
        EXPECT_EQ(dynamic_cast<OggSound*>(s) != nullptr, c.ogg) << c.path;
        EXPECT_EQ(dynamic_cast<Mp3Sound*>(s) != nullptr, c.mp3) << c.path;
        EXPECT_EQ(dynamic_cast<WavSound*>(s) != nullptr && !c.ogg, c.wav) << c.path;
    }
    // Handle 1 is x.ogg.wav, which loaded; handle 4 is a.OGG, read as WAV and failed, so it has no
    // buffer.
    EXPECT_NE(BufferOf(1), nullptr);
    EXPECT_EQ(BufferOf(4), nullptr);
    EXPECT_FALSE(SoundPlaying(4));
    EXPECT_EQ(StartSound(4), 4);  // a sound that did not load still answers to its handle
}

TEST_F(SoundTableTest, HandlesThatNameNothingDoNothing) {
    const int h = LoadTone();
    // Zero, negative, one past the last handle and a far one: every call must be a no-op, and
    // StartSound answers 0.
    for (int bad : {0, -1, h + 1, 1000}) {
        EXPECT_EQ(StartSound(bad), 0);
        EXPECT_FALSE(SoundPlaying(bad));
        EXPECT_FALSE(IsSoundHandle(bad));
        ResumeSound(bad);
        LoopSound(bad);
        PauseSound(bad);
        StopSound(bad);
        SetSoundVolume(bad, 0.5f);
        SetSoundPan(bad, 0.5f);
        SetSoundFrequency(bad, 1000);
        FreeSound(bad);
    }
    EXPECT_TRUE(IsSoundHandle(h));
    FreeSound(h);
    EXPECT_EQ(StartSound(h), 0);
    // With the manager gone, loading gives handle 0 and UpdateSounds must still return quietly.
    DeleteSoundManager();
    EXPECT_EQ(LoadSound("tone.wav"), 0);
    EXPECT_FALSE(IsSoundHandle(1));
    UpdateSounds();
}

TEST_F(SoundTableTest, TheDeviceIsSetUpForStereoAtCdRate) {
    IDirectSound* device = System().Device();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(System().Primary(), nullptr);
    EXPECT_EQ(MixerOutputRate(), 44100);
    DWORD speakers = 0;
    device->GetSpeakerConfig(&speakers);
    EXPECT_EQ(speakers, DSSPEAKER_STEREO);
    EXPECT_LE(System().Outputs().size(), kMaxSoundOutputs);
    // After this call the device reports a speaker configuration of 0.
    SetSpeakerMode(9);
    device->GetSpeakerConfig(&speakers);
    EXPECT_EQ(speakers, 0u);
    // UpdateSounds is the only step run on each frame update.
    EXPECT_EQ(LifecycleStepNames(LifecycleEvent::FrameUpdate),
              std::vector<std::string>{"UpdateSounds"});
}

TEST_F(SoundTableTest, WithoutADeviceSoundsGetHandlesAndNoBuffers) {
    DeleteSoundManager();
    // The flag must be set before CreateSoundManager, so the new system is built with no device.
    SetDirectSoundUnavailable(true);
    CreateSoundManager();
    EXPECT_EQ(System().Device(), nullptr);
    const int h = LoadTone();
    EXPECT_EQ(h, 1);
    EXPECT_EQ(BufferOf(h), nullptr);
    EXPECT_EQ(StartSound(h), h);
    EXPECT_FALSE(SoundPlaying(h));
    Sound* s = System().Get(h);
    EXPECT_EQ(s->Play(), E_FAIL);
    EXPECT_EQ(s->SetVolume(1.0f), E_FAIL);
    // Looping plus the frame update must not start a sound that has no buffer.
    LoopSound(h);
    UpdateSounds();
    EXPECT_FALSE(SoundPlaying(h));
}

TEST_F(SoundTableTest, ASecondGraphicModeReleasesEverySound) {
    const int h = LoadTone();
    StartSound(h);
    ASSERT_EQ(SetGraphicMode(320, 240, 32, 2, 0), 1);
    // Manual mixing is set again after the mode change, before Pull reads the new system's output.
    SetMixerManual(true);
    EXPECT_FALSE(IsSoundHandle(h));
    EXPECT_NE(System().Device(), nullptr);
    EXPECT_EQ(Peak(Channel(Pull(100), 0)), 0.0);
}

}  // namespace
}  // namespace vemtrax::sound_test
