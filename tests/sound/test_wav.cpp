// WAV loading: PCM in its own format, compressed formats converted to 16-bit mono at 22050 Hz,
// and damaged files refused with a line in the log.
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

using WavTest = SoundTest;

// The PCM path is a byte-for-byte copy: a quarter second of 44100 Hz stereo is kept as stereo at
// 44100 Hz and is not converted to the 22050 Hz mono target.
TEST_F(WavTest, PcmKeepsItsFormatAndExactDataSize) {
    const auto samples = Sine(440.0, 44100, 0.25, 2, 8000.0);
    WriteFile("stereo.wav", PcmWav(samples, 2, 44100));
    const int h = LoadSound("stereo.wav");
    IDirectSoundBuffer* buffer = BufferOf(h);
    ASSERT_NE(buffer, nullptr);
    // Each 16-bit sample value takes two bytes, so the buffer must be exactly twice the value
    // count, with no padding and no conversion.
    EXPECT_EQ(BufferBytes(buffer), samples.size() * 2);
    const WAVEFORMATEX f = FormatOf(buffer);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.wBitsPerSample, 16);
}

TEST_F(WavTest, CompressedFormatsBecomeSixteenBitMonoAt22050) {
    const struct {
        const char* name;
        int subtype;
        int rate;
        int channels;
    } cases[] = {
        {"ima.wav", SF_FORMAT_IMA_ADPCM, 8000, 1}, {"ms.wav", SF_FORMAT_MS_ADPCM, 22050, 2},
        {"gsm.wav", SF_FORMAT_GSM610, 8000, 1},    {"ulaw.wav", SF_FORMAT_ULAW, 11025, 1},
        {"alaw.wav", SF_FORMAT_ALAW, 44100, 2},    {"float.wav", SF_FORMAT_FLOAT, 48000, 1},
    };
    // The source rates run from 8000 to 48000 Hz and include stereo, so every case needs both
    // resampling and, for the stereo ones, a downmix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = 0.5;
        ASSERT_TRUE(WriteWithSndfile(c.name, SF_FORMAT_WAV | c.subtype, c.rate,
                                     Sine(440.0, c.rate, seconds, c.channels, 12000.0),
                                     c.channels));
        const int h = LoadSound(c.name);
        IDirectSoundBuffer* buffer = BufferOf(h);
        ASSERT_NE(buffer, nullptr);
        const WAVEFORMATEX f = FormatOf(buffer);
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, 1);
        EXPECT_EQ(f.nSamplesPerSec, 22050u);
        EXPECT_EQ(f.wBitsPerSample, 16);
        // Block codecs pad their last block.
        EXPECT_GE(BufferBytes(buffer), seconds * 22050 * 2 * 0.98);
        EXPECT_LE(BufferBytes(buffer), seconds * 22050 * 2 * 1.15);
        StartSound(h);
        // Pulling kRate / 5 frames gives a fifth of a second of mixed output; one channel is
        // enough to check that pitch and loudness survived decoding.
        const auto out = Channel(Pull(kRate / 5), 0);
        EXPECT_NEAR(Frequency(out, kRate), 440.0, 3.0);
        EXPECT_NEAR(Peak(out), 12000.0, 1500.0);
        FreeSound(h);
    }
}

