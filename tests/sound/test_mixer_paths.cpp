// The mixer's ways through a buffer, checked on mixed samples: data written while a buffer plays,
// voices at the output rate against interpolated ones, the frame after the last, and the ring an
// MP3 stream decodes into ahead of the mixer.
#include <algorithm>
#include <cmath>

#include "platform/sound/decode_ahead.h"
#include "platform/sound/dsound.h"
#include "tests/sound/sound_test_support.h"

namespace vemtrax::sound_test {
namespace {

constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

struct Format {
    int bits;
    int channels;
    int rate;
};

// A sample in 16-bit units as the buffer stores it: 8-bit buffers keep the top byte.
int Stored(int bits, int value) {
    return bits == 8 ? (value / 256) * 256 : value;
}

// The buffer's bytes for interleaved samples in 16-bit units.
std::string BytesOf(int bits, const std::vector<int>& samples) {
    std::string b;
    for (int v : samples) {
        if (bits == 8) {
            b += static_cast<char>(static_cast<std::uint8_t>(128 + v / 256));
        } else {
            PutU16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        }
    }
    return b;
}

class MixerPathsTest : public SoundTest {
  protected:
    // A buffer of the format holding `samples` (interleaved, 16-bit units); released by the test.
    IDirectSoundBuffer* Make(const Format& f, const std::vector<int>& samples) {
        const WORD align = static_cast<WORD>(f.channels * f.bits / 8);
        const auto rate = static_cast<DWORD>(f.rate);
        const WAVEFORMATEX format{
            WAVE_FORMAT_PCM, static_cast<WORD>(f.channels), rate, rate * align,
            align,           static_cast<WORD>(f.bits),     0};
        const std::string bytes = BytesOf(f.bits, samples);
        const DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, static_cast<DWORD>(bytes.size()),
                                0, &format};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(System().Device()->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b == nullptr) return nullptr;
        void* p = nullptr;
        DWORD n = 0;
        EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p));
        EXPECT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
        return b;
    }

    // What the mixer should give for a looping buffer of `frames` frames read from frame `start`
    // at `step` frames per output frame, in 16-bit output units.
    static std::vector<double> Expected(const std::vector<int>& samples, int channels, double start,
                                        double step, int count) {
        const auto frames = static_cast<int>(samples.size()) / channels;
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            const double pos = std::fmod(start + i * step, frames);
            const int at = static_cast<int>(pos);
            const int next = (at + 1) % frames;
            const double frac = pos - at;
            for (int c = 0; c < 2; ++c) {
                const int ch = std::min(c, channels - 1);
                const double a = samples[static_cast<std::size_t>(at * channels + ch)];
                const double b = samples[static_cast<std::size_t>(next * channels + ch)];
                out.push_back((a + (b - a) * frac) * 32767.0 / 32768.0);
            }
        }
        return out;
    }
};

