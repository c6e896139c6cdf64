// The sound table and the sound kinds behind the handles. Internal to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/dxstring.h"
#include "platform/com_ptr.h"
#include "platform/sound/dsound.h"
#include "platform/sound/media_graph.h"
#include "platform/sound/mmio.h"

namespace vemtrax {

class Sound {
  public:
    // The ten operations, in slot order.
    virtual int Load(const DXString& path) = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Rewind() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(float x) = 0;
    virtual HRESULT SetFrequency(int hz) = 0;
    virtual HRESULT SetPan(float x) = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsStopped() = 0;
    virtual ~Sound() = default;

    BYTE loop = 0;
};

class WavSound : public Sound {
  public:
    // Buffers are made on `onDevice` (not owned; it outlives the sound). Without one, loading
    // makes no buffer.
    explicit WavSound(IDirectSound* onDevice) : device(onDevice) {}
    ~WavSound() override;
    int Load(const DXString& path) override;
    HRESULT Play() override;
    HRESULT Pause() override;
    HRESULT Rewind() override;
    HRESULT Stop() override;
    HRESULT SetVolume(float x) override;
    HRESULT SetFrequency(int hz) override;
    HRESULT SetPan(float x) override;
    bool IsPlaying() override;
    bool IsStopped() override;

    // Reads the open file's format and data chunks into a new buffer (everything Load does after
    // opening the file); `name` is for the log. The file stays open.
    void LoadFrom(HMMIO file, const DXString& name);
    IDirectSoundBuffer* Buffer() const { return buffer.Get(); }

  protected:
    IDirectSound* device;
    ComPtr<IDirectSoundBuffer> buffer;
    BYTE stopped = 0;
};

// Differs from a WAV sound in loading and in that Play loops in the buffer when the loop flag
// is set at that moment.
class OggSound : public WavSound {
  public:
    using WavSound::WavSound;
    int Load(const DXString& path) override;
    HRESULT Play() override;

    // Decodes an open C stream; the stream is closed exactly once, whatever happens.
    int LoadFrom(std::FILE* file, const DXString& name);
};

// Duration and position (100-nanosecond units) stored by the last end test of an MP3 sound.
struct Mp3Clock {
    std::int64_t duration = 0;
    std::int64_t position = 0;
};

class Mp3Sound : public Sound {
  public:
    // End tests write into `into` (not owned; it outlives the sound), or nowhere when null.
    explicit Mp3Sound(Mp3Clock* into) : clock(into) {}
    int Load(const DXString& path) override;
    HRESULT Play() override;
    HRESULT Pause() override;
    HRESULT Rewind() override;
    HRESULT Stop() override;
    HRESULT SetVolume(float x) override;
    HRESULT SetFrequency(int hz) override;
    HRESULT SetPan(float x) override;
    bool IsPlaying() override;
    bool IsStopped() override;

    int State() const { return state; }

  private:
    // Reads duration and position into the clock; true at the end.
    bool AtEnd();

    Mp3Clock* clock;
    ComPtr<IGraphBuilder> graph;
    DXString path;
    int state = 0;  // 0 nothing loaded, 1 stopped, 2 paused, 3 running
};

// Engine error codes of Mp3Sound's control operations in states that do not allow them.
constexpr HRESULT kMp3PlayNotAllowed = static_cast<HRESULT>(0x80000000u);
constexpr HRESULT kMp3PauseNotAllowed = static_cast<HRESULT>(0x80000001u);
constexpr HRESULT kMp3RewindNotAllowed = static_cast<HRESULT>(0x80000002u);
constexpr HRESULT kMp3StopNotAllowed = static_cast<HRESULT>(0x80000003u);
constexpr HRESULT kMp3VolumeNotAllowed = static_cast<HRESULT>(0x80000004u);

// Hundredths of a decibel for the volumes 0/64 .. 64/64.
extern const LONG VolumeTable[65];
// VolumeTable entry of a volume x, clamped to 0..1 (not a number counts as 0).
LONG VolumeFor(float x);

// Decoded sounds are bounded (256 MiB of samples); longer ones are refused.
constexpr std::size_t kMaxDecodedSoundBytes = std::size_t{256} << 20;

}  // namespace vemtrax
