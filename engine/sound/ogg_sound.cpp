// Ogg Vorbis sounds: the whole stream decoded at load into one 16-bit buffer.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "engine/shell/debug_log.h"
#include "engine/sound/sound_kinds.h"

namespace vemtrax {

namespace {

// Ogg buffers take volume, pan and frequency like WAV buffers, so the engine's setters act on
// every sound kind alike.
constexpr DWORD kOggBufferFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

// A run of this many holes in a row ends the decoding as a broken stream.
constexpr int kMaxHolesInARow = 64;

void LogFailure(const DXString& name, const char* why) {
    DebugLog(Concat(Concat(DXString("Sound: "), name), Concat(DXString(": "), DXString(why))));
}

}  // namespace

int OggSound::Load(const DXString& path) {
    std::FILE* file = std::fopen(path.CStr(), "rb");
    if (file == nullptr) {
        LogFailure(path, "cannot be opened");
        return 0;
    }
    return LoadFrom(file, path);
}

int OggSound::LoadFrom(std::FILE* file, const DXString& name) {
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) != 0) {
        // A stream the decoder refused is still ours to close.
        std::fclose(file);
        LogFailure(name, "not an Ogg Vorbis stream");
        return 1;
    }
    // From here the decoder owns the stream and ov_clear closes it.
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t samples = ov_pcm_total(&vf, -1);
    if (info == nullptr || info->channels < 1 || info->rate <= 0 || samples < 0) {
        ov_clear(&vf);
        LogFailure(name, "no stream information");
        return 1;
    }
    const auto channels = static_cast<std::size_t>(info->channels);
    if (static_cast<std::uint64_t>(samples) > kMaxDecodedSoundBytes / 2 / channels) {
        ov_clear(&vf);
        LogFailure(name, "longer than a sound may be");
        return 1;
    }
    if (device == nullptr) {
        ov_clear(&vf);
        LogFailure(name, "no sound device");
        return 1;
    }
    const DWORD size = static_cast<DWORD>(static_cast<std::size_t>(samples) * 2 * channels);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(std::min(info->channels, 0xFFFF));
    format.nSamplesPerSec = static_cast<DWORD>(info->rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 18;

    ComPtr<IDirectSoundBuffer> temp;
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, size, 0, &format};
    void* part = nullptr;
    DWORD bytes = 0;
    if (FAILED(device->CreateSoundBuffer(&desc, temp.GetAddressOf(), nullptr)) ||
        FAILED(temp->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        temp.Reset();
        ov_clear(&vf);
        LogFailure(name, samples == 0 ? "no samples" : "no buffer for its format or length");
        return 1;
    }
    char* pcm = static_cast<char*>(part);
    DWORD position = 0;
    int holes = 0;
    int section = 0;
    while (position < bytes) {
        const long room = static_cast<long>(std::min<DWORD>(bytes - position, 1u << 20));
        const long got = ov_read(&vf, pcm + position, room, 0, 2, 1, &section);
        if (got == 0) break;
        // A hole (lost or damaged pages) is skipped; any other error ends the decoding and
        // keeps what was decoded before it.
        if (got == OV_HOLE && ++holes <= kMaxHolesInARow) continue;
        if (got < 0) {
            LogFailure(name, "stream broken; keeping what was decoded");
            break;
        }
        holes = 0;
        position += static_cast<DWORD>(got);
    }
    // Whole frames only.
    position -= position % format.nBlockAlign;
    temp->Unlock(part, bytes, nullptr, 0);

    desc.dwFlags = kOggBufferFlags;
    desc.dwBufferBytes = position;
    if (FAILED(device->CreateSoundBuffer(&desc, buffer.ReleaseAndGetAddressOf(), nullptr))) {
        buffer.Reset();
        LogFailure(name, "nothing decoded");
    } else {
        void* own = nullptr;
        DWORD ownBytes = 0;
        void* from = nullptr;
        DWORD fromBytes = 0;
        if (SUCCEEDED(
                buffer->Lock(0, 0, &own, &ownBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
            if (SUCCEEDED(
                    temp->Lock(0, 0, &from, &fromBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
                std::memcpy(own, from, std::min(ownBytes, fromBytes));
                temp->Unlock(from, fromBytes, nullptr, 0);
            }
            buffer->Unlock(own, ownBytes, nullptr, 0);
        }
    }
    temp.Reset();
    ov_clear(&vf);
    return 1;
}

HRESULT OggSound::Play() {
    if (buffer == nullptr) return E_FAIL;
    stopped = 0;
    return buffer->Play(0, 0, loop != 0 ? DSBPLAY_LOOPING : 0);
}

}  // namespace vemtrax
