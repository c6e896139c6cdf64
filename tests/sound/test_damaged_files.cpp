// Damaged files of every sound kind: every cut and a spread of flipped bytes load without
// reading out of bounds (the sanitizer builds watch that) and leave sounds that answer.
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

using DamagedFileTest = SoundTest;

// Cuts at a spread of lengths, then copies with bytes flipped at a spread of places.
std::vector<std::string> Damaged(const std::string& whole) {
    std::vector<std::string> out;
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 40);
    for (std::size_t n = 0; n < whole.size(); n += step) out.push_back(whole.substr(0, n));
    std::uint32_t seed = 7;
    for (int i = 0; i < 40; ++i) {
        std::string copy = whole;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly in the headers, where sizes and formats live.
            const std::size_t at = (k % 2 == 0 ? seed % std::min<std::size_t>(whole.size(), 128)
                                               : seed % whole.size());
            copy[at] = static_cast<char>(copy[at] ^ static_cast<char>(1 + (seed >> 24) % 255));
        }
        out.push_back(copy);
    }
    return out;
}

TEST_F(DamagedFileTest, EveryKindSurvivesCutsAndFlippedBytes) {
    const auto tone = Sine(440.0, 22050, 0.2, 1, 8000.0);
    ASSERT_TRUE(WriteWithSndfile("src_ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, tone));
    ASSERT_TRUE(WriteWithSndfile("src.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, tone));
    ASSERT_TRUE(
        WriteWithSndfile("src.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, tone));
    const struct {
        std::string bytes;
        const char* name;
    } sources[] = {
        {PcmWav(tone, 1, 22050), "damaged.wav"},
        {ReadFile("src_ima.wav"), "damaged.wav"},
        {ReadFile("src.ogg"), "damaged.ogg"},
        {ReadFile("src.mp3"), "damaged.mp3"},
    };
    for (const auto& source : sources) {
        for (const std::string& bytes : Damaged(source.bytes)) {
            WriteFile(source.name, bytes);
            const int h = LoadSound(source.name);
            ASSERT_GT(h, 0);
            StartSound(h);
            Pull(2048);
            SoundPlaying(h);
            StopSound(h);
            FreeSound(h);
        }
    }
    EXPECT_EQ(System().Sounds().LiveCount(), 0);
}

}  // namespace
}  // namespace vemtrax::sound_test
