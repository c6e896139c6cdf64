// WAV sounds: RIFF WAVE files read whole into one buffer, compressed data converted to 16-bit
// mono PCM at 22050 Hz. Also the buffer operations that Ogg sounds share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/shell/debug_log.h"
#include "engine/sound/sound_kinds.h"
#include "platform/sound/acm.h"

namespace vemtrax {

namespace {

// Every WAV buffer has frequency, pan and volume control and position notification.
constexpr DWORD kWavBufferFlags =
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY;

const WAVEFORMATEX kTargetFormat{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};

void LogFailure(const DXString& name, const char* why) {
    DebugLog(Concat(Concat(DXString("Sound: "), name), Concat(DXString(": "), DXString(why))));
}

// The sample count of the "fact" chunk, which compressed files carry because their blocks do not
// end with the sound; 0 when there is none (or it states 0, as writers that never learned the
// length leave it). The chunk may stand anywhere in the form, so the search starts at the form's
// start and the position is put back after.
DWORD FactSamples(HMMIO file, const MMCKINFO& riff) {
    const LONG resume = mmioSeek(file, 0, SEEK_CUR);
    if (resume < 0 || mmioSeek(file, static_cast<LONG>(riff.dwDataOffset + 4), SEEK_SET) < 0)
        return 0;
    MMCKINFO fact{};
    fact.ckid = MakeFourCC('f', 'a', 'c', 't');
    std::uint8_t b[4] = {};
    DWORD samples = 0;
    if (mmioDescend(file, &fact, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && fact.cksize >= 4 &&
        mmioRead(file, reinterpret_cast<char*>(b), 4) == 4)
        samples = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
                  (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
    mmioSeek(file, resume, SEEK_SET);
    return samples;
}

}  // namespace

// Stops the buffer before it is released, so a sound freed while playing is silenced first.
WavSound::~WavSound() {
    if (buffer != nullptr) buffer->Stop();
}

// Returns 0 on every path; whether the sound loaded shows only in the log and in whether a buffer
// exists.
int WavSound::Load(const DXString& path) {
    // MMIO_ALLOCBUF gives the file a read buffer, since the chunk searches and reads that follow
    // are many and small.
    HMMIO file = mmioOpen(path.CStr(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (file == nullptr) {
        LogFailure(path, "cannot be opened or is too large");
        return 0;
    }
    // The file stays open only for LoadFrom, and is closed whether or not it succeeded.
    LoadFrom(file, path);
    mmioClose(file, 0);
    return 0;
}

// The chunks are searched in this order: the RIFF WAVE form, then "fmt ", then "fact" for
// compressed formats, then "data". Any failure logs and returns with no buffer, so Play and the
// setters then return E_FAIL.
void WavSound::LoadFrom(HMMIO file, const DXString& name) {
    MMCKINFO riff{};
    riff.fccType = MakeFourCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        LogFailure(name, "not a RIFF WAVE file");
        return;
    }
    MMCKINFO chunk{};
    chunk.ckid = MakeFourCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        LogFailure(name, "no \"fmt \" chunk");
        return;
    }
    // Only the bytes the file holds are read: a stated size past the end is cut to them.
    std::vector<std::uint8_t> format(std::min<std::size_t>(chunk.cksize, mmioBytesLeft(file)));
    format.resize(static_cast<std::size_t>(
        mmioRead(file, reinterpret_cast<char*>(format.data()), static_cast<LONG>(format.size()))));
    // The 16-byte PCM record has no extra-size field; anything shorter is not a format.
    if (format.size() < 16) {
        LogFailure(name, "\"fmt \" chunk shorter than a format record");
        return;
    }
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, format.data(), std::min(format.size(), sizeof(wfx)));
    if (format.size() < sizeof(wfx)) wfx.cbSize = 0;
    // These three values are divisors later: nBlockAlign when the data is cut to whole frames, and
    // nSamplesPerSec in the frame count of the "fact" trim.
    if (wfx.nChannels == 0 || wfx.nSamplesPerSec == 0 || wfx.nBlockAlign == 0) {
        LogFailure(name, "format with no channels, rate or block alignment");
        return;
    }
    // Only compressed formats need the stated length, because PCM data ends exactly with the
    // sound.
    const DWORD statedSamples = wfx.wFormatTag != WAVE_FORMAT_PCM ? FactSamples(file, riff) : 0;

    // The chunk record is cleared so that nothing from the "fmt " search carries into the "data"
    // search.
    chunk = MMCKINFO{};
    chunk.ckid = MakeFourCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        LogFailure(name, "no \"data\" chunk");
        return;
    }
    std::vector<std::uint8_t> data;
    // For example, a chunk that states 100000 bytes with 60000 left in the file reads 60000 and
    // logs that it was cut.
    const std::size_t present = std::min<std::size_t>(chunk.cksize, mmioBytesLeft(file));
    if (present < chunk.cksize) LogFailure(name, "\"data\" chunk cut short; playing what is there");
    // A huge stated size that does fit in the file could still exceed memory, so allocation
    // failure is caught and logged rather than thrown.
    try {
        data.resize(present);
    } catch (const std::bad_alloc&) {
        LogFailure(name, "out of memory");
        return;
    }
    mmioRead(file, reinterpret_cast<char*>(data.data()), static_cast<LONG>(data.size()));

