/*
 * Mixes a voice's 16-bit samples into the interleaved stereo float buffer with a gain for each
 * side, and ClipToS16 turns the finished float mix into clipped 16-bit output. VoiceSamples keeps
 * the voice as 16-bit frames plus one guard frame, and keeps a raw copy to convert from unless the
 * bytes are already 16-bit little-endian whole frames. SetLooping sets the guard frame to the
 * first frame or to a copy of the last, so interpolation past the end reads the right neighbour.
 * VoiceSamples::Mix takes a fixed-point source position and step, and it picks the direct kernel,
 * the exact 2x/4x kernels or the general interpolating one.
 */
#include "platform/sound/mix_kernels.h"

#include <algorithm>
#include <bit>

namespace vemtrax {

namespace {

constexpr float kFractionScale = 1.0f / 4294967296.0f;  // 2^-32

// Reads the low 32 bits of a position as a fraction in [0, 1); 0x80000000 gives 0.5.
float Fraction(std::uint64_t position) {
    return static_cast<float>(static_cast<std::uint32_t>(position)) * kFractionScale;
}

// Rates of a half and a quarter of the output's (22050 and 11025 Hz under 44100): each source
// frame gives K output frames at the fractions j / K, which are exact, so these compute what the
// resampled loops compute, in an order the vectoriser takes.
template <int K>
void MixMonoUp(const std::int16_t* __restrict src, int groups, float left, float right,
               float* __restrict out) {
    // src[m + 1] is read for the last group too, so the frame after the run must exist; at the end
    // of the buffer, the guard frame supplies it.
    for (int m = 0; m < groups; ++m) {
        const float a = static_cast<float>(src[m]);
        const float d = static_cast<float>(src[m + 1]) - a;
#pragma GCC unroll 4
        for (int j = 0; j < K; ++j) {
            // For K = 4 the outputs are a, a + d/4, a + d/2 and a + 3d/4, and the next group
            // starts exactly at src[m + 1].
            const float s = a + d * (static_cast<float>(j) / K);
            out[2 * (m * K + j)] += s * left;
            out[2 * (m * K + j) + 1] += s * right;
        }
    }
}

// The stereo form: left and right interpolate separately, and the next frame's pair sits two
// samples on.
template <int K>
void MixStereoUp(const std::int16_t* __restrict src, int groups, float left, float right,
                 float* __restrict out) {
    for (int m = 0; m < groups; ++m) {
        const float l0 = static_cast<float>(src[2 * m]);
        const float r0 = static_cast<float>(src[2 * m + 1]);
        const float dl = static_cast<float>(src[2 * m + 2]) - l0;
        const float dr = static_cast<float>(src[2 * m + 3]) - r0;
#pragma GCC unroll 4
        for (int j = 0; j < K; ++j) {
            out[2 * (m * K + j)] += (l0 + dl * (static_cast<float>(j) / K)) * left;
            out[2 * (m * K + j) + 1] += (r0 + dr * (static_cast<float>(j) / K)) * right;
        }
    }
}

// Dispatches on the channel count; anything but 1 is taken as stereo.
template <int K>
void MixUp(const std::int16_t* src, int channels, int groups, float left, float right, float* out) {
    if (channels == 1) {
        MixMonoUp<K>(src, groups, left, right, out);
    } else {
        MixStereoUp<K>(src, groups, left, right, out);
    }
}

// The general path for either layout. The whole part of the position is already applied to src, so
// position here is only the fraction.
void MixResampled(const std::int16_t* src, int channels, std::uint64_t position, std::uint64_t step,
                  int frames, float left, float right, float* out) {
    if (channels == 1) {
        MixMonoResampled(src, position, step, frames, left, right, out);
    } else {
        MixStereoResampled(src, position, step, frames, left, right, out);
    }
}

}  // namespace

// The loops below are written for GCC's vectoriser: restrict pointers, a counted loop, no
// branches, gains that alternate left and right over interleaved samples. The ones that run at
// every mix go in blocks of 8 frames, an inner loop of a constant count that -O2's cheapest cost
// model vectorises too, and finish the rest one by one.
constexpr int kBlock = 8;

// Direct path: one source frame per output frame, with no interpolation; each mono sample goes to
// both sides with their own gains.
void MixMonoDirect(const std::int16_t* __restrict src, int frames, float left, float right,
                   float* __restrict out) {
    int i = 0;
    for (; i + kBlock <= frames; i += kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            const float s = static_cast<float>(src[i + j]);
            out[2 * (i + j)] += s * left;
            out[2 * (i + j) + 1] += s * right;
        }
    }
    for (; i < frames; ++i) {
        const float s = static_cast<float>(src[i]);
        out[2 * i] += s * left;
        out[2 * i + 1] += s * right;
    }
}