// Data written through Lock and Unlock while a buffer loops is what the mixer reads next, in both
// parts of a lock that wraps past the end, whatever the buffer's format and rate.
TEST_F(MixerPathsTest, ABufferRewrittenWhilePlayingMixesTheNewData) {
    const Format formats[] = {
        {8, 1, 44100},  {8, 2, 22050},  {16, 1, 11025},
        {16, 2, 44100}, {16, 2, 22050}, {16, 1, 32000},
    };
    constexpr int kFrames = 1000;
    for (const Format& f : formats) {
        SCOPED_TRACE(testing::Message()
                     << f.bits << "-bit, " << f.channels << " channels, " << f.rate << " Hz");
        const int a[2] = {Stored(f.bits, 6000), Stored(f.bits, -3000)};
        const int b[2] = {Stored(f.bits, -7000), Stored(f.bits, 5120)};
        std::vector<int> samples;
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < f.channels; ++c) samples.push_back(a[c]);
        IDirectSoundBuffer* buffer = Make(f, samples);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        const double step = static_cast<double>(f.rate) / kRate;
        Pull(400);
        DWORD play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        const int align = f.channels * f.bits / 8;
        // Frames 900 to 999, then 0 to 99.
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        ASSERT_EQ(buffer->Lock(static_cast<DWORD>(900 * align), static_cast<DWORD>(200 * align),
                               &p1, &n1, &p2, &n2, 0),
                  DS_OK);
        ASSERT_EQ(n1, static_cast<DWORD>(100 * align));
        ASSERT_EQ(n2, static_cast<DWORD>(100 * align));
        std::vector<int> written;
        for (int i = 0; i < 100; ++i)
            for (int c = 0; c < f.channels; ++c) written.push_back(b[c]);
        const std::string bytes = BytesOf(f.bits, written);
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p1));
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p2));
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
        for (int i = 0; i < 100 * f.channels; ++i) {
            samples[static_cast<std::size_t>(900 * f.channels + i)] =
                written[static_cast<std::size_t>(i)];
            samples[static_cast<std::size_t>(i)] = written[static_cast<std::size_t>(i)];
        }
        // A whole loop and a bit from where the buffer was.
        const int count = static_cast<int>(kFrames / step) + 50;
        const auto out = Pull(count);
        const auto expected = Expected(samples, f.channels, 400 * step, step, count);
        int wrong = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i] - expected[i]) > 1.0 && wrong++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << out[i] << " for " << expected[i];
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(play, static_cast<DWORD>(static_cast<int>(400 * step) * align));
        buffer->Release();
    }
}

// A voice at the output rate skips interpolation; where the interpolated result is exact (the
// midpoints and quarter points of samples whose differences allow them), a buffer at half or a
// quarter of the rate mixes to the very same output, at any volume and pan.
TEST_F(MixerPathsTest, AVoiceAtTheOutputRateMatchesTheInterpolatedOneBitForBit) {
    for (const int channels : {1, 2}) {
        for (const int divisor : {2, 4}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, rate / " << divisor);
            // Slow samples: the source has steps of multiples of 4, so every point between two
            // of them at j / 4 is a whole number.
            std::vector<int> slow;
            const int frames = 600;
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    slow.push_back(4 * static_cast<int>(std::lround(
                                           3000.0 * std::sin(0.05 * i + c) + 1000.0 * c)));
            std::vector<int> fast;
            for (int i = 0; i < frames; ++i) {
                const int next = (i + 1) % frames;
                for (int j = 0; j < divisor; ++j) {
                    for (int c = 0; c < channels; ++c) {
                        const int a = slow[static_cast<std::size_t>(i * channels + c)];
                        const int b = slow[static_cast<std::size_t>(next * channels + c)];
                        fast.push_back(a + (b - a) * j / divisor);
                    }
                }
            }
            std::vector<std::int16_t> outputs[2];
            const Format formats[2] = {{16, channels, kRate / divisor}, {16, channels, kRate}};
            const std::vector<int>* data[2] = {&slow, &fast};
            for (int v = 0; v < 2; ++v) {
                IDirectSoundBuffer* buffer = Make(formats[v], *data[v]);
                ASSERT_NE(buffer, nullptr);
                buffer->SetVolume(-613);
                buffer->SetPan(1234);
                buffer->Play(0, 0, DSBPLAY_LOOPING);
                // Odd pieces, so pieces end between source frames too.
                outputs[v] = Pull(333);
                const auto more = Pull(frames * divisor + 77);
                outputs[v].insert(outputs[v].end(), more.begin(), more.end());
                buffer->Release();
            }
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            EXPECT_TRUE(outputs[0] == outputs[1]);
            EXPECT_GT(Peak(Channel(outputs[0], 1)), 4000.0);  // the pan leaves the right loud
        }
    }
}

