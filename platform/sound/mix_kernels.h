// The mixer's inner loops and the form a sound buffer's samples take for them: signed 16-bit
// native samples, interleaved, so mixing never looks at the buffer's byte format again. Positions
// are fixed point, 32 bits of frame and 32 of fraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemtrax {

constexpr int kPositionBits = 32;
constexpr std::uint64_t kOneFrame = std::uint64_t{1} << kPositionBits;

// Adds `frames` stereo frames to `out` (full scale 1.0) from `src` (the voice's samples from its
// play position on). The gains include the 1/32768 of a 16-bit sample. These read exactly
// `frames` source frames: the voice plays at the output rate.
void MixMonoDirect(const std::int16_t* src, int frames, float left, float right, float* out);
void MixStereoDirect(const std::int16_t* src, int frames, float left, float right, float* out);

// The same at any rate: `position` (fixed point, relative to `src`) moves by `step` per output
// frame, and each frame interpolates linearly between the source frame it is in and the next, so
// `src` must hold one frame past the last position read. With a step of one frame and a whole
// position the result equals the direct form's, bit for bit.
void MixMonoResampled(const std::int16_t* src, std::uint64_t position, std::uint64_t step,
                      int frames, float left, float right, float* out);
void MixStereoResampled(const std::int16_t* src, std::uint64_t position, std::uint64_t step,
                        int frames, float left, float right, float* out);

// The output: `samples` values times `scale`, rounded to the nearest (ties to even) and clipped
// to 16 bits.
void ClipToS16(const float* in, std::size_t samples, float scale, std::int16_t* out);

// A sound buffer's samples as the mixer reads them, one frame longer than the buffer: the extra
// frame is what interpolation reads after the last (the first frame when looping, else the last
// held). Buffers of 16-bit whole frames are written in place, their bytes being these samples;
// 8-bit buffers (and 16-bit ones with a partial frame at the end) keep their bytes and convert
// whatever a write covered when it is done.
class VoiceSamples {
  public:
    // Silence of `bytes` bytes of `channels` (1, 2) of `bits` (8, 16); may throw bad_alloc.
    VoiceSamples(int bits, int channels, std::size_t bytes);

    std::uint8_t* Bytes() {
        return inPlace_ ? reinterpret_cast<std::uint8_t*>(pcm_.data()) : raw_.data();
    }
    std::size_t ByteSize() const { return bytes_; }
    std::size_t Frames() const { return frames_; }
    int Channels() const { return channels_; }

    // The bytes [offset, offset + bytes) were written (wrapping past the end): converts the
    // frames they touch. The mixer must not read meanwhile; SetLooping follows, as the first or
    // last frame may have changed.
    void Written(std::size_t offset, std::size_t bytes);
    // Sets the extra frame: a copy of the first frame when looping, else of the last.
    void SetLooping(bool looping);

    // Adds `frames` output frames from `position` (below Frames() << 32) on; the caller keeps
    // every position read below the end.
    void Mix(float* out, int frames, std::uint64_t position, std::uint64_t step, float left,
             float right) const;

  private:
    void Convert(std::size_t firstFrame, std::size_t endFrame);

    int bits_;
    int channels_;
    std::size_t bytes_;
    std::size_t frames_;
    bool inPlace_;
    std::vector<std::uint8_t> raw_;  // the buffer's bytes when they are not the samples
    std::vector<std::int16_t> pcm_;  // (frames_ + 1) * channels_ samples, at least
};

}  // namespace vemtrax
