/*
 * Emulates a DirectSound device and its buffers on top of the shared mixer, which plays on SDL's
 * default output. DirectSoundCreate hands out a DirectSoundDevice. Once SetCooperativeLevel has
 * run, the device creates either a PrimaryBuffer, which only reports the mixer's output format or
 * sets its rate, or a SecondaryBuffer, which joins the mixer as a voice. Callers Lock a secondary
 * buffer, write bytes and Unlock it; Unlock converts the written region into the voice's sample
 * form, and the mixer's calls to Mix resample it by a fixed-point step and move the play position
 * on. Each object counts its references and deletes itself at zero; the device and each secondary
 * buffer hold the mixer from construction to destruction.
 */
#include "platform/sound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/sound/mix_kernels.h"
#include "platform/sound/mixer.h"

namespace vemtrax {

namespace {

// Set through SetDirectSoundUnavailable. While it is true, DirectSoundCreate fails with
// DSERR_NODRIVER; enumeration does not look at it.
std::atomic<bool> g_unavailable{false};

// The formats a secondary buffer plays: PCM, mono or stereo, 8 or 16 bits, with a consistent
// block alignment. Extra bytes of a PCM format are ignored, as the format defines none.
bool IsPlayableFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    // The block alignment must equal the bytes of one frame: 4 for 16-bit stereo, 1 for 8-bit
    // mono. Any other value is refused.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// A game-facing sound buffer that is also a mixer voice. It joins the voice list when constructed
// and leaves it only in its private destructor, which is reached through Release.
class SecondaryBuffer final : public IDirectSoundBuffer, public MixerVoice {
  public:
    // New buffers hold silence.
    SecondaryBuffer(DWORD flags, const WAVEFORMATEX& format, DWORD bytes)
        : flags_(flags), format_(format), samples_(format.wBitsPerSample, format.nChannels, bytes) {
        // Cleared so that GetFormat reports a plain PCM format, whatever extra byte count the
        // caller passed.
        format_.cbSize = 0;
        frames_ = samples_.Frames();
        // Playback starts at the format's own rate; SetFrequency changes only this copy, never
        // format_.
        frequency_ = format_.nSamplesPerSec;
        // The mixer is acquired before the voice joins it, and the destructor undoes both steps in
        // reverse order.
        AcquireMixer();
        AddMixerVoice(this);
    }

    ULONG AddRef() override { return ++refs_; }
    // Returns the count after the decrement. At zero the object is deleted, so the caller must not
    // touch it again.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
        std::lock_guard<std::mutex> lock(MixerMutex());
        // The whole-frame part of the fixed-point position times the frame size: frame 100 of a
        // 16-bit stereo buffer gives byte 400.
        const DWORD play = static_cast<DWORD>(static_cast<std::size_t>(position_ >> kPositionBits) *
                                              format_.nBlockAlign);
        if (playCursor != nullptr) *playCursor = play;
        if (writeCursor != nullptr) {
            // The mixer reads ahead of the play cursor by about 10 ms while playing.
            DWORD lead = 0;
            // frequency_/100 frames is 10 ms of source. At 22050 Hz stereo 16-bit that is 220
            // frames, or 880 bytes.
            if (playing_) lead = (frequency_ / 100) * format_.nBlockAlign;
            // The write cursor wraps modulo the buffer size; the zero-size case avoids a modulo by
            // zero.
            const DWORD size = static_cast<DWORD>(samples_.ByteSize());
            *writeCursor = size == 0 ? 0 : static_cast<DWORD>((play + lead) % size);
        }
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        // With no format pointer, the call only reports the size needed, and `written` is then
        // required.
        if (format == nullptr) {
            if (written == nullptr) return DSERR_INVALIDPARAM;
            *written = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        // Copies at most a WAVEFORMATEX; a smaller `size` truncates the copy.
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &format_, n);
        if (written != nullptr) *written = n;
        return DS_OK;
    }