    const WAVEFORMATEX* playFormat = &wfx;
    if (wfx.wFormatTag != WAVE_FORMAT_PCM) {
        HACMSTREAM stream = nullptr;
        // Passes the whole format record as read from the file, extra bytes included, and asks the
        // converter for the fixed target format.
        if (acmStreamOpen(&stream, format.data(), static_cast<DWORD>(format.size()),
                          &kTargetFormat) != MMSYSERR_NOERROR) {
            LogFailure(name, "no converter for its format");
            return;
        }
        DWORD outBytes = 0;
        std::vector<std::uint8_t> converted;
        // ACM_STREAMSIZEF_SOURCE asks how many destination bytes the given source bytes may need,
        // which sizes the output buffer.
        bool ok = acmStreamSize(stream, static_cast<DWORD>(data.size()), &outBytes,
                                ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR;
        if (ok) {
            try {
                converted.resize(outBytes);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = data.data();
        header.cbSrcLength = static_cast<DWORD>(data.size());
        header.pbDst = converted.data();
        header.cbDstLength = static_cast<DWORD>(converted.size());
        // An empty data chunk counts as a failed conversion, so no zero-length conversion is
        // attempted.
        ok = ok && !data.empty() &&
             acmStreamPrepareHeader(stream, &header, 0) == MMSYSERR_NOERROR &&
             acmStreamConvert(stream, &header, 0) == MMSYSERR_NOERROR;
        // Unprepare and close run on every path once the stream is open, including after a failed
        // prepare or convert.
        acmStreamUnprepareHeader(stream, &header, 0);
        acmStreamClose(stream, 0);
        if (!ok) {
            LogFailure(name, "conversion failed");
            return;
        }
        // The last block's padding past the stated length is not part of the sound.
        std::size_t keep = header.cbDstLengthUsed;
        // The stated count is in source frames, so it is rescaled to the 22050 Hz target and
        // rounded up. For example, 44100 samples at 44100 Hz give 22050 frames, or 44100 bytes,
        // and a converter output of 45000 bytes is cut to 44100. The product is computed in 64
        // bits so large counts cannot overflow.
        if (statedSamples != 0) {
            const std::uint64_t frames =
                (static_cast<std::uint64_t>(statedSamples) * kTargetFormat.nSamplesPerSec +
                 wfx.nSamplesPerSec - 1) /
                wfx.nSamplesPerSec;
            keep = static_cast<std::size_t>(
                std::min<std::uint64_t>(keep, frames * kTargetFormat.nBlockAlign));
        }
        converted.resize(keep);
        data = std::move(converted);
        playFormat = &kTargetFormat;
    }

    // Whole frames only.
    data.resize(data.size() - data.size() % playFormat->nBlockAlign);
    // The device is checked only after decoding, so a file that is not a sound is still reported
    // as such when no device is open.
    if (device == nullptr) {
        LogFailure(name, "no sound device");
        return;
    }
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kWavBufferFlags, static_cast<DWORD>(data.size()), 0,
                      playFormat};
    // ReleaseAndGetAddressOf drops any buffer from an earlier load before the new one is made; on
    // failure the pointer is reset so the sound counts as unloaded.
    if (FAILED(device->CreateSoundBuffer(&desc, buffer.ReleaseAndGetAddressOf(), nullptr))) {
        buffer.Reset();
        LogFailure(name, "no buffer for its format or size");
        return;
    }
    void* part = nullptr;
    DWORD bytes = 0;
    // The whole buffer is locked at once, and the copy takes the smaller of the locked and decoded
    // sizes.
    if (FAILED(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        LogFailure(name, "buffer cannot be locked");
        return;
    }
    std::memcpy(part, data.data(), std::min<std::size_t>(bytes, data.size()));
    buffer->Unlock(part, bytes, nullptr, 0);
}

// Plays once from the current position, without looping. Clearing the flag means a sound that
// later ends by itself reads as neither playing nor stopped, which is the state the system's
// Update restarts for looping sounds.
HRESULT WavSound::Play() {
    if (buffer == nullptr) return E_FAIL;
    stopped = 0;
    return buffer->Play(0, 0, 0);
}

// Stops without rewinding, so the next Play resumes from the same position; the flag keeps Update
// from restarting the sound.
HRESULT WavSound::Pause() {
    if (buffer == nullptr) return E_FAIL;
    stopped = 1;
    return buffer->Stop();
}

// Only moves the position; a playing sound keeps playing from the start.
HRESULT WavSound::Rewind() {
    if (buffer == nullptr) return E_FAIL;
    return buffer->SetCurrentPosition(0);
}

// A stop that fails leaves the position as it was.
HRESULT WavSound::Stop() {
    if (buffer == nullptr) return E_FAIL;
    stopped = 1;
    const HRESULT hr = buffer->Stop();
    if (FAILED(hr)) return hr;
    return buffer->SetCurrentPosition(0);
}

HRESULT WavSound::SetVolume(float x) {
    if (buffer == nullptr) return E_FAIL;
    return buffer->SetVolume(VolumeFor(x));
}

HRESULT WavSound::SetFrequency(int hz) {
    if (buffer == nullptr) return E_FAIL;
    return buffer->SetFrequency(static_cast<DWORD>(hz));
}

HRESULT WavSound::SetPan(float x) {
    if (buffer == nullptr) return E_FAIL;
    // NaN is treated as centre. After clamping, 1 maps to -10000, DirectSound's full-left pan, and
    // 0.5 maps to -5000.
    if (std::isnan(x)) x = 0.0f;
    x = std::clamp(x, -1.0f, 1.0f);
    return buffer->SetPan(static_cast<LONG>(x * -10000.0f));
}

bool WavSound::IsPlaying() {
    if (buffer == nullptr) return false;
    DWORD status = 0;
    // A status that cannot be read counts as not playing.
    return SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

// Reports only the flag set by Pause and Stop, not the buffer's state.
bool WavSound::IsStopped() {
    return stopped != 0;
}

}  // namespace vemtrax
