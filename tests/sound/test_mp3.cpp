// MP3 sounds: the state machine with its error codes, duration and position, seeking, looping
// and files that are not MP3.
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

class Mp3Test : public SoundTest {
  protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(WriteWithSndfile("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate,
                                     Sine(440.0, kRate, 1.0, 1, 16000.0)));
    }
    Mp3Sound* Mp3(int h) { return dynamic_cast<Mp3Sound*>(System().Get(h)); }
};

constexpr HRESULT kOk = 0;

TEST_F(Mp3Test, ControlCallsFollowTheStateTable) {
    const int h = LoadSound("tone.mp3");
    Mp3Sound* s = Mp3(h);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->State(), 1);
    // Each step: the call, its result, the state after it.
    const struct {
        const char* call;
        HRESULT result;
        int state;
    } steps[] = {
        {"stop", kMp3StopNotAllowed, 1},
        {"pause", kOk, 2},
        {"pause", kMp3PauseNotAllowed, 2},
        {"play", kOk, 3},
        {"play", kMp3PlayNotAllowed, 3},
        {"pause", kOk, 2},
        {"stop", kOk, 1},
        {"play", kOk, 3},
        {"stop", kOk, 1},
        {"rewind", kOk, 1},
        {"volume", kOk, 1},
        {"frequency", kOk, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.call);
        const std::string call = step.call;
        HRESULT r = 1;
        if (call == "play") r = s->Play();
        if (call == "pause") r = s->Pause();
        if (call == "stop") r = s->Stop();
        if (call == "rewind") r = s->Rewind();
        if (call == "volume") r = s->SetVolume(0.5f);
        if (call == "frequency") r = s->SetFrequency(1000) | s->SetPan(1.0f);
        EXPECT_EQ(r, step.result);
        EXPECT_EQ(s->State(), step.state);
    }
}

TEST_F(Mp3Test, FilesThatAreNotMp3StayInStateZero) {
    WriteFile("text.mp3", std::string(4000, 'x'));
    WriteFile("empty.mp3", "");
    std::string cut = ReadFile("tone.mp3").substr(0, 300);
    WriteFile("cut.mp3", cut);
    for (const char* name : {"text.mp3", "empty.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        const int h = LoadSound(name);
        Mp3Sound* s = Mp3(h);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->State(), 0);
        EXPECT_EQ(s->Play(), kMp3PlayNotAllowed);
        EXPECT_EQ(s->Pause(), kMp3PauseNotAllowed);
        EXPECT_EQ(s->Rewind(), kMp3RewindNotAllowed);
        EXPECT_EQ(s->Stop(), kMp3StopNotAllowed);
        EXPECT_EQ(s->SetVolume(1.0f), kMp3VolumeNotAllowed);
        EXPECT_FALSE(SoundPlaying(h));
        EXPECT_TRUE(LogMentions(name));
    }
    // A cut file plays what it has and ends.
    const int h = LoadSound("cut.mp3");
    StartSound(h);
    Pull(kRate);
    EXPECT_FALSE(SoundPlaying(h));
}

TEST_F(Mp3Test, PlaysWithDurationAndPosition) {
    const int h = LoadSound("tone.mp3");
    // Freshly loaded: counts as playing though nothing sounds.
    EXPECT_TRUE(SoundPlaying(h));
    EXPECT_EQ(Mp3Position(), 0);
    EXPECT_NEAR(static_cast<double>(Mp3Duration()), 1.0e7, 1.0e5);
    EXPECT_EQ(Peak(Channel(Pull(1000), 0)), 0.0);

    StartSound(h);
    const auto out = Channel(Pull(kRate / 2), 0);
    EXPECT_NEAR(Frequency(out, kRate), 440.0, 2.0);
    EXPECT_NEAR(Peak(out), 16000.0, 800.0);
    EXPECT_TRUE(SoundPlaying(h));
    EXPECT_NEAR(static_cast<double>(Mp3Position()), 0.5e7, 1.0e4);

    // Stop in the middle keeps the position; play continues from it.
    StopSound(h);
    EXPECT_FALSE(IsSoundHandle(h) && Mp3(h)->IsStopped());
    EXPECT_EQ(Peak(Channel(Pull(1000), 0)), 0.0);
    StartSound(h);
    SoundPlaying(h);
    EXPECT_NEAR(static_cast<double>(Mp3Position()), 0.5e7, 1.0e4);
    SetSoundVolume(h, 0.25f);
    EXPECT_NEAR(Peak(Channel(Pull(kRate / 10), 0)), 16000.0 * 0.501, 500.0);

    // Rewind starts from the beginning.
    Mp3(h)->Rewind();
    SoundPlaying(h);
    EXPECT_EQ(Mp3Position(), 0);
    StartSound(h);
    Pull(kRate * 2);
    EXPECT_FALSE(SoundPlaying(h));
    EXPECT_EQ(Mp3Position(), Mp3Duration());
}

// The clock keeps what the last end test stored when its sound is freed, and a new sound table
// (a new SetGraphicMode) starts its own at 0.
TEST_F(Mp3Test, TheClockOutlivesItsSoundButNotItsTable) {
    const int h = LoadSound("tone.mp3");
    StartSound(h);
    Pull(kRate / 2);
    ASSERT_TRUE(SoundPlaying(h));
    const std::int64_t duration = Mp3Duration();
    const std::int64_t position = Mp3Position();
    EXPECT_GT(position, 0);
    FreeSound(h);
    EXPECT_EQ(Mp3Duration(), duration);
    EXPECT_EQ(Mp3Position(), position);
    DeleteSoundManager();
    EXPECT_EQ(Mp3Duration(), 0);
    CreateSoundManager();
    EXPECT_EQ(Mp3Duration(), 0);
    EXPECT_EQ(Mp3Position(), 0);
}

// After a rewind the position counts from the start again, however far the sound had played.
TEST_F(Mp3Test, ThePositionAfterARewindCountsFromTheStart) {
    const int h = LoadSound("tone.mp3");
    StartSound(h);
    Pull(kRate * 6 / 10);
    Mp3(h)->Rewind();
    StartSound(h);
    const auto out = Channel(Pull(kRate / 10), 0);
    SoundPlaying(h);
    EXPECT_NEAR(static_cast<double>(Mp3Position()), 0.1e7, 1.0e4);
    EXPECT_NEAR(Peak(out), 16000.0, 800.0);
    // Played on to the end, it ends at its duration, not past it.
    Pull(kRate);
    EXPECT_FALSE(SoundPlaying(h));
    EXPECT_EQ(Mp3Position(), Mp3Duration());
}

TEST_F(Mp3Test, ALoopingSoundStartsOverAfterItsEnd) {
    const int h = LoadSound("tone.mp3");
    LoopSound(h);
    StartSound(h);
    Pull(kRate * 2);
    UpdateSounds();
    EXPECT_EQ(Mp3(h)->State(), 3);
    EXPECT_TRUE(SoundPlaying(h));
    EXPECT_LT(Mp3Position(), Mp3Duration() / 10);
    EXPECT_GT(Peak(Channel(Pull(kRate / 10), 0)), 10000.0);
    // Paused, it is not restarted.
    PauseSound(h);
    UpdateSounds();
    EXPECT_EQ(Mp3(h)->State(), 2);
}

}  // namespace
}  // namespace vemtrax::sound_test
