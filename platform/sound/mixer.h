// The software mixer under the DirectSound and media-graph stand-ins: every voice is mixed in
// float into one stereo SDL2 audio device, clipped only at the output. SDL pulls on its audio
// thread; control calls on the game thread take the mixer lock briefly.
#pragma once

#include <cstdint>
#include <mutex>

namespace vemtrax {

// One source of the mixer. Mix runs with the mixer lock held.
class MixerVoice {
  public:
    virtual ~MixerVoice() = default;
    // Adds `frames` stereo frames at `outputRate` into `out` (interleaved left, right; full scale
    // is 1.0).
    virtual void Mix(float* out, int frames, int outputRate) = 0;
};

// Gain of an attenuation in hundredths of a decibel (0 is full scale); -10000 and below are
// silence.
float AttenuationGain(long hundredthsOfDb);

// The output opens with the first user and closes after the last. Without an audio device (no
// sound card), a thread of our own consumes the output in real time, so voices still advance
// and finish as they would on a device. In a browser, the device is Web Audio and its callback
// mixes on the page's own thread; without it there is no thread to stand in, and sounds stay
// silent where they are.
void AcquireMixer();
void ReleaseMixer();

// The lock that guards every voice's state against the audio thread.
std::mutex& MixerMutex();

// Voices join and leave under the lock (these functions take it).
void AddMixerVoice(MixerVoice* voice);
void RemoveMixerVoice(MixerVoice* voice);

// Output rate in frames per second (44100 until the primary format changes it).
int MixerOutputRate();
void SetMixerOutputRate(int rate);

// A gain on the whole mix, applied before the output is clipped: 0..1 (values outside are
// clamped; one that is not a number is ignored); 1 until changed.
void SetMixerMasterGain(float gain);
float MixerMasterGain();

// Tests and benchmarks: in manual mode the device (or the fallback thread) stops pulling, and
// only MixFrames advances the voices, so mixed samples are exactly reproducible.
void SetMixerManual(bool manual);
// Mixes `frames` stereo frames at the output rate into `out`: 16-bit, interleaved, clipped. The
// streams that decode ahead are filled first on the calling thread, so the result does not
// depend on the decoder thread's timing.
void MixFrames(std::int16_t* out, int frames);

}  // namespace vemtrax