void MixStereoDirect(const std::int16_t* __restrict src, int frames, float left, float right,
                     float* __restrict out) {
    int i = 0;
    for (; i + kBlock <= frames; i += kBlock) {
        // j walks the 16 interleaved samples of the block, so even ones take the left gain and odd
        // ones the right.
        for (int j = 0; j < 2 * kBlock; j += 2) {
            out[2 * i + j] += static_cast<float>(src[2 * i + j]) * left;
            out[2 * i + j + 1] += static_cast<float>(src[2 * i + j + 1]) * right;
        }
    }
    for (; i < frames; ++i) {
        out[2 * i] += static_cast<float>(src[2 * i]) * left;
        out[2 * i + 1] += static_cast<float>(src[2 * i + 1]) * right;
    }
}

void MixMonoResampled(const std::int16_t* __restrict src, std::uint64_t position,
                      std::uint64_t step, int frames, float left, float right,
                      float* __restrict out) {
    // Each output's position is computed from the start rather than accumulated, so no iteration
    // depends on another. at + 1 is read even at a zero fraction, so the next frame or the guard
    // frame must be there.
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t p = position + static_cast<std::uint64_t>(i) * step;
        const std::size_t at = static_cast<std::size_t>(p >> kPositionBits);
        const float a = static_cast<float>(src[at]);
        const float b = static_cast<float>(src[at + 1]);
        const float s = a + (b - a) * Fraction(p);
        out[2 * i] += s * left;
        out[2 * i + 1] += s * right;
    }
}

void MixStereoResampled(const std::int16_t* __restrict src, std::uint64_t position,
                        std::uint64_t step, int frames, float left, float right,
                        float* __restrict out) {
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t p = position + static_cast<std::uint64_t>(i) * step;
        // Index of the frame's left sample: twice the whole frame number.
        const std::size_t at = 2 * static_cast<std::size_t>(p >> kPositionBits);
        const float frac = Fraction(p);
        const float l0 = static_cast<float>(src[at]);
        const float r0 = static_cast<float>(src[at + 1]);
        const float l1 = static_cast<float>(src[at + 2]);
        const float r1 = static_cast<float>(src[at + 3]);
        out[2 * i] += (l0 + (l1 - l0) * frac) * left;
        out[2 * i + 1] += (r0 + (r1 - r0) * frac) * right;
    }
}

void ClipToS16(const float* __restrict in, std::size_t samples, float scale,
               std::int16_t* __restrict out) {
    // Adding and taking away 1.5 * 2^23 rounds a value below 2^22 to a whole number in the
    // current (nearest) mode with plain vector adds, and keeps larger ones beyond the bounds; the
    // clip after it makes the conversion exact. A NaN compares false and becomes the lower bound.
    constexpr float kRound = 12582912.0f;
    const auto clip = [scale](float x) {
        float v = (x * scale + kRound) - kRound;
        v = v > -32768.0f ? v : -32768.0f;
        v = v < 32767.0f ? v : 32767.0f;
        return static_cast<std::int16_t>(static_cast<int>(v));
    };
    // samples counts interleaved values, two per stereo frame, so a block here is 16 of them. For
    // example, 40000.4 after scaling rounds to 40000 and clips to 32767.
    std::size_t i = 0;
    for (; i + 2 * kBlock <= samples; i += 2 * kBlock)
        for (std::size_t j = 0; j < 2 * kBlock; ++j) out[i + j] = clip(in[i + j]);
    for (; i < samples; ++i) out[i] = clip(in[i]);
}

// frames_ drops a trailing part frame, so 1001 bytes of 16-bit stereo hold 250 frames and can't be
// in place. In place means 16-bit whole frames on a little-endian machine; then no raw copy is
// kept and Written has nothing to do. Otherwise raw_ starts as silence: 0x80 for unsigned 8-bit, 0
// for 16-bit.
VoiceSamples::VoiceSamples(int bits, int channels, std::size_t bytes)
    : bits_(bits),
      channels_(channels),
      bytes_(bytes),
      frames_(bytes / static_cast<std::size_t>(channels * bits / 8)),
      inPlace_(bits == 16 && bytes % static_cast<std::size_t>(channels * 2) == 0 &&
               std::endian::native == std::endian::little) {
    const auto ch = static_cast<std::size_t>(channels);
    // One guard frame past the end, zero until SetLooping sets it, lets interpolation read at + 1
    // at the last frame.
    pcm_.assign((frames_ + 1) * ch, 0);
    if (!inPlace_) raw_.assign(bytes, bits == 8 ? std::uint8_t{0x80} : std::uint8_t{0});
}

