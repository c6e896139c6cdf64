/*
 * Keeps one process-wide mixer: the voice list, a float accumulator, the output rate, the master
 * gain and whatever output is open. Output is pulled either by SDL's device callback or, when no
 * device opens outside a browser, by a thread that mixes into a buffer it throws away at the pace
 * wall-clock time sets. Both pullers and MixFrames go through MixLocked under the state's mutex.
 * AcquireMixer and ReleaseMixer count users, so the output opens with the first and closes after
 * the last, and a rate change closes the output and reopens it. In manual mode both pullers stop
 * advancing voices, so only MixFrames moves them.
 */
#include "platform/sound/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <chrono>
#include <condition_variable>
#include <thread>
#endif

#ifdef __EMSCRIPTEN__
#include "engine/shell/debug_log.h"
#endif
#include "platform/sound/decode_ahead.h"
#include "platform/sound/mix_kernels.h"

namespace vemtrax {

namespace {

// The mutex guards the voices, accumulator, discard, rate, masterGain and manual. The users count,
// sdlAudio, device and the fallback thread are changed without it, by AcquireMixer, ReleaseMixer
// and SetMixerOutputRate.
struct MixerState {
    std::mutex mutex;
    std::vector<MixerVoice*> voices;
    // Grows to the largest piece mixed so far and never shrinks.
    std::vector<float> accumulator;
    // The fallback thread's output, which nothing reads.
    std::vector<std::int16_t> discard;
    int users = 0;
    int rate = 44100;
    float masterGain = 1.0f;
    bool manual = false;
    bool sdlAudio = false;
    SDL_AudioDeviceID device = 0;
#ifndef __EMSCRIPTEN__
    // The stand-in for a missing device.
    std::thread fallback;
    std::mutex fallbackMutex;
    std::condition_variable fallbackWake;
    bool fallbackStop = false;
#endif
};

MixerState& State() {
    // Never destroyed: SDL's audio thread can still call the mixer while the process exits.
    static MixerState& state = *new MixerState;
    return state;
}

// Mixes with the lock held.
void MixLocked(MixerState& s, std::int16_t* out, int frames) {
    // Interleaved stereo takes two values per frame: 1024 frames are 2048 values.
    const std::size_t samples = static_cast<std::size_t>(frames) * 2;
    if (s.voices.empty()) {
        // Silence costs nothing to mix: the output thread wakes all the time, sounds or not.
        std::fill_n(out, samples, std::int16_t{0});
        return;
    }
    // Resizes only to grow, so after the largest piece has been seen a mix allocates nothing.
    if (s.accumulator.size() < samples) s.accumulator.resize(samples);
    std::fill_n(s.accumulator.begin(), samples, 0.0f);
    for (MixerVoice* voice : s.voices) voice->Mix(s.accumulator.data(), frames, s.rate);
    // Full scale 1.0 maps to 32767. With a gain of 0.5, a 1.0 sample becomes 16383.5 and rounds to
    // 16384.
    ClipToS16(s.accumulator.data(), samples, 32767.0f * s.masterGain, out);
}

void DeviceCallback(void* user, Uint8* stream, int len) {
    auto& s = *static_cast<MixerState*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    // SDL gives a length in bytes, and a frame is two 16-bit channels, or 4 bytes: 4096 bytes are
    // 1024 frames.
    const int frames = len / 4;
    std::lock_guard<std::mutex> lock(s.mutex);
    // The device is given silence and no voice is mixed, so no voice advances.
    if (s.manual) {
        std::fill_n(out, static_cast<std::size_t>(frames) * 2, std::int16_t{0});
        return;
    }
    MixLocked(s, out, frames);
}

#ifndef __EMSCRIPTEN__
// Wakes every 10 ms, or when CloseOutput notifies it, and turns the time elapsed into frames at
// the current rate. The fraction is carried in `owed` so the pace does not drift: 10.5 ms at 44100
// is 463.05 frames, so 463 are mixed and 0.05 is carried.
void FallbackLoop(MixerState* s) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double owed = 0.0;
    std::unique_lock<std::mutex> wait(s->fallbackMutex);
    while (!s->fallbackStop) {
        s->fallbackWake.wait_for(wait, std::chrono::milliseconds(10));
        if (s->fallbackStop) break;
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(s->mutex);
        owed += std::chrono::duration<double>(now - last).count() * s->rate;
        last = now;
        const int frames = static_cast<int>(owed);
        owed -= frames;
        // `owed` and `last` advance in manual mode too, so leaving it does not make the thread mix
        // the time spent in it.
        if (s->manual || frames <= 0) continue;
        s->discard.resize(static_cast<std::size_t>(frames) * 2);
        MixLocked(*s, s->discard.data(), frames);
    }
}
#endif

// Opens the output at the current rate; called without the mixer lock.
void OpenOutput(MixerState& s) {
    // SDL_InitSubSystem returns 0 on success; sdlAudio records whether CloseOutput must quit the
    // subsystem.
    s.sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (s.sdlAudio) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = s.rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = DeviceCallback;
        want.userdata = &s;
        // No allowed changes: SDL converts to whatever the device really takes.
        s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (s.device != 0) {
            // Unpausing starts the callback.
            SDL_PauseAudioDevice(s.device, 0);
            return;
        }
    }
#ifdef __EMSCRIPTEN__
    // A page has no thread to stand in for the device: without Web Audio, sounds stay silent and
    // keep their place.
    DXString line("sound: no audio output in this browser, sounds stay silent: ");
    line.Append(SDL_GetError());
    DebugLog(line);
#else
    // Clears the flag a previous close left set, before the new thread first reads it.
    s.fallbackStop = false;
    s.fallback = std::thread(FallbackLoop, &s);
#endif
}