// Damaged and hostile files: the sound exists without a buffer, and the log names the file.
TEST_F(WavTest, DamagedFilesGiveSoundsWithoutBuffers) {
    const std::string fmt = Chunk("fmt ", PcmFormat(1, 22050, 16));
    const std::string data = Chunk("data", Bytes(Sine(440.0, 22050, 0.05, 1, 1000.0)));
    // PcmFormat follows the WAVEFORMAT layout: tag at bytes 0–1, channels at 2–3, rate at 4–7,
    // average bytes per second at 8–11, block align at 12–13 and bits at 14–15. This line zeroes
    // the low byte of the channel count of 1.
    std::string zeroChannels = PcmFormat(1, 22050, 16);
    zeroChannels[2] = 0;
    std::string zeroRate = PcmFormat(1, 22050, 16);
    zeroRate.replace(4, 4, std::string(4, '\0'));
    std::string oddAlign = PcmFormat(1, 22050, 16);
    // A block align of 7 cannot hold whole 2-byte mono samples.
    oddAlign[12] = 7;
    std::string hugeAlign = PcmFormat(1, 22050, 16);
    hugeAlign[12] = '\xFF';
    hugeAlign[13] = '\xFF';
    std::string adpcmHugeAlign = hugeAlign;
    // This keeps the 0xFFFF alignment but gives the record another format tag.
    adpcmHugeAlign[0] = 0x11;
    std::string lyingData = "data";
    // The data header claims almost 2 GB, but only two bytes follow it.
    PutU32(lyingData, 0x7FFFFFF0u);
    lyingData += "\x01\x02";
    std::string lyingRiff = "RIFF";
    // The RIFF size claims nearly 4 GB, and the body has a fmt chunk but no data chunk.
    PutU32(lyingRiff, 0xFFFFFFF0u);
    lyingRiff += "WAVE" + fmt;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.wav", ""},
        {"short.wav", "RIFF"},
        {"notwave.wav", Riff("AVI ", fmt + data)},
        {"nodata.wav", Riff("WAVE", fmt)},
        {"nofmt.wav", Riff("WAVE", data)},
        {"shortfmt.wav", Riff("WAVE", Chunk("fmt ", PcmFormat(1, 22050, 16).substr(0, 10)) + data)},
        {"zerochannels.wav", Riff("WAVE", Chunk("fmt ", zeroChannels) + data)},
        {"zerorate.wav", Riff("WAVE", Chunk("fmt ", zeroRate) + data)},
        {"oddalign.wav", Riff("WAVE", Chunk("fmt ", oddAlign) + data)},
        {"hugealign.wav", Riff("WAVE", Chunk("fmt ", hugeAlign) + data)},
        {"adpcmalign.wav", Riff("WAVE", Chunk("fmt ", adpcmHugeAlign) + data)},
        {"emptydata.wav", Riff("WAVE", fmt + Chunk("data", ""))},
        {"lyingdata.wav", Riff("WAVE", fmt + lyingData)},
        {"lyingriff.wav", lyingRiff},
        {"unknowntag.wav", Riff("WAVE", Chunk("fmt ", std::string("\x34\x12", 2) +
                                                          PcmFormat(1, 22050, 16).substr(2)) +
                                            data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        const int h = LoadSound(c.name);
        // A refused file still gets a nonzero handle, so callers can keep using it; only the
        // buffer is missing.
        ASSERT_GT(h, 0);
        EXPECT_EQ(BufferOf(h), nullptr);
        EXPECT_FALSE(SoundPlaying(h));
        EXPECT_TRUE(LogMentions(c.name));
    }
    // A missing file must not count as playing either.
    EXPECT_FALSE(SoundPlaying(LoadSound("missing.wav")));
}

// A compressed file's PCM is sized from the rate it states: a low rate is converted while the
// output stays within kMaxSoundExpansion times the data, and refused beyond it (1 Hz would ask
// for 176 MB from 4 000 bytes).
TEST_F(WavTest, ACompressedFileClaimingAVeryLowRateIsRefusedBeyondTheExpansionLimit) {
    const struct {
        int rate;
        bool accepted;
    } cases[] = {{8000, true}, {400, true}, {300, false}, {1, false}};
    const std::string data(4000, '\x55');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string ulaw;  // u-law: one byte a sample
        // The format record is tag 7, one channel, the rate, average bytes equal to the rate,
        // align 1, 8 bits and an extra size of 0.
        PutU16(ulaw, 7);
        PutU16(ulaw, 1);
        PutU32(ulaw, static_cast<std::uint32_t>(c.rate));
        PutU32(ulaw, static_cast<std::uint32_t>(c.rate));
        PutU16(ulaw, 1);
        PutU16(ulaw, 8);
        PutU16(ulaw, 0);
        const std::string name = "lowrate" + std::to_string(c.rate) + ".wav";
        WriteFile(name, Riff("WAVE", Chunk("fmt ", ulaw) + Chunk("data", data)));
        const int h = LoadSound(name.c_str());
        ASSERT_GT(h, 0);
        IDirectSoundBuffer* buffer = BufferOf(h);
        if (!c.accepted) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_TRUE(LogMentions(name));
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        const double expected = 4000.0 * 22050 / c.rate * 2;
        // The tolerance is 1% plus 256 bytes, which leaves room for how the resampler rounds at
        // the ends.
        EXPECT_NEAR(static_cast<double>(BufferBytes(buffer)), expected, expected * 0.01 + 256);
        EXPECT_LE(BufferBytes(buffer), data.size() * kMaxSoundExpansion);
    }
}