// Converts the frames a write touched, and a range past the end wraps to the start. For example,
// with 1000 bytes of 16-bit stereo, offset 900 and 200 bytes convert frames 225..250 and then
// 0..25. Partial frames round up, and bytes is capped at the buffer size so the range wraps at
// most once.
void VoiceSamples::Written(std::size_t offset, std::size_t bytes) {
    if (inPlace_ || bytes_ == 0 || offset >= bytes_) return;
    bytes = std::min(bytes, bytes_);
    const auto align = static_cast<std::size_t>(channels_ * bits_ / 8);
    const std::size_t end = offset + bytes;
    const std::size_t firstEnd = std::min(end, bytes_);
    Convert(offset / align, (firstEnd + align - 1) / align);
    if (end > bytes_) Convert(0, (end - bytes_ + align - 1) / align);
}

// Looping copies frame 0 into the guard frame, so the last frame blends into the first; otherwise
// the last frame is repeated and the tail holds steady. An empty buffer has no frame to copy.
void VoiceSamples::SetLooping(bool looping) {
    if (frames_ == 0) return;
    const auto ch = static_cast<std::size_t>(channels_);
    const std::size_t from = looping ? 0 : (frames_ - 1) * ch;
    std::copy_n(pcm_.begin() + static_cast<std::ptrdiff_t>(from), ch,
                pcm_.begin() + static_cast<std::ptrdiff_t>(frames_ * ch));
}

// 8-bit samples are unsigned around 128 and scaled by 256, so 0 gives -32768, 0x80 gives 0 and
// 0xFF gives 32512. 16-bit samples are assembled low byte first. Frames past frames_ are never
// converted, so the guard frame is left to SetLooping.
void VoiceSamples::Convert(std::size_t firstFrame, std::size_t endFrame) {
    endFrame = std::min(endFrame, frames_);
    const auto ch = static_cast<std::size_t>(channels_);
    const std::size_t first = firstFrame * ch;
    const std::size_t end = endFrame * ch;
    std::int16_t* __restrict pcm = pcm_.data();
    const std::uint8_t* __restrict raw = raw_.data();
    if (bits_ == 8) {
        for (std::size_t i = first; i < end; ++i)
            pcm[i] = static_cast<std::int16_t>((raw[i] - 128) * 256);
    } else {
        for (std::size_t i = first; i < end; ++i)
            pcm[i] = static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    }
}

// position and step are fixed-point source frames with kPositionBits fraction bits; at is the
// whole frame and fraction the rest.
void VoiceSamples::Mix(float* out, int frames, std::uint64_t position, std::uint64_t step,
                       float left, float right) const {
    const std::size_t at = static_cast<std::size_t>(position >> kPositionBits);
    const std::int16_t* src = pcm_.data() + at * static_cast<std::size_t>(channels_);
    const std::uint64_t fraction = position & (kOneFrame - 1);
    // At the output rate from a whole frame, no interpolation: the same samples, fewer steps.
    if (step == kOneFrame && fraction == 0) {
        if (channels_ == 1) {
            MixMonoDirect(src, frames, left, right, out);
        } else {
            MixStereoDirect(src, frames, left, right, out);
        }
        return;
    }
    // The exact kernels need every output to land on a j/k point: step must split one frame into
    // exactly 2 or 4, and the fraction must be a whole number of steps.
    const std::uint64_t k = kOneFrame / step;
    if ((k != 2 && k != 4) || kOneFrame % step != 0 || fraction % step != 0) {
        MixResampled(src, channels_, fraction, step, frames, left, right, out);
        return;
    }
    // Up to the next whole source frame, whole groups of k, then what is left.
    const auto ch = static_cast<std::size_t>(channels_);
    // Example with k = 4, a fraction of 3 steps and 11 frames. The head is 1 output that finishes
    // the current frame, and src moves to the next whole frame. Then 2 groups give 8 outputs, and
    // the last 2 start from fraction 0 after those groups. A zero fraction makes the head empty.
    const int head = fraction == 0 ? 0 : std::min(frames, static_cast<int>(k - fraction / step));
    MixResampled(src, channels_, fraction, step, head, left, right, out);
    if (head > 0) src += ch;
    const int groups = (frames - head) / static_cast<int>(k);
    out += 2 * static_cast<std::size_t>(head);
    if (k == 2) {
        MixUp<2>(src, channels_, groups, left, right, out);
    } else {
        MixUp<4>(src, channels_, groups, left, right, out);
    }
    const int done = head + groups * static_cast<int>(k);
    MixResampled(src + static_cast<std::size_t>(groups) * ch, channels_, 0, step, frames - done,
                 left, right, out + 2 * static_cast<std::size_t>(groups) * k);
}

}  // namespace vemtrax