// Interpolation past the last frame reads the first when the buffer loops, else holds the last;
// a new Play or a write to the first frame changes what it reads.
TEST_F(MixerPathsTest, TheFrameAfterTheLastIsTheFirstOnlyWhenLooping) {
    IDirectSoundBuffer* buffer = Make({16, 1, kRate / 2}, {0, 4000, 8000, 12000});
    ASSERT_NE(buffer, nullptr);
    const struct {
        DWORD flags;
        int first;  // written to frame 0 before playing
        std::vector<double> left;
    } cases[] = {
        {0, 0, {0, 2000, 4000, 6000, 8000, 10000, 12000, 12000, 0, 0}},
        {DSBPLAY_LOOPING, 0, {0, 2000, 4000, 6000, 8000, 10000, 12000, 6000, 0, 2000}},
        {0, 0, {0, 2000, 4000, 6000, 8000, 10000, 12000, 12000, 0, 0}},
        {DSBPLAY_LOOPING,
         -8000,
         {-8000, -2000, 4000, 6000, 8000, 10000, 12000, 2000, -8000, -2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", first " << c.first);
        void* p = nullptr;
        DWORD n = 0;
        ASSERT_EQ(buffer->Lock(0, 2, &p, &n, nullptr, nullptr, 0), DS_OK);
        const std::string bytes = BytesOf(16, {c.first});
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p));
        ASSERT_EQ(buffer->Unlock(p, n, nullptr, 0), DS_OK);
        buffer->SetCurrentPosition(0);
        ASSERT_EQ(buffer->Play(0, 0, c.flags), DS_OK);
        const auto left = Channel(Pull(10), 0);
        ASSERT_EQ(left.size(), c.left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
            EXPECT_NEAR(left[i], c.left[i] * 32767.0 / 32768.0, 1.0) << "frame " << i;
        buffer->Stop();
    }
    buffer->Release();
}

// A stream that counts its frames, for the ring it decodes into.
class CountingStream : public DecodeAheadStream {
  public:
    explicit CountingStream(int total, bool silentForever = false)
        : total_(total), silentForever_(silentForever) {}
    int decodes = 0;

  protected:
    bool DecodeMore(std::vector<float>& out) override {
        ++decodes;
        if (silentForever_) return true;  // answers, never with frames
        for (int i = 0; i < 1152 && next_ < total_; ++i, ++next_) {
            out.push_back(static_cast<float>(next_));
            out.push_back(-static_cast<float>(next_));
        }
        return next_ < total_;
    }

  private:
    int total_;
    bool silentForever_;
    int next_ = 0;
};

// The ring fills to its size and no further, gives its frames back in order across its wrap, and
// holds the whole end of the stream; a decoder that answers with nothing ends its stream.
TEST_F(MixerPathsTest, AStreamDecodesAheadIntoItsRingInOrder) {
    constexpr auto kSize = DecodeAheadStream::kCapacity;
    const int total = static_cast<int>(kSize) * 2 + 500;
    // Not joined to the decoder thread: only the test fills it.
    CountingStream stream(total);
    std::size_t read = 0;
    bool inOrder = true;
    for (int round = 0; round < 100; ++round) {
        stream.FillAhead();
        std::lock_guard<std::mutex> lock(MixerMutex());
        EXPECT_LE(stream.Available(), kSize);
        if (round == 0) {
            EXPECT_EQ(stream.Available(), kSize);
        }
        if (stream.Available() == 0 && stream.DecodedToEnd()) break;
        const std::size_t n = std::min<std::size_t>(stream.Available(), 5000);
        for (std::size_t i = 0; i < n; ++i) {
            inOrder = inOrder && stream.Sample(i, 0) == static_cast<float>(read + i) &&
                      stream.Sample(i, 1) == -static_cast<float>(read + i);
        }
        stream.Consume(n);
        read += n;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(read, static_cast<std::size_t>(total));

    CountingStream mute(0, true);
    mute.FillAhead();
    std::lock_guard<std::mutex> lock(MixerMutex());
    EXPECT_TRUE(mute.DecodedToEnd());
    EXPECT_EQ(mute.Available(), 0u);
    EXPECT_LT(mute.decodes, 1000);
}

}  // namespace
}  // namespace vemtrax::sound_test
