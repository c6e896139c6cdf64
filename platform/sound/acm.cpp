#include "platform/sound/acm.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vemtrax {

struct AcmStream {
    std::vector<std::uint8_t> format;  // the "fmt " chunk as the file has it
    WAVEFORMATEX source{};
    WAVEFORMATEX target{};
};

namespace {

void PutU32(std::vector<std::uint8_t>& v, DWORD x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void PutId(std::vector<std::uint8_t>& v, const char* id) {
    // Byte by byte: GCC 12 misreads a ranged insert here at -O2.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(id[i]));
}

// A WAVE file in memory for libsndfile: our header (RIFF, "fmt ", the "data" chunk's header)
// followed by the data, which may be absent (zeros are read then, to learn sizes).
struct VirtualWave {
    std::vector<std::uint8_t> header;
    const std::uint8_t* data = nullptr;
    sf_count_t dataBytes = 0;
    sf_count_t position = 0;

    VirtualWave(const std::vector<std::uint8_t>& format, const std::uint8_t* d, DWORD bytes)
        : data(d), dataBytes(bytes) {
        header.reserve(28 + format.size());
        const DWORD fmtPadded = static_cast<DWORD>(format.size() + (format.size() & 1u));
        PutId(header, "RIFF");
        PutU32(header, 4 + 8 + fmtPadded + 8 + bytes);
        PutId(header, "WAVE");
        PutId(header, "fmt ");
        PutU32(header, static_cast<DWORD>(format.size()));
        for (const std::uint8_t b : format) header.push_back(b);
        if (format.size() & 1u) header.push_back(0);
        PutId(header, "data");
        PutU32(header, bytes);
    }
    sf_count_t Length() const { return static_cast<sf_count_t>(header.size()) + dataBytes; }
};

sf_count_t VwLength(void* user) {
    return static_cast<VirtualWave*>(user)->Length();
}
sf_count_t VwSeek(sf_count_t offset, int whence, void* user) {
    auto* w = static_cast<VirtualWave*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = w->position;
    if (whence == SEEK_END) base = w->Length();
    const sf_count_t to = base + offset;
    if (to < 0) return -1;
    w->position = std::min(to, w->Length());
    return w->position;
}
sf_count_t VwRead(void* out, sf_count_t count, void* user) {
    auto* w = static_cast<VirtualWave*>(user);
    auto* dst = static_cast<std::uint8_t*>(out);
    sf_count_t done = 0;
    const auto headerSize = static_cast<sf_count_t>(w->header.size());
    while (done < count && w->position < w->Length()) {
        sf_count_t n = 0;
        if (w->position < headerSize) {
            n = std::min(count - done, headerSize - w->position);
            std::memcpy(dst + done, w->header.data() + w->position, static_cast<std::size_t>(n));
        } else {
            const sf_count_t at = w->position - headerSize;
            n = std::min(count - done, w->dataBytes - at);
            if (w->data != nullptr)
                std::memcpy(dst + done, w->data + at, static_cast<std::size_t>(n));
            else
                std::memset(dst + done, 0, static_cast<std::size_t>(n));
        }
        done += n;
        w->position += n;
    }
    return done;
}
sf_count_t VwWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t VwTell(void* user) {
    return static_cast<VirtualWave*>(user)->position;
}

SF_VIRTUAL_IO kVirtualIo{VwLength, VwSeek, VwRead, VwWrite, VwTell};

SNDFILE* OpenWave(VirtualWave& wave, SF_INFO* info) {
    std::memset(info, 0, sizeof(*info));
    SNDFILE* f = sf_open_virtual(&kVirtualIo, SFM_READ, info, &wave);
    if (f == nullptr) return nullptr;
    if (info->channels <= 0 || info->samplerate <= 0 || info->frames < 0) {
        sf_close(f);
        return nullptr;
    }
    return f;
}

// MPEG frames differ in size: a stated block is no unit of that data.
bool IsMpeg(const AcmStream& s) {
    return s.source.wFormatTag == 0x0050 || s.source.wFormatTag == 0x0055;
}

// The source bytes that are whole blocks. A block cut short at the end is not converted: its
// decoder would fill the missing bytes with what it held before.
DWORD WholeBlockBytes(const AcmStream& s, DWORD bytes) {
    return IsMpeg(s) ? bytes : bytes - bytes % s.source.nBlockAlign;
}

// Source frames in `bytes` of whole blocks as the decoder counts them from the sizes alone; 0 or
// less when it cannot tell. It takes an odd "data" chunk to run on into a pad byte and counts
// (and decodes) a block starting there, so an odd count is asked for as twice the bytes.
sf_count_t FramesFromSize(const AcmStream& s, DWORD bytes) {
    const bool twice = !IsMpeg(s) && (bytes & 1u) != 0 && bytes <= 0x7FFFFFFFu;
    VirtualWave wave(s.format, nullptr, twice ? bytes * 2 : bytes);
    SF_INFO info;
    SNDFILE* f = OpenWave(wave, &info);
    if (f == nullptr) return -1;
    sf_close(f);
    return twice ? info.frames / 2 : info.frames;
}

// 0 when the output would pass either bound, checked before anything is allocated for it.
DWORD OutputBytes(const AcmStream& s, double sourceFrames, DWORD inputBytes) {
    const double frames =
        sourceFrames * s.target.nSamplesPerSec / static_cast<double>(s.source.nSamplesPerSec);
    if (frames * s.target.nBlockAlign > static_cast<double>(inputBytes) * kMaxSoundExpansion)
        return 0;
    // Room for the resampler's rounding.
    const double bytes = (frames + 64.0) * s.target.nBlockAlign;
    if (bytes > static_cast<double>(kAcmMaxOutputBytes)) return 0;
    return static_cast<DWORD>(bytes);
}

}  // namespace

MMRESULT acmStreamOpen(HACMSTREAM* stream, const std::uint8_t* source, DWORD sourceBytes,
                       const WAVEFORMATEX* target) {
    if (stream == nullptr || source == nullptr || target == nullptr) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    // The record's fixed part must be there; a PCM-style 16-byte record has no extra-size field.
    if (sourceBytes < 16) return ACMERR_NOTPOSSIBLE;
    if (target->wFormatTag != WAVE_FORMAT_PCM || target->wBitsPerSample != 16 ||
        target->nChannels < 1 || target->nChannels > 2 || target->nSamplesPerSec == 0)
        return ACMERR_NOTPOSSIBLE;
    auto* s = new (std::nothrow) AcmStream;
    if (s == nullptr) return MMSYSERR_NOMEM;
    s->format.assign(source, source + sourceBytes);
    std::memcpy(&s->source, source, std::min<DWORD>(sourceBytes, sizeof(WAVEFORMATEX)));
    if (sourceBytes < sizeof(WAVEFORMATEX)) s->source.cbSize = 0;
    s->target = *target;
    if (s->source.nChannels == 0 || s->source.nSamplesPerSec == 0 || s->source.nBlockAlign == 0) {
        delete s;
        return ACMERR_NOTPOSSIBLE;
    }
    *stream = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD inputBytes, DWORD* outputBytes, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (outputBytes == nullptr || flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALPARAM;
    *outputBytes = 0;
    inputBytes = WholeBlockBytes(*stream, inputBytes);
    // The decoder tells the length from the sizes alone for block formats; for others the
    // stated byte rate bounds it.
    const sf_count_t counted = FramesFromSize(*stream, inputBytes);
    double frames = counted > 0 ? static_cast<double>(counted) : -1.0;
    if (frames < 0.0 && stream->source.nAvgBytesPerSec > 0)
        frames = (static_cast<double>(inputBytes) / stream->source.nAvgBytesPerSec * 1.25 + 0.1) *
                 stream->source.nSamplesPerSec;
    if (frames < 0.0) return ACMERR_NOTPOSSIBLE;
    *outputBytes = OutputBytes(*stream, frames, inputBytes);
    return *outputBytes == 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER) ||
        header->pbSrc == nullptr || header->pbDst == nullptr)
        return MMSYSERR_INVALPARAM;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr) return MMSYSERR_INVALPARAM;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr) return MMSYSERR_INVALPARAM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    const DWORD used = WholeBlockBytes(*stream, header->cbSrcLength);
    // Reading stops at the whole blocks' frames, before any block the decoder would make up.
    sf_count_t left = IsMpeg(*stream) ? 0 : FramesFromSize(*stream, used);
    if (left <= 0) left = std::numeric_limits<sf_count_t>::max();
    VirtualWave wave(stream->format, header->pbSrc, used);
    SF_INFO info;
    SNDFILE* f = OpenWave(wave, &info);
    if (f == nullptr) return ACMERR_NOTPOSSIBLE;
    // More channels than a surround layout are not a sound we convert.
    if (info.channels > 8) {
        sf_close(f);
        return ACMERR_NOTPOSSIBLE;
    }
    // Decoded chunk by chunk and resampled as it comes, so memory stays one chunk whatever the
    // file says; the output stops when the destination is full.
    const auto channels = static_cast<std::size_t>(stream->target.nChannels);
    const std::size_t room = header->cbDstLength / stream->target.nBlockAlign;  // output frames
    const double step = static_cast<double>(info.samplerate) / stream->target.nSamplesPerSec;
    constexpr sf_count_t kChunkFrames = 4096;
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
    // Source frames in the target's channels, from source frame `first` on: the last frame of
    // the previous chunk, then the current chunk.
    std::vector<float> held;
    held.reserve(static_cast<std::size_t>(kChunkFrames + 1) * channels);
    std::int64_t first = 0;
    std::size_t produced = 0;
    bool ended = false;
    while (produced < room && !ended) {
        const sf_count_t got =
            left > 0 ? sf_readf_float(f, chunk.data(), std::min(kChunkFrames, left)) : 0;
        ended = got <= 0;
        if (got > 0) left -= got;
        if (!held.empty()) {
            const std::size_t count = held.size() / channels;
            first += static_cast<std::int64_t>(count) - 1;
            held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(channels));
        }
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = chunk.data() + i * info.channels;
            if (channels == 1) {
                // Mono is the mean of the channels.
                float sum = 0.0f;
                for (int c = 0; c < info.channels; ++c) sum += frame[c];
                held.push_back(sum / static_cast<float>(info.channels));
            } else {
                held.push_back(frame[0]);
                held.push_back(frame[info.channels > 1 ? 1 : 0]);
            }
        }
        if (held.empty()) break;
        const std::int64_t last = first + static_cast<std::int64_t>(held.size() / channels) - 1;
        // Output frame i reads source frames floor(i * step) and the next; at the end of the
        // stream the last source frame stands alone.
        while (produced < room) {
            const double at = static_cast<double>(produced) * step;
            const auto j = static_cast<std::int64_t>(at);
            if (j > last || (j == last && !ended)) break;
            const std::int64_t k = std::min(j + 1, last);
            const auto frac = static_cast<float>(at - static_cast<double>(j));
            for (std::size_t c = 0; c < channels; ++c) {
                const float a = held[static_cast<std::size_t>(j - first) * channels + c];
                const float b = held[static_cast<std::size_t>(k - first) * channels + c];
                const float v = std::clamp((a + (b - a) * frac) * 32768.0f, -32768.0f, 32767.0f);
                const auto sample = static_cast<std::int16_t>(std::lround(v));
                const std::size_t byte = (produced * channels + c) * 2;
                header->pbDst[byte] = static_cast<std::uint8_t>(sample & 0xFF);
                header->pbDst[byte + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
            }
            ++produced;
        }
    }
    sf_close(f);
    header->cbDstLengthUsed = static_cast<DWORD>(produced * stream->target.nBlockAlign);
    header->cbSrcLengthUsed = used;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    delete stream;
    return MMSYSERR_NOERROR;
}

}  // namespace vemtrax
