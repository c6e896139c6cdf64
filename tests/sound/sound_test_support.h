// Shared fixture and helpers of the sound tests: a device with the sound manager, the mixer
// pulled by hand, sound files written by the tests, and measures of mixed samples.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/shell/app.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_kinds.h"
#include "engine/sound/sound_system.h"
#include "platform/sound/mixer.h"

namespace vemtrax::sound_test {

constexpr int kRate = 44100;  // the output rate the engine sets

class SoundTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        RegisterEngineModules();
        ASSERT_EQ(SetGraphicMode(320, 240, 32, 2, 0), 1);
    }
    static void TearDownTestSuite() { ShutdownDevice(); }
    void SetUp() override {
        SetDirectSoundUnavailable(false);
        // A fresh, empty table on the same device; only the test pulls the mixer.
        DeleteSoundManager();
        CreateSoundManager();
        SetMixerManual(true);
    }
    void TearDown() override {
        DeleteSoundManager();
        CreateSoundManager();
        SetMixerManual(false);
    }
};

// Interleaved 16-bit samples of a sine.
inline std::vector<std::int16_t> Sine(double hz, int rate, double seconds, int channels,
                                      double amplitude) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> s;
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c) s.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    return s;
}

inline void PutU16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& s, std::uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

// The "fmt " chunk body of a PCM format.
inline std::string PcmFormat(int channels, int rate, int bits) {
    std::string f;
    PutU16(f, 1);
    PutU16(f, static_cast<unsigned>(channels));
    PutU32(f, static_cast<std::uint32_t>(rate));
    PutU32(f, static_cast<std::uint32_t>(rate * channels * bits / 8));
    PutU16(f, static_cast<unsigned>(channels * bits / 8));
    PutU16(f, static_cast<unsigned>(bits));
    return f;
}

inline std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    PutU32(c, static_cast<std::uint32_t>(body.size()));
    c += body;
    if (body.size() & 1u) c += '\0';
    return c;
}

inline std::string Riff(const std::string& form, const std::string& chunks) {
    return Chunk("RIFF", form + chunks);
}

inline std::string Bytes(const std::vector<std::int16_t>& samples) {
    std::string b;
    for (std::int16_t v : samples) PutU16(b, static_cast<std::uint16_t>(v));
    return b;
}

inline std::string PcmWav(const std::vector<std::int16_t>& samples, int channels, int rate) {
    return Riff("WAVE",
                Chunk("fmt ", PcmFormat(channels, rate, 16)) + Chunk("data", Bytes(samples)));
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes mono 16-bit samples with libsndfile in the given major format and subtype.
inline bool WriteWithSndfile(const std::string& path, int format, int rate,
                             const std::vector<std::int16_t>& samples, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    // Float files hold samples in -1..1.
    sf_command(f, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    return sf_close(f) == 0;
}

// Pulls stereo frames from the mixer.
inline std::vector<std::int16_t> Pull(int frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    MixFrames(out.data(), frames);
    return out;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<double> Channel(const std::vector<std::int16_t>& s, int c) {
    std::vector<double> out;
    for (std::size_t i = static_cast<std::size_t>(c); i < s.size(); i += 2) out.push_back(s[i]);
    return out;
}

inline double Peak(const std::vector<double>& s) {
    double p = 0.0;
    for (double v : s) p = std::max(p, std::fabs(v));
    return p;
}

// Frequency from the rising zero crossings.
inline double Frequency(const std::vector<double>& s, int rate) {
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0 && s[i] >= 0.0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// Frames until the signal goes silent for good (the sounding length).
inline int SoundingFrames(const std::vector<double>& s) {
    for (std::size_t i = s.size(); i > 0; --i)
        if (s[i - 1] != 0.0) return static_cast<int>(i);
    return 0;
}

// The system the sound functions act on (the fixture keeps one).
inline SoundSystem& System() {
    return *CurrentSoundSystem();
}

inline IDirectSoundBuffer* BufferOf(int h) {
    auto* wav = dynamic_cast<WavSound*>(System().Get(h));
    return wav != nullptr ? wav->Buffer() : nullptr;
}

inline DWORD BufferBytes(IDirectSoundBuffer* buffer) {
    void* p = nullptr;
    DWORD n = 0;
    if (FAILED(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return 0;
    buffer->Unlock(p, n, nullptr, 0);
    return n;
}

inline WAVEFORMATEX FormatOf(IDirectSoundBuffer* buffer) {
    WAVEFORMATEX f{};
    buffer->GetFormat(&f, sizeof(f), nullptr);
    return f;
}

inline bool LogMentions(const std::string& text) {
    return ReadFile("debug.log").find(text) != std::string::npos;
}

}  // namespace vemtrax::sound_test