void CloseOutput(MixerState& s) {
    if (s.device != 0) {
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
    }
#ifndef __EMSCRIPTEN__
    if (s.fallback.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s.fallbackMutex);
            s.fallbackStop = true;
        }
        s.fallbackWake.notify_all();
        s.fallback.join();
    }
#endif
    if (s.sdlAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.sdlAudio = false;
    }
}

}  // namespace

// Gain is 10^(h/2000): -600 gives about 0.501, and -2000 gives 0.1.
float AttenuationGain(long hundredthsOfDb) {
    if (hundredthsOfDb <= -10000) return 0.0f;
    if (hundredthsOfDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredthsOfDb) / 2000.0));
}

void AcquireMixer() {
    MixerState& s = State();
    // Post-increment, so only the first user opens the output.
    if (s.users++ == 0) OpenOutput(s);
}

void ReleaseMixer() {
    MixerState& s = State();
    // A release without a matching acquire changes nothing.
    if (s.users == 0) return;
    if (--s.users == 0) CloseOutput(s);
}

std::mutex& MixerMutex() {
    return State().mutex;
}

void AddMixerVoice(MixerVoice* voice) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().voices.push_back(voice);
}

void RemoveMixerVoice(MixerVoice* voice) {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto& v = State().voices;
    v.erase(std::remove(v.begin(), v.end(), voice), v.end());
}

int MixerOutputRate() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().rate;
}

void SetMixerOutputRate(int rate) {
    MixerState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The lock is dropped before CloseOutput, because joining the fallback thread while
        // holding it would deadlock: that thread takes the same mutex to mix.
        if (rate == s.rate || rate <= 0) return;
    }
    const bool open = s.users > 0;
    if (open) CloseOutput(s);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.rate = rate;
    }
    if (open) OpenOutput(s);
}

void SetMixerMasterGain(float gain) {
    if (std::isnan(gain)) return;
    MixerState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.masterGain = std::clamp(gain, 0.0f, 1.0f);
}

float MixerMasterGain() {
    MixerState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.masterGain;
}

void SetMixerManual(bool manual) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().manual = manual;
}

void MixFrames(std::int16_t* out, int frames) {
    MixerState& s = State();
    // In a device's pieces, the streams filled ahead before each as their decoder would have.
    constexpr int kPiece = 1024;
    for (int done = 0; done < frames; done += kPiece) {
        PumpDecodeAhead();
        std::lock_guard<std::mutex> lock(s.mutex);
        MixLocked(s, out + 2 * static_cast<std::size_t>(done), std::min(kPiece, frames - done));
    }
}

}  // namespace vemtrax
