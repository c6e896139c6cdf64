/*
 * Plays an MP3 held entirely in memory as one voice of the software mixer. A FilterGraph takes the
 * file's bytes through RenderFile or RenderMemory and opens a libmpg123 decoder on them through
 * the MemoryReader callbacks. In Open it joins the mixer and starts decoding ahead; from then on
 * DecodeMore fills the decode-ahead store on the decoder thread, and Mix reads from that store on
 * the mixer's side, resampling to the output rate. The control, seeking and volume methods change
 * state under the mixer lock, and seeking also takes the decoder lock. MultiByteToWideChar turns
 * UTF-8 paths into the UTF-16 that RenderFile takes.
 */
#include "platform/sound/media_graph.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/sound/decode_ahead.h"
#include "platform/sound/mixer.h"

namespace vemtrax {

namespace {

// mpg123_init runs once, on the first call, through the static's initialiser; a failure is
// remembered, and every later Open fails with it.
bool InitMpg123() {
    static const bool ok = mpg123_init() == MPG123_OK;
    return ok;
}

// The file's bytes as libmpg123 reads them.
struct MemoryReader {
    std::vector<std::uint8_t> bytes;
    // Next byte to read. ReaderSeek keeps it within 0..bytes.size(), so the subtraction in
    // ReaderRead can't wrap.
    std::size_t position = 0;
};

// Copies at most what is left after position and advances position by that much. At the end it
// returns 0, as a read at end of file does.
ssize_t ReaderRead(void* handle, void* out, size_t count) {
    auto* r = static_cast<MemoryReader*>(handle);
    const std::size_t n = std::min(count, r->bytes.size() - r->position);
    if (n > 0) std::memcpy(out, r->bytes.data() + r->position, n);
    r->position += n;
    return static_cast<ssize_t>(n);
}

// Resolves the offset against the start, the current position or the end; any other whence counts
// from the start. A target outside 0..size gets -1 and leaves position as it was, and seeking
// exactly to the end is allowed.
off_t ReaderSeek(void* handle, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(r->position);
    if (whence == SEEK_END) base = static_cast<off_t>(r->bytes.size());
    const off_t to = base + offset;
    if (to < 0 || to > static_cast<off_t>(r->bytes.size())) return -1;
    r->position = static_cast<std::size_t>(to);
    return to;
}

enum class GraphState { Stopped, Paused, Running };

// One object answers to all five interfaces and is also the mixer's voice and the decode-ahead
// stream, so refs_ counts the references held through any of them; the count starts at 1 for the
// creator's reference.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaPosition,
                          public IBasicAudio,
                          public IMediaSeeking,
                          public MixerVoice,
                          public DecodeAheadStream {
  public:
    ULONG AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes; the count is atomic, so references
    // may be dropped from different threads.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Each case casts to that interface's own base, because with multiple inheritance the
    // interfaces sit at different addresses inside the object. A successful answer counts one more
    // reference; an unknown interface leaves *out null and returns E_NOINTERFACE.
    HRESULT QueryInterface(MediaInterface iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        switch (iid) {
            case MediaInterface::GraphBuilder:
                *out = static_cast<IGraphBuilder*>(this);
                break;
            case MediaInterface::MediaControl:
                *out = static_cast<IMediaControl*>(this);
                break;
            case MediaInterface::MediaPosition:
                *out = static_cast<IMediaPosition*>(this);
                break;
            case MediaInterface::BasicAudio:
                *out = static_cast<IBasicAudio*>(this);
                break;
            case MediaInterface::MediaSeeking:
                *out = static_cast<IMediaSeeking*>(this);
                break;
            default:
                *out = nullptr;
                return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // Encodes the UTF-16 path as UTF-8 for fopen, reads the whole file into memory and opens the
    // decoder on it; the play list argument is ignored. A high surrogate followed by a low one
    // becomes one code point: D83D DE00 gives U+1F600, written as the four bytes F0 9F 98 80. An
    // unpaired surrogate is encoded on its own as three bytes.
    HRESULT RenderFile(const char16_t* file, const char16_t*) override {
        if (file == nullptr) return E_POINTER;
        std::string path;
        for (const char16_t* p = file; *p != 0; ++p) {
            char32_t c = *p;
            if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            }
            if (c < 0x80) {
                path += static_cast<char>(c);
            } else if (c < 0x800) {
                path += static_cast<char>(0xC0 | (c >> 6));
                path += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                path += static_cast<char>(0xE0 | (c >> 12));
                path += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                path += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                path += static_cast<char>(0xF0 | (c >> 18));
                path += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                path += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                path += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        // An empty path opens nothing and counts as no such file.
        std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
        if (f == nullptr) return VFW_E_NOT_FOUND;
        std::vector<std::uint8_t> bytes;
        HRESULT hr = S_OK;
        // The size comes from seeking to the end. An ftell failure (-1), a file over
        // kMaxMp3FileBytes or a failed rewind is an unsupported stream; a short read is not found,
        // and a failed allocation is out of memory. The file is closed on every path before the
        // result is returned.
        if (std::fseek(f, 0, SEEK_END) != 0) hr = VFW_E_NOT_FOUND;
        const long size = hr == S_OK ? std::ftell(f) : -1;
        if (size < 0 || static_cast<unsigned long>(size) > kMaxMp3FileBytes ||
            std::fseek(f, 0, SEEK_SET) != 0) {
            hr = VFW_E_UNSUPPORTED_STREAM;
        } else {
            try {
                bytes.resize(static_cast<std::size_t>(size));
                if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
                    hr = VFW_E_NOT_FOUND;
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
        std::fclose(f);
        if (FAILED(hr)) return hr;
        return Open(std::move(bytes));
    }

    // A null pointer is allowed only with size 0; that copies an empty range and leaves the
    // verdict to Open.
    HRESULT RenderMemory(const std::uint8_t* data, std::size_t size) override {
        if (data == nullptr && size != 0) return E_POINTER;
        if (size > kMaxMp3FileBytes) return VFW_E_UNSUPPORTED_STREAM;
        return Open(std::vector<std::uint8_t>(data, data + size));
    }

    HRESULT Run() override { return SetState(GraphState::Running); }
    HRESULT Pause() override { return SetState(GraphState::Paused); }
    HRESULT Stop() override { return SetState(GraphState::Stopped); }

    // Seconds become a whole frame by flooring at the stream's rate, clamped to the duration, so
    // 2.5 s at 44100 Hz is frame 110250. The negated test also turns away NaN. If the decoder
    // can't seek, the stream ends and the position reports the duration. Otherwise the frames
    // decoded ahead are dropped and base_ restarts at the new frame.
    HRESULT put_CurrentPosition(REFTIME seconds) override {
        if (decoder_ == nullptr) return VFW_E_NOT_CONNECTED;
        if (!(seconds >= 0.0)) return E_INVALIDARG;
        {
            // The decoder thread is kept out while the decoder moves, and the mixer while what
            // was decoded ahead is dropped.
            std::lock_guard<std::mutex> decoding(DecoderMutex());
            std::lock_guard<std::mutex> lock(MixerMutex());
            const double target = std::floor(seconds * rate_);
            const std::int64_t frame =
                target >= static_cast<double>(total_) ? total_ : static_cast<std::int64_t>(target);
            const off_t at = mpg123_seek(decoder_, static_cast<off_t>(frame), SEEK_SET);
            ResetAhead();
            cursor_ = 0.0;
            ended_ = at < 0 || frame >= total_;
            played_ = at < 0 ? total_ : frame;
            base_ = played_;
        }
        // Starts decoding from the new frame once both locks have been released.
        RefillAhead();
        return S_OK;
    }

    // Same range as DSBVOLUME_MIN..DSBVOLUME_MAX. Mix applies the gain to every sample, so it
    // changes under the mixer lock.
    HRESULT put_Volume(LONG volume) override {
        if (decoder_ == nullptr) return VFW_E_NOT_CONNECTED;
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(MixerMutex());
        gain_ = AttenuationGain(volume);
        return S_OK;
    }

    // Reads total_ under the mixer lock because Finish, which runs from Mix, can raise it when the
    // stream turns out longer than its header said.
    HRESULT GetDuration(REFERENCE_TIME* duration) override {
        if (duration == nullptr) return E_POINTER;
        if (decoder_ == nullptr) return VFW_E_NOT_CONNECTED;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *duration = ToReferenceTime(total_);
        return S_OK;
    }

    HRESULT GetCurrentPosition(REFERENCE_TIME* position) override {
        if (position == nullptr) return E_POINTER;
        if (decoder_ == nullptr) return VFW_E_NOT_CONNECTED;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *position = ToReferenceTime(played_);
        return S_OK;
    }

    // Mixes only what was decoded ahead; the callback never decodes.
    void Mix(float* out, int frames, int outputRate) override {
        // Paused, stopped and ended graphs add nothing, so the output keeps only what other voices
        // put there.
        if (state_ != GraphState::Running || ended_ || outputRate <= 0) return;
        // Source frames per output frame. For example, 44100 Hz into 48000 Hz gives 0.91875, so
        // about 11 output frames pass for every 10 decoded frames.
        const double step = static_cast<double>(rate_) / outputRate;
        for (int i = 0; i < frames; ++i) {
            const std::size_t at = static_cast<std::size_t>(cursor_);
            // Two decoded frames are needed for the interpolation; the last one stands alone.
            const std::size_t have = Available();
            // The decoder fell behind: the stream waits where it is, silent, until it catches up.
            if (at + 2 > have && !DecodedToEnd()) break;
            // Past the last decoded frame once decoding has reached the end: the stream is over.
            if (at >= have) {
                Finish();
                return;
            }
            const std::size_t next = at + 1 < have ? at + 1 : at;
            const float frac = static_cast<float>(cursor_ - static_cast<double>(at));
            for (int c = 0; c < 2; ++c) {
                const float a = Sample(at, c);
                const float b = Sample(next, c);
                out[2 * i + c] += (a + (b - a) * frac) * gain_;
            }
            cursor_ += step;
        }
        // Frames the cursor has moved wholly past are handed back to the decode-ahead store, and
        // cursor_ and base_ shift by the same count, so base_ + cursor_ stays the stream position.
        // For example, a cursor of 3.4 drops 3 frames and leaves 0.4. This also runs after the
        // early break, so the frames already mixed count.
        const auto passed = static_cast<std::size_t>(cursor_);
        Consume(passed);
        cursor_ -= static_cast<double>(passed);
        base_ += static_cast<std::int64_t>(passed);
        // Capping at total_ keeps the reported position from passing the duration.
        played_ = std::min<std::int64_t>(base_ + static_cast<std::int64_t>(cursor_), total_);
    }

  private:
    ~FilterGraph() override {
        // First, so that the decoder thread is done with this graph.
        StopDecodingAhead();
        // inMixer_ is set only by a successful Open, so a graph that never opened doesn't leave a
        // mixer it never joined.
        if (inMixer_) {
            RemoveMixerVoice(this);
            ReleaseMixer();
        }
        // The decoder goes last, after the decoder thread has stopped; reader_, which the decoder
        // reads through, is a member and outlives this body.
        if (decoder_ != nullptr) mpg123_delete(decoder_);
    }

    // A graph opens only once. The bytes move into reader_, which the decoder reads through the
    // callbacks, and mpg123_scan walks the whole stream so that mpg123_length gives the length in
    // frames. Output other than mono or stereo 32-bit float, a zero rate or an empty length is
    // rejected, and the bytes are then dropped.
    HRESULT Open(std::vector<std::uint8_t> bytes) {
        if (decoder_ != nullptr) return VFW_E_ALREADY_CONNECTED;
        if (!InitMpg123()) return VFW_E_UNSUPPORTED_STREAM;
        reader_.bytes = std::move(bytes);
        reader_.position = 0;
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        if (h == nullptr) return E_OUTOFMEMORY;
        mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_GAPLESS, 0.0);
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        off_t length = 0;
        const bool ok =
            mpg123_replace_reader_handle(h, ReaderRead, ReaderSeek, nullptr) == MPG123_OK &&
            mpg123_open_handle(h, &reader_) == MPG123_OK && mpg123_scan(h) == MPG123_OK &&
            mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
            (channels == 1 || channels == 2) && encoding == MPG123_ENC_FLOAT_32 &&
            (length = mpg123_length(h)) > 0;
        if (!ok) {
            mpg123_delete(h);
            reader_.bytes.clear();
            return VFW_E_UNSUPPORTED_STREAM;
        }
        // The format stays fixed from here on.
        mpg123_format_none(h);
        mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32);
        decoder_ = h;
        rate_ = rate;
        channels_ = channels;
        total_ = static_cast<std::int64_t>(length);
        // decoder_ is set above before decoding starts, because DecodeMore uses it on the decoder
        // thread.
        AcquireMixer();
        AddMixerVoice(this);
        inMixer_ = true;
        StartDecodingAhead();
        return S_OK;
    }

    // Only the state changes: Stop keeps the position and the frames decoded ahead, so Run resumes
    // where it stopped.
    HRESULT SetState(GraphState state) {
        if (decoder_ == nullptr) return VFW_E_NOT_CONNECTED;
        std::lock_guard<std::mutex> lock(MixerMutex());
        state_ = state;
        return S_OK;
    }

    // Converts frames to 100-ns units at the stream's rate; 44100 frames at 44100 Hz give
    // 10000000. rate_ is positive once Open has succeeded, and every caller checks decoder_ first.
    REFERENCE_TIME ToReferenceTime(std::int64_t frames) const {
        return static_cast<REFERENCE_TIME>(static_cast<double>(frames) * 10000000.0 / rate_);
    }

    // Appends the next decoded frames as stereo; false at the end or on an error.
    bool DecodeMore(std::vector<float>& out) override {
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        off_t frameNumber = 0;
        const int result = mpg123_decode_frame(decoder_, &frameNumber, &audio, &bytes);
        // The format is fixed in Open, so a new-format notice carries no samples; returning true
        // lets the caller ask again.
        if (result == MPG123_NEW_FORMAT) return true;
        // Anything else, including the end of the stream, stops the decoding.
        if (result != MPG123_OK || audio == nullptr) return false;
        const std::size_t samples = bytes / sizeof(float);
        const auto* pcm = reinterpret_cast<const float*>(audio);
        // Mono samples are written twice, so the store is always interleaved stereo. Stereo output
        // is trimmed to an even count, so a stray sample can't swap left and right.
        if (channels_ == 1) {
            for (std::size_t i = 0; i < samples; ++i) {
                out.push_back(pcm[i]);
                out.push_back(pcm[i]);
            }
        } else {
            out.insert(out.end(), pcm, pcm + (samples & ~std::size_t{1}));
        }
        return true;
    }

    // The stream ended: the position is the duration (which grows if the stream was longer
    // than its header said), and the graph keeps running in silence.
    void Finish() {
        // For example, base_ 1000 with 500 frames still held gives 1500 decoded frames in all.
        const std::int64_t decoded = base_ + static_cast<std::int64_t>(Available());
        total_ = std::max(total_, decoded);
        played_ = total_;
        ended_ = true;
    }

    std::atomic<ULONG> refs_{1};
    MemoryReader reader_;
    // Null until Open succeeds. While it is null, the control, position and volume methods return
    // VFW_E_NOT_CONNECTED, so state_ can't reach Running without a decoder.
    mpg123_handle* decoder_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    bool inMixer_ = false;
    // Guarded by the mixer lock.
    GraphState state_ = GraphState::Stopped;
    // Stream length in frames, from mpg123_length; Finish can raise it.
    std::int64_t total_ = 0;
    // The position GetCurrentPosition reports, in frames.
    std::int64_t played_ = 0;
    std::int64_t base_ = 0;  // stream frame of the first frame decoded ahead
    double cursor_ = 0.0;    // read position among the frames decoded ahead
    bool ended_ = false;
    float gain_ = 1.0f;
};

}  // namespace

// Makes only a FilterGraph, and only without aggregation; the context argument is ignored. If the
// graph lacks the interface, the failed QueryInterface leaves *out null, and the graph goes with
// the ComPtr's reference.
HRESULT CoCreateInstance(MediaClass clsid, void* outer, DWORD, MediaInterface iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr || clsid != MediaClass::FilterGraph) return E_INVALIDARG;
    // The creation reference goes when the caller's interface holds one of its own.
    const ComPtr<FilterGraph> graph(new (std::nothrow) FilterGraph);
    if (graph == nullptr) return E_OUTOFMEMORY;
    return graph->QueryInterface(iid, out);
}

// Decodes UTF-8 one sequence at a time by its lead byte, rejecting a bad lead or continuation
// byte. The terminator fails the continuation test, so a cut-off sequence stops without reading
// past it. Code points from U+10000 up become surrogate pairs. For example, C3 A9 gives 0xE9 and
// returns 2, and U+1F600 gives D83D DE00. Room is checked before each write, counting the
// terminator.
int MultiByteToWideChar(const char* text, char16_t* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    out[0] = 0;
    if (text == nullptr) return 0;
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t c = 0;
        int extra = 0;
        if (*p < 0x80) {
            c = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            extra = 3;
        } else {
            out[0] = 0;
            return 0;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                out[0] = 0;
                return 0;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        const int units = c >= 0x10000 ? 2 : 1;
        if (n + units + 1 > capacity) {
            out[0] = 0;
            return 0;
        }
        if (units == 2) {
            out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    out[n] = 0;
    return n + 1;
}

}  // namespace vemtrax