    HRESULT GetVolume(LONG* volume) override {
        if (volume == nullptr) return DSERR_INVALIDPARAM;
        // Volume, pan and frequency work only if the matching capability flag was given when the
        // buffer was created.
        if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *volume = volume_;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override {
        if (pan == nullptr) return DSERR_INVALIDPARAM;
        if ((flags_ & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *pan = pan_;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (frequency == nullptr) return DSERR_INVALIDPARAM;
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *frequency = frequency_;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(MixerMutex());
        *status = 0;
        // The looping bit is reported only while the buffer is playing.
        if (playing_) *status |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                 DWORD* bytes2, DWORD flags) override {
        // part2 and bytes2 are checked further on, and only when the region wraps.
        if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
        const DWORD size = static_cast<DWORD>(samples_.ByteSize());
        std::lock_guard<std::mutex> lock(MixerMutex());
        // A second Lock before Unlock is refused.
        if (locked_) return DSERR_INVALIDCALL;
        // The whole-buffer flag overrides both the caller's offset and byte count.
        if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
            offset = 0;
            bytes = size;
        } else if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
            // Places the offset at the write cursor, computed as in GetCurrentPosition; the
            // caller's byte count is kept.
            DWORD lead = playing_ ? (frequency_ / 100) * format_.nBlockAlign : 0;
            offset = static_cast<DWORD>(
                (static_cast<std::size_t>(position_ >> kPositionBits) * format_.nBlockAlign +
                 lead) %
                size);
        }
        // Checked after the flags, so a caller's offset is only tested when it is actually used.
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // The region is split at the buffer's end. With size 1000, offset 800 and 300 bytes, part1
        // is 200 bytes at 800 and part2 is 100 bytes at 0.
        const DWORD first = std::min(bytes, size - offset);
        *part1 = samples_.Bytes() + offset;
        *bytes1 = first;
        if (first < bytes) {
            if (part2 == nullptr || bytes2 == nullptr) return DSERR_INVALIDPARAM;
            *part2 = samples_.Bytes();
            *bytes2 = bytes - first;
        } else {
            if (part2 != nullptr) *part2 = nullptr;
            if (bytes2 != nullptr) *bytes2 = 0;
        }
        // While locked the mixer does not read the samples, so the caller writes them without
        // racing the audio thread; the buffer keeps its time and plays silence meanwhile.
        locked_ = true;
        lockOffset_ = offset;
        lockBytes_ = bytes;
        return DS_OK;
    }

    HRESULT Unlock(void* part1, DWORD, void*, DWORD) override {
        {
            std::lock_guard<std::mutex> lock(MixerMutex());
            // Only part1 is checked, against the buffer's bounds. The region converted is the one
            // recorded at Lock; the sizes passed here are ignored.
            if (!locked_ || part1 == nullptr) return DSERR_INVALIDPARAM;
            const auto* p = static_cast<std::uint8_t*>(part1);
            if (p < samples_.Bytes() || p >= samples_.Bytes() + samples_.ByteSize())
                return DSERR_INVALIDPARAM;
        }
        // The written samples take the mixer's form once, here. Still locked, the buffer is not
        // read by the mixer, so a long conversion does not hold up the audio thread.
        samples_.Written(lockOffset_, lockBytes_);
        // The lock is taken again so that the extra end frame follows the current looping_ (Play
        // may have changed it during the conversion) before the mixer may read the samples.
        std::lock_guard<std::mutex> lock(MixerMutex());
        samples_.SetLooping(looping_);
        locked_ = false;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        std::lock_guard<std::mutex> lock(MixerMutex());
        playing_ = true;
        // The looping flag replaces the previous one. The position is not rewound, so Play after
        // Stop resumes where playback left off.
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        // A locked buffer may be converting; its Unlock sets the extra frame.
        if (!locked_) samples_.SetLooping(looping_);
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        std::lock_guard<std::mutex> lock(MixerMutex());
        // A position equal to the byte size is accepted; it lands on frame frames_ and so becomes
        // 0. A position inside a frame is truncated to that frame.
        if (position > samples_.ByteSize()) return DSERR_INVALIDPARAM;
        const std::uint64_t frame = position / format_.nBlockAlign;
        position_ = frame < frames_ ? frame << kPositionBits : 0;
        return DS_OK;
    }

    // A secondary buffer's format is fixed when it is created.
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

    HRESULT SetVolume(LONG volume) override {
        if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
        // Both setters recompute the two channel gains under the mixer lock, so Mix never sees a
        // half-updated pair.
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(MixerMutex());
        volume_ = volume;
        UpdateGains();
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override {
        if ((flags_ & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(MixerMutex());
        pan_ = pan;
        UpdateGains();
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override {
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL restores the format's own rate before the range check.
        if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(MixerMutex());
        frequency_ = frequency;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::mutex> lock(MixerMutex());
        // Stop keeps position_, so a later Play continues from the same point.
        playing_ = false;
        return DS_OK;
    }

    void Mix(float* out, int frames, int outputRate) override {
        // Returns without touching `out` when there is nothing to add; voices add into the shared
        // output.
        if (!playing_ || frames_ == 0 || outputRate <= 0) return;
        // Source frames per output frame, in fixed point. Playing 22050 Hz into 44100 Hz gives
        // half of 1 << kPositionBits.
        const std::uint64_t step = (static_cast<std::uint64_t>(frequency_) << kPositionBits) /
                                   static_cast<std::uint64_t>(outputRate);
        const std::uint64_t length = static_cast<std::uint64_t>(frames_) << kPositionBits;
        // A zero step would never move the position and would divide by zero in toEnd.
        if (step == 0) return;
        // While locked, time still passes but nothing is mixed, so the buffer stays in step with
        // the clock.
        if (locked_) {
            Advance(step, frames, length);
            return;
        }
        int done = 0;
        while (done < frames) {
            // The frames before the end: every position read stays inside the buffer, and the
            // frame after the last is the extra one (the first again when looping).
            const std::uint64_t toEnd = (length - position_ + step - 1) / step;
            // toEnd rounds up. With 2.5 steps left before the end it is 3, and the positions read
            // at 0, 1 and 2 steps all lie below length.
            const int n = static_cast<int>(std::min<std::uint64_t>(toEnd, frames - done));
            samples_.Mix(out + 2 * static_cast<std::size_t>(done), n, position_, step, left_,
                         right_);
            done += n;
            // A one-shot buffer that reaches its end leaves the rest of `out` untouched.
            if (!Advance(step, n, length)) break;
        }
    }

  private:
    // Private, so the only way to destroy the buffer is the last Release.
    ~SecondaryBuffer() override {
        RemoveMixerVoice(this);
        ReleaseMixer();
    }

    // Moves the play position on by `frames` output frames; a buffer played once stops at its
    // end and rewinds to 0, so a later Play starts it again from the beginning. Returns false
    // when it stopped.
    bool Advance(std::uint64_t step, int frames, std::uint64_t length) {
        // In pieces, so that step * frames cannot overflow however long the mixer waited.
        while (frames > 0) {
            // At most 65536 frames per piece keeps step * n small however many frames have piled
            // up.
            const int n = std::min(frames, 1 << 16);
            position_ += step * static_cast<std::uint64_t>(n);
            frames -= n;
            if (position_ < length) continue;
            // A buffer played once is stopped and rewound at the first piece that crosses the end.
            if (!looping_) {
                playing_ = false;
                position_ = 0;
                return false;
            }
            // A looping buffer wraps by modulo, which also drops any whole loops the piece skipped
            // over.
            position_ %= length;
        }
        return true;
    }

    // Volume and pan as the two channels' gains, with the 1/32768 of a 16-bit sample.
    void UpdateGains() {
        // Volume attenuates both channels. A positive (right) pan then attenuates the left one by
        // the pan's size, and a negative pan the right one: pan 500 cuts the left as a volume of
        // -500 would.
        float left = AttenuationGain(volume_) / 32768.0f;
        float right = left;
        if (pan_ > 0) left *= AttenuationGain(-pan_);
        if (pan_ < 0) right *= AttenuationGain(pan_);
        left_ = left;
        right_ = right;
    }

    // Starts at 1 for the reference handed to the creator.
    std::atomic<ULONG> refs_{1};
    const DWORD flags_;
    WAVEFORMATEX format_;
    VoiceSamples samples_;
    // Fixed at construction, so Mix and SetCurrentPosition can use it freely.
    std::size_t frames_ = 0;
    // Guarded by the mixer lock.
    std::uint64_t position_ = 0;  // fixed point, kPositionBits of fraction
    DWORD frequency_ = 0;
    LONG volume_ = 0;
    LONG pan_ = 0;
    float left_ = 1.0f / 32768.0f;
    float right_ = 1.0f / 32768.0f;
    bool playing_ = false;
    bool looping_ = false;
    bool locked_ = false;
    // The region of the current lock, converted at Unlock.
    DWORD lockOffset_ = 0;
    DWORD lockBytes_ = 0;
};

// The primary buffer only carries the output format.
class PrimaryBuffer final : public IDirectSoundBuffer {
  public:
    // Whether the device was at priority level when this buffer was made; a later level change
    // does not alter it.
    explicit PrimaryBuffer(bool priority) : priority_(priority) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play != nullptr) *play = 0;
        if (write != nullptr) *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        // Always 16-bit stereo at the mixer's current rate; the average byte rate is that rate
        // times 4.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, static_cast<DWORD>(MixerOutputRate()), 0, 4, 16, 0};
        f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
        // Unlike a secondary buffer, a null format is an error here, not a size query.
        if (format == nullptr) return DSERR_INVALIDPARAM;
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &f, n);
        if (written != nullptr) *written = n;
        return DS_OK;
    }
    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
    // Always reported as playing and looping, whatever Play or Stop did.
    HRESULT GetStatus(DWORD* status) override {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    // The primary buffer has no samples, so it can never be locked.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override {
        return DSERR_PRIOLEVELNEEDED;
    }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    // Any PCM format is accepted; its rate becomes the mixer's output rate (the output stays
    // 16-bit stereo, which every device takes through SDL's conversion).
    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!priority_) return DSERR_PRIOLEVELNEEDED;
        if (format == nullptr || !IsPlayableFormat(*format)) return DSERR_BADFORMAT;
        SetMixerOutputRate(static_cast<int>(format->nSamplesPerSec));
        return DS_OK;
    }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }

