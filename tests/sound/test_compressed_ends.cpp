// The end of compressed WAV data: only whole blocks are converted, and a "fact" chunk's sample
// count bounds the sound. A partial last block used to be decoded from whatever the decoder
// held, and the padding of the last whole block played past the stated length.
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

using CompressedEndTest = SoundTest;

using Chunks = std::vector<std::pair<std::string, std::string>>;

std::uint32_t U16At(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8);
}
std::uint32_t U32At(const std::string& s, std::size_t at) {
    return U16At(s, at) | (U16At(s, at + 2) << 16);
}

// The sub-chunks of a RIFF WAVE file, in file order.
Chunks ChunksOf(const std::string& file) {
    Chunks out;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = U32At(file, at + 4);
        out.emplace_back(file.substr(at, 4), file.substr(at + 8, size));
        at += 8 + size + (size & 1u);
    }
    return out;
}

std::string WaveOf(const Chunks& chunks) {
    std::string body;
    for (const auto& [id, bytes] : chunks) body += Chunk(id, bytes);
    return Riff("WAVE", body);
}

std::string& Body(Chunks& chunks, const std::string& id) {
    for (auto& chunk : chunks)
        if (chunk.first == id) return chunk.second;
    ADD_FAILURE() << "no " << id << " chunk";
    static std::string none;
    return none;
}

// The left channel of 0.7 s of mix with the file playing alone.
std::vector<double> Played(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    const int h = LoadSound(name.c_str());
    EXPECT_NE(BufferOf(h), nullptr);
    StartSound(h);
    auto out = Channel(Pull(kRate * 7 / 10), 0);
    FreeSound(h);
    return out;
}

std::vector<double> Head(const std::vector<double>& s, double seconds) {
    return {s.begin(), s.begin() + static_cast<std::ptrdiff_t>(seconds * kRate)};
}

// Made once with sox 14.4.2 (-D: no dither, so the file is the same on every run):
//   sox -D -n -r 8000 -c 1 -e gsm-full-rate tone440_gsm.wav synth 0.5 sine 440
// Its "fact" chunk states 4 000 samples; the data chunk is 846 bytes, 13 blocks of 65 bytes (320
// samples each) and 1 byte more.
TEST_F(CompressedEndTest, GsmFromSoxStopsAtTheFactLengthOrTheLastWholeBlock) {
    const std::string made = ReadFile(VEMTRAX_TEST_DATA_DIR "/tone440_gsm.wav");
    ASSERT_EQ(made.size(), 906u);
    Chunks noFact;
    for (const auto& chunk : ChunksOf(made))
        if (chunk.first != "fact") noFact.push_back(chunk);
    Chunks wholeBlocks = ChunksOf(made);
    Body(wholeBlocks, "data").resize(13 * 65);
    const struct {
        const char* name;
        std::string bytes;
        int samples;  // at 8000 Hz
    } cases[] = {
        {"gsm_as_made.wav", made, 4000},
        {"gsm_no_fact.wav", WaveOf(noFact), 13 * 320},
        {"gsm_whole_blocks.wav", WaveOf(wholeBlocks), 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Played(c.name, c.bytes);
        const auto tone = Head(out, 0.45);
        EXPECT_NEAR(Frequency(tone, kRate), 440.0, 3.0);
        EXPECT_GT(Peak(tone), 16000.0);
        // Sounding to the tone's end, silent after the stated length (2 frames for the mix's
        // interpolation from 22050 Hz).
        EXPECT_GE(SoundingFrames(out), kRate / 2 - 50);
        EXPECT_LE(SoundingFrames(out), c.samples * kRate / 8000 + 2);
    }
}

// A partial last block (an odd byte for the one-byte-a-sample laws in stereo) adds nothing: the
// mix is the same as without it, and silent after the last whole block (13 GSM blocks are an odd
// byte count). The files have no "fact" chunk, so only the blocks bound them.
TEST_F(CompressedEndTest, APartialLastBlockOfAnyCompressedKindIsNotPlayed) {
    const struct {
        const char* name;
        int subtype;
        int channels;
        std::size_t extra;  // bytes of the last whole block repeated after it
    } cases[] = {
        {"ima_mono.wav", SF_FORMAT_IMA_ADPCM, 1, 100},
        {"ima_stereo.wav", SF_FORMAT_IMA_ADPCM, 2, 300},
        {"ms_mono.wav", SF_FORMAT_MS_ADPCM, 1, 100},
        {"ms_stereo.wav", SF_FORMAT_MS_ADPCM, 2, 300},
        {"gsm_mono.wav", SF_FORMAT_GSM610, 1, 1},
        {"ulaw_stereo.wav", SF_FORMAT_ULAW, 2, 1},
        {"alaw_stereo.wav", SF_FORMAT_ALAW, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWithSndfile(c.name, SF_FORMAT_WAV | c.subtype, 8000,
                                     Sine(440.0, 8000, 0.5, c.channels, 12000.0), c.channels));
        Chunks chunks;
        for (const auto& chunk : ChunksOf(ReadFile(c.name)))
            if (chunk.first != "fact") chunks.push_back(chunk);
        const std::string& format = Body(chunks, "fmt ");
        ASSERT_GE(format.size(), 16u);
        const std::size_t block = U16At(format, 12);
        std::string& data = Body(chunks, "data");
        ASSERT_GE(data.size(), block);
        ASSERT_LT(c.extra, block);
        data.resize(data.size() - data.size() % block);
        // Samples a block holds: the ADPCM and GSM records state it, the laws hold one.
        const std::uint32_t perBlock = format.size() >= 20 ? U16At(format, 18) : 1;
        const auto wholeFrames = static_cast<int>(data.size() / block * perBlock * kRate / 8000);
        const std::string clean = WaveOf(chunks);
        data += data.substr(data.size() - block, c.extra);
        const auto whole = Played("clean.wav", clean);
        const auto partial = Played("partial.wav", WaveOf(chunks));
        EXPECT_NEAR(Frequency(Head(whole, 0.4), kRate), 440.0, 3.0);
        EXPECT_NEAR(Peak(Head(whole, 0.4)), 12000.0, 1500.0);
        EXPECT_LE(SoundingFrames(whole), wholeFrames + 2);
        EXPECT_EQ(SoundingFrames(partial), SoundingFrames(whole));
        EXPECT_TRUE(partial == whole);
    }
}

}  // namespace
}  // namespace vemtrax::sound_test
