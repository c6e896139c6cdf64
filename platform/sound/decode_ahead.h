// Decoding ahead of the mixer: a compressed stream decodes into a ring of stereo frames on a
// decoder thread of its own (on builds without threads, in the game's frame update), so that the
// audio callback only mixes frames that are already there and never waits for a decoder.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace vemtrax {

class DecodeAheadStream {
  public:
    // Frames the ring holds: about 0.74 s at 44100 Hz, many callbacks and frame updates.
    static constexpr std::size_t kCapacity = std::size_t{1} << 15;

    DecodeAheadStream();
    virtual ~DecodeAheadStream();
    DecodeAheadStream(const DecodeAheadStream&) = delete;
    DecodeAheadStream& operator=(const DecodeAheadStream&) = delete;

    // Joins the streams that are filled ahead, once the decoder is ready.
    void StartDecodingAhead();
    // Leaves them, after a fill in progress ends; the derived class calls it before its decoder
    // goes.
    void StopDecodingAhead();
    // Decodes until the ring is full or the stream ends. Takes the decoder lock, and the mixer
    // lock only to move decoded frames in; never called with either held.
    void FillAhead();
    // Held around anything else that touches the decoder (a seek), before the mixer lock.
    std::mutex& DecoderMutex() { return decoderMutex_; }
    // After a ResetAhead, with both locks let go: wakes the decoder thread, or fills on the
    // calling thread where there is none, so a seek does not leave the stream silent until the
    // next frame update or the thread's next look.
    void RefillAhead();

    // The mixer's side, with the mixer lock held.
    // Decoded frames waiting in the ring.
    std::size_t Available() const { return size_; }
    // The stream has ended and all of it is in the ring: no more frames will come.
    bool DecodedToEnd() const { return ended_; }
    // Channel 0 (left) or 1 of a waiting frame (below Available()).
    float Sample(std::size_t frame, int channel) const {
        return ring_[(((head_ + frame) & (kCapacity - 1)) << 1) +
                     static_cast<std::size_t>(channel)];
    }
    // Lets go of the first `frames` waiting frames.
    void Consume(std::size_t frames);
    // With the decoder lock and the mixer lock held, after the decoder moved (a seek): the ring
    // and everything decoded before are dropped.
    void ResetAhead();

  protected:
    // Appends decoded frames to `out` as interleaved stereo; false at the end of the stream or on
    // an error. Called with the decoder lock held and never the mixer lock.
    virtual bool DecodeMore(std::vector<float>& out) = 0;

  private:
    std::mutex decoderMutex_;
    // Guarded by the decoder lock: decoded frames that did not fit yet, and whether the decoder
    // has nothing more.
    std::vector<float> carry_;
    bool decoderDone_ = false;
    // Guarded by the mixer lock.
    std::vector<float> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

// Fills every stream now, on the calling thread: tests and benchmarks that pull the mixer by hand,
// and builds without threads.
void PumpDecodeAhead();
// The game's frame update: on builds without threads it fills the streams (PumpDecodeAhead);
// elsewhere the decoder thread does, and this does nothing.
void ServiceDecodeAhead();

}  // namespace vemtrax