  private:
    ~PrimaryBuffer() override = default;
    std::atomic<ULONG> refs_{1};
    bool priority_;
};

class DirectSoundDevice final : public IDirectSound {
  public:
    // The device keeps the mixer acquired for its whole lifetime, even with no buffers.
    DirectSoundDevice() { AcquireMixer(); }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                              void* outer) override {
        // Aggregation is not supported, so `outer` must be null.
        if (desc == nullptr || buffer == nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        // level_ stays 0 until SetCooperativeLevel succeeds, so no buffer can be made before that
        // call.
        if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
            // A primary buffer takes neither a size nor a format.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
            *buffer = new PrimaryBuffer(level_ >= DSSCL_PRIORITY);
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (!IsPlayableFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        // Allocating the object or its sample storage can throw; the failure becomes an HRESULT
        // instead of an exception.
        try {
            *buffer = new SecondaryBuffer(desc->dwFlags, *desc->lpwfxFormat, desc->dwBufferBytes);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT GetCaps(DSCAPS* caps) override {
        if (caps == nullptr) return DSERR_INVALIDPARAM;
        caps->dwFlags =
            DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        // The window is required but not stored. Levels outside DSSCL_NORMAL to 3 are refused.
        if (window == nullptr || level < DSSCL_NORMAL || level > 3) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

    HRESULT GetSpeakerConfig(DWORD* config) override {
        if (config == nullptr) return DSERR_INVALIDPARAM;
        *config = speakers_;
        return DS_OK;
    }
    HRESULT SetSpeakerConfig(DWORD config) override {
        // Stored without any check and only ever reported back; it does not affect the mix.
        speakers_ = config;
        return DS_OK;
    }

  private:
    ~DirectSoundDevice() override { ReleaseMixer(); }
    std::atomic<ULONG> refs_{1};
    DWORD level_ = 0;
    DWORD speakers_ = DSSPEAKER_STEREO;
};

}  // namespace

// The device identifier is ignored.
HRESULT DirectSoundCreate(const SoundDeviceGuid*, IDirectSound** sound, void* outer) {
    if (sound == nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (g_unavailable) return DSERR_NODRIVER;
    // Every device plays through the one mixer on SDL's default output.
    *sound = new DirectSoundDevice();
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    // Balanced by the SDL_QuitSubSystem below, so enumeration leaves SDL's audio as it found it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
    const char* driver = SDL_GetCurrentAudioDriver();
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name == nullptr) continue;
        // The identifier is a hash of the name, so a device keeps it across runs.
        SoundDeviceGuid guid{};
        // A 64-bit FNV-1a hash of the device name.
        std::uint64_t h = 1469598103934665603ull;
        for (const char* p = name; *p != '\0'; ++p)
            h = (h ^ static_cast<std::uint8_t>(*p)) * 1099511628211ull;
        // The eight hash bytes fill the 16-byte identifier twice. The last byte is then replaced
        // by the device index, so two devices with the same name still differ.
        for (int b = 0; b < 16; ++b) guid.bytes[b] = static_cast<std::uint8_t>(h >> (8 * (b % 8)));
        guid.bytes[15] = static_cast<std::uint8_t>(i);
        // A callback that returns false stops the enumeration early.
        if (!callback(&guid, name, driver != nullptr ? driver : "", context)) break;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return DS_OK;
}

void SetDirectSoundUnavailable(bool unavailable) {
    g_unavailable = unavailable;
}

}  // namespace vemtrax
