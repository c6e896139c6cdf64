// 64 looping voices at different rates mixed into 44100 Hz stereo: CPU time per second of audio,
// for the engine's mixer (pulled directly, and on SDL's dummy device in real time) and for
// SDL_mixer playing the same 64 sounds on the same device, in the same run.
#include <SDL.h>
#include <SDL_mixer.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sound/dsound.h"
#include "platform/sound/mixer.h"

namespace {

using namespace vemtrax;

constexpr int kVoices = 64;
constexpr int kOutputRate = 44100;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

int RateOf(int voice) {
    return 8000 + voice * 40000 / (kVoices - 1);  // 8000 .. 48000 Hz
}

// One second of a tone, 16-bit mono at the voice's rate.
std::vector<std::int16_t> Tone(int voice) {
    const int rate = RateOf(voice);
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate));
    for (int i = 0; i < rate; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            400.0 * std::sin(2.0 * M_PI * (200.0 + voice * 10.0) * i / rate));
    return s;
}

// Engine mixer: milliseconds of CPU per second of audio, pulled directly or in real time.
void EngineMixer(double seconds, HWND window, double* pulled, double* realTime) {
    IDirectSound* ds = nullptr;
    DirectSoundCreate(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(window, DSSCL_PRIORITY);
    std::vector<IDirectSoundBuffer*> buffers;
    for (int v = 0; v < kVoices; ++v) {
        const auto tone = Tone(v);
        const DWORD rate = static_cast<DWORD>(RateOf(v));
        const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
        const DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY,
                                static_cast<DWORD>(tone.size() * 2), 0, &f};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&desc, &b, nullptr);
        void* p = nullptr;
        DWORD n = 0;
        b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::memcpy(p, tone.data(), n);
        b->Unlock(p, n, nullptr, 0);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    SetMixerManual(true);
    std::vector<std::int16_t> out(1024 * 2);
    const int chunks = static_cast<int>(seconds * kOutputRate / 1024);
    double start = CpuSeconds();
    for (int i = 0; i < chunks; ++i) MixFrames(out.data(), 1024);
    *pulled = (CpuSeconds() - start) * 1000.0 / (chunks * 1024.0 / kOutputRate);
    SetMixerManual(false);
    start = CpuSeconds();
    SDL_Delay(static_cast<Uint32>(seconds * 1000));
    *realTime = (CpuSeconds() - start) * 1000.0 / seconds;
    for (auto* b : buffers) b->Release();
    ds->Release();
}

// SDL_mixer on the same device: chunks converted to the device format at load, as its loaders
// do, then 64 channels looping.
double SdlMixer(double seconds) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1.0;
    if (Mix_OpenAudio(kOutputRate, AUDIO_S16SYS, 2, 1024) != 0) return -1.0;
    Mix_AllocateChannels(kVoices);
    std::vector<Mix_Chunk*> chunks;
    std::vector<std::vector<Uint8>> storage;
    for (int v = 0; v < kVoices; ++v) {
        const auto tone = Tone(v);
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, RateOf(v), AUDIO_S16SYS, 2, kOutputRate);
        cvt.len = static_cast<int>(tone.size() * 2);
        storage.emplace_back(static_cast<std::size_t>(cvt.len * cvt.len_mult));
        std::memcpy(storage.back().data(), tone.data(), tone.size() * 2);
        cvt.buf = storage.back().data();
        SDL_ConvertAudio(&cvt);
        chunks.push_back(Mix_QuickLoad_RAW(cvt.buf, static_cast<Uint32>(cvt.len_cvt)));
        Mix_PlayChannel(v, chunks.back(), -1);
    }
    const double start = CpuSeconds();
    SDL_Delay(static_cast<Uint32>(seconds * 1000));
    const double ms = (CpuSeconds() - start) * 1000.0 / seconds;
    Mix_HaltChannel(-1);
    for (auto* c : chunks) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    std::printf("64 looping voices, 8000..48000 Hz 16-bit mono, mixed to 44100 Hz stereo\n");
    std::printf("CPU milliseconds per second of audio (audio driver %s)\n",
                std::getenv("SDL_AUDIODRIVER"));
    std::printf("round  engine pulled  engine on device  SDL_mixer on device\n");
    for (int round = 1; round <= 3; ++round) {
        double pulled = 0.0;
        double realTime = 0.0;
        EngineMixer(seconds, window, &pulled, &realTime);
        const double sdl = SdlMixer(seconds);
        std::printf("%5d  %13.2f  %16.2f  %19.2f\n", round, pulled, realTime, sdl);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
