// Ogg Vorbis sounds: decoded whole at the file's own rate and channels, looping in the buffer,
// and broken streams refused or cut with a line in the log.
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

using OggTest = SoundTest;

// Every file in these tests is written by libsndfile as an Ogg container with Vorbis encoding; the
// two flags are combined into one format value.
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

TEST_F(OggTest, DecodesToTheSamplesItWasMadeFrom) {
    const struct {
        const char* name;
        int rate;
        int channels;
        double seconds;
    } cases[] = {{"mono.ogg", 22050, 1, 1.0}, {"stereo.ogg", 44100, 2, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample vector holds every channel's samples, each 16 bits, which is why the expected
        // buffer size below is its size times 2 bytes.
        const auto samples = Sine(440.0, c.rate, c.seconds, c.channels, 16000.0);
        ASSERT_TRUE(WriteWithSndfile(c.name, kOgg, c.rate, samples, c.channels));
        const int h = LoadSound(c.name);
        IDirectSoundBuffer* buffer = BufferOf(h);
        ASSERT_NE(buffer, nullptr);
        const WAVEFORMATEX f = FormatOf(buffer);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(f.wBitsPerSample, 16);
        // A stereo 44100 Hz file of 10 seconds: 1764000 bytes.
        EXPECT_EQ(BufferBytes(buffer), samples.size() * 2);
        // The decoded samples are the encoded ones within the codec's error.
        void* p = nullptr;
        DWORD n = 0;
        // DSBLOCK_ENTIREBUFFER locks the whole buffer whatever the offset and size say; n receives
        // its length in bytes, and the second pointer pair stays null because one region covers it
        // all.
        ASSERT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        const auto* decoded = static_cast<const std::int16_t*>(p);
        double error = 0.0;
        double signal = 0.0;
        // Sums the squared difference and the squared original over every sample; their ratio is
        // the share of the signal's energy lost to the codec.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            error += std::pow(decoded[i] - samples[i], 2.0);
            signal += std::pow(samples[i], 2.0);
        }
        buffer->Unlock(p, n, nullptr, 0);
        EXPECT_LT(error / signal, 0.01);  // better than 20 dB signal to error
        FreeSound(h);
    }
}

// LoopSound before StartSound makes the buffer itself play looping; set after the start, the
// buffer plays once, runs out, and only UpdateSounds restarts it with looping.
TEST_F(OggTest, LoopingBeforePlayLoopsInTheBufferAndAfterPlayThroughTheFrameUpdate) {
    ASSERT_TRUE(WriteWithSndfile("loop.ogg", kOgg, kRate, Sine(440.0, kRate, 0.1, 1, 16000.0)));
    const int before = LoadSound("loop.ogg");
    const int after = LoadSound("loop.ogg");
    LoopSound(before);
    StartSound(before);
    StartSound(after);
    LoopSound(after);
    DWORD status = 0;
    BufferOf(before)->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // kRate / 5 frames is 0.2 s, twice the 0.1 s tone, so the buffer started without looping has
    // surely ended.
    Pull(kRate / 5);
    EXPECT_TRUE(SoundPlaying(before));
    EXPECT_FALSE(SoundPlaying(after));
    UpdateSounds();
    EXPECT_TRUE(SoundPlaying(after));
    BufferOf(after)->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Volume acts on Ogg sounds too.
    SetSoundVolume(before, 0.0f);
    SetSoundVolume(after, 0.0f);
    EXPECT_EQ(Peak(Channel(Pull(1000), 0)), 0.0);
}

TEST_F(OggTest, BrokenStreamsAreRefusedOrCut) {
    // Noise, so that the stream spans many pages.
    std::vector<std::int16_t> noise(2 * kRate);
    // A fixed seed makes the noise the same on every run; the shift by 20 keeps the top 12 bits,
    // so each value lies in 0..4095 and fits an int16.
    std::uint32_t seed = 1;
    for (auto& v : noise)
        v = static_cast<std::int16_t>((seed = seed * 1664525u + 1013904223u) >> 20);
    ASSERT_TRUE(WriteWithSndfile("whole.ogg", kOgg, kRate, noise));
    const std::string whole = ReadFile("whole.ogg");
    std::string garbled = whole;
    // XORs 64 bytes in the middle of the file, past the headers, so the stream opens but decoding
    // meets corrupt data.
    for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) garbled[i] ^= 0x5A;
    const struct {
        const char* name;
        std::string bytes;
        // Whether the load should yield a buffer; false cases are refused outright.
        bool buffer;
    } cases[] = {
        {"empty.ogg", "", false},
        {"text.ogg", "this is not an Ogg stream at all", false},
        {"headers.ogg", whole.substr(0, 200), false},
        {"midpacket.ogg", whole.substr(0, whole.size() * 2 / 3), true},
        {"garbled.ogg", garbled, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        const int h = LoadSound(c.name);
        // Even a refused file keeps a positive handle; only the buffer tells the cases apart.
        ASSERT_GT(h, 0);
        ASSERT_EQ(BufferOf(h) != nullptr, c.buffer);
        if (c.buffer) {
            // Two seconds of mono 16-bit noise is 2 * kRate samples of 2 bytes, so a cut stream
            // can never decode to more than the whole one.
            EXPECT_LE(BufferBytes(BufferOf(h)), 2u * kRate * 2);
        } else {
            EXPECT_TRUE(LogMentions(c.name));
        }
    }
}

}  // namespace
}  // namespace vemtrax::sound_test