TEST_F(WavTest, ATruncatedDataChunkPlaysWhatIsThere) {
    std::string file = PcmWav(Sine(440.0, 22050, 0.5, 1, 1000.0), 1, 22050);
    // Half a second of 16-bit mono is 22050 data bytes at the end of the file. Cutting 1001 bytes
    // leaves 21049, an odd count.
    file.resize(file.size() - 1001);  // cut mid-sample
    WriteFile("cut.wav", file);
    const int h = LoadSound("cut.wav");
    ASSERT_NE(BufferOf(h), nullptr);
    // The odd trailing byte, half a sample, is dropped: 21049 − 1 = 22050 − 1002.
    EXPECT_EQ(BufferBytes(BufferOf(h)), 22050u - 1002u);
    EXPECT_TRUE(LogMentions("cut.wav"));
}

TEST_F(WavTest, ChunksAreFoundPastOthersAndOddSizesArePadded) {
    // The 3-byte LIST and 1-byte junk chunks each carry a pad byte. The fmt chunk is reached only
    // if that pad after LIST is skipped, and the data chunk only if the pad after junk is skipped.
    // The data holds four 16-bit values, so 8 bytes are expected.
    const std::string body = Chunk("LIST", "abc") + Chunk("fmt ", PcmFormat(1, 8000, 16)) +
                             Chunk("junk", "x") + Chunk("data", Bytes({1, 2, 3, 4}));
    WriteFile("chunks.wav", Riff("WAVE", body));
    const int h = LoadSound("chunks.wav");
    ASSERT_NE(BufferOf(h), nullptr);
    EXPECT_EQ(BufferBytes(BufferOf(h)), 8u);
}

}  // namespace
}  // namespace vemtrax::sound_test

namespace vemtrax::sound_test {
namespace {

TEST_F(WavTest, MpegLayer3DataInAWavIsConverted) {
    ASSERT_TRUE(WriteWithSndfile("inner.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050,
                                 Sine(440.0, 22050, 0.5, 1, 12000.0)));
    // The MPEG layer 3 format record: the common part, then id, flags, block size, frames per
    // block and codec delay.
    std::string format;
    // The layout is tag 0x55, mono, 22050 Hz, 4000 average bytes per second (32 kbit/s), align 1,
    // bits 0, and an extra size of 12. That extra size matches the 2 + 4 + 2 + 2 + 2 bytes of the
    // fields that follow.
    PutU16(format, 0x55);
    PutU16(format, 1);
    PutU32(format, 22050);
    PutU32(format, 4000);
    PutU16(format, 1);
    PutU16(format, 0);
    PutU16(format, 12);
    PutU16(format, 1);
    PutU32(format, 2);
    PutU16(format, 209);
    PutU16(format, 1);
    PutU16(format, 1393);
    // The data chunk carries the MP3 stream bytes exactly as the encoder wrote them.
    WriteFile("mp3in.wav",
              Riff("WAVE", Chunk("fmt ", format) + Chunk("data", ReadFile("inner.mp3"))));
    const int h = LoadSound("mp3in.wav");
    ASSERT_NE(BufferOf(h), nullptr);
    EXPECT_EQ(FormatOf(BufferOf(h)).nSamplesPerSec, 22050u);
    StartSound(h);
    const auto out = Channel(Pull(kRate / 5), 0);
    EXPECT_NEAR(Frequency(out, kRate), 440.0, 3.0);
}

}  // namespace
}  // namespace vemtrax::sound_test
