// The sound mixer beside SDL_mixer, in one run on SDL's dummy audio device: 16, 64 and 256
// looping voices of mixed formats (8/16-bit, mono/stereo, 11025/22050/44100 Hz) mixed into
// 44100 Hz stereo, as CPU time per second of audio; the engine's mixer also pulled directly, with
// the longest single 1024-frame mix. Then the float mix with its one clip beside per-voice
// saturating adds for voices already in the device's format, and one callback's time with an MP3
// stream playing beside 64 voices, the case where decoding could land in the audio callback.
#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/decode_ahead.h"
#include "platform/sound/dsound.h"
#include "platform/sound/media_graph.h"
#include "platform/sound/mixer.h"

namespace {

using namespace vemtrax;

constexpr int kOutputRate = 44100;
constexpr int kBlock = 1024;  // frames per callback, the device's and SDL_mixer's
constexpr int kRates[3] = {11025, 22050, 44100};

double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Voice v's format: the twelve combinations in turn.
struct VoiceFormat {
    int bits;
    int channels;
    int rate;
};
VoiceFormat FormatOf(int v) {
    return {v % 2 == 0 ? 16 : 8, (v / 2) % 2 == 0 ? 1 : 2, kRates[(v / 4) % 3]};
}

// Every voice as the device takes it: 16-bit stereo at the output rate.
VoiceFormat OutputFormat(int) {
    return {16, 2, kOutputRate};
}

// One second of a tone in the voice's own format; the amplitude shrinks with the voice count so
// the sum rarely clips.
std::vector<std::uint8_t> Tone(int v, int voices, VoiceFormat (*format)(int) = FormatOf) {
    const VoiceFormat f = format(v);
    const double amplitude = 16000.0 / std::sqrt(static_cast<double>(voices));
    const double hz = 150.0 + (v % 97) * 9.0;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < f.rate; ++i) {
        for (int c = 0; c < f.channels; ++c) {
            const double s = amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * i / f.rate);
            if (f.bits == 8) {
                bytes.push_back(static_cast<std::uint8_t>(128 + std::lround(s / 256.0)));
            } else {
                const auto w =
                    static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s)));
                bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(w >> 8));
            }
        }
    }
    return bytes;
}

struct EngineVoices {
    IDirectSound* ds = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;

    EngineVoices(int voices, HWND window, VoiceFormat (*format)(int) = FormatOf) {
        DirectSoundCreate(nullptr, &ds, nullptr);
        ds->SetCooperativeLevel(window, DSSCL_PRIORITY);
        for (int v = 0; v < voices; ++v) {
            const VoiceFormat vf = format(v);
            const auto tone = Tone(v, voices, format);
            const WORD align = static_cast<WORD>(vf.channels * vf.bits / 8);
            const DWORD rate = static_cast<DWORD>(vf.rate);
            const WAVEFORMATEX f{
                WAVE_FORMAT_PCM, static_cast<WORD>(vf.channels), rate, rate * align,
                align,           static_cast<WORD>(vf.bits),     0};
            const DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                                    DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                                    static_cast<DWORD>(tone.size()), 0, &f};
            IDirectSoundBuffer* b = nullptr;
            if (FAILED(ds->CreateSoundBuffer(&desc, &b, nullptr))) continue;
            void* p = nullptr;
            DWORD n = 0;
            b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
            std::memcpy(p, tone.data(), n);
            b->Unlock(p, n, nullptr, 0);
            b->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
    }
    ~EngineVoices() {
        for (auto* b : buffers) b->Release();
        ds->Release();
    }
};

struct Pulled {
    double msPerSecond = 0.0;     // CPU per second of audio
    std::vector<double> blockUs;  // thread CPU of each 1024-frame mix
    double Worst() const { return *std::max_element(blockUs.begin(), blockUs.end()); }
};

struct BlockStats {
    double mean = 0.0;
    double p99 = 0.0;
    double worst = 0.0;
};

BlockStats StatsOf(std::vector<double> us) {
    BlockStats s;
    if (us.empty()) return s;
    std::sort(us.begin(), us.end());
    for (double v : us) s.mean += v / static_cast<double>(us.size());
    s.p99 = us[us.size() * 99 / 100];
    s.worst = us.back();
    return s;
}

// Pulls `seconds` of audio from the mixer in callback-sized blocks, timing each block. Streams
// are filled ahead before each block and outside its time, as their decoder thread does, so a
// block's time is what the audio callback spends.
Pulled PullMixer(double seconds) {
    std::vector<std::int16_t> out(kBlock * 2);
    const int blocks = std::max(1, static_cast<int>(seconds * kOutputRate / kBlock));
    // Warm-up: first touches of the accumulator and the voices' samples.
    for (int i = 0; i < 4; ++i) MixFrames(out.data(), kBlock);
    Pulled r;
    const double start = CpuSeconds();
    for (int i = 0; i < blocks; ++i) {
        PumpDecodeAhead();
        const double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        MixFrames(out.data(), kBlock);
        r.blockUs.push_back((CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1e6);
    }
    r.msPerSecond = (CpuSeconds() - start) * 1000.0 / (blocks * double{kBlock} / kOutputRate);
    return r;
}

// The engine's mixer: pulled directly, then on the device in real time (CPU ms per second).
double EngineOnDevice(int voices, double seconds, HWND window, Pulled* pulled) {
    EngineVoices engine(voices, window);
    SetMixerManual(true);
    *pulled = PullMixer(seconds / 2);
    SetMixerManual(false);
    const double start = CpuSeconds();
    SDL_Delay(static_cast<Uint32>(seconds * 1000));
    return (CpuSeconds() - start) * 1000.0 / seconds;
}

// SDL_mixer on the same device: each chunk converted to the device format at load, as its
// loaders do, then one channel per voice, looping, no effects, full volume.
double SdlMixerOnDevice(int voices, double seconds) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1.0;
    if (Mix_OpenAudio(kOutputRate, AUDIO_S16SYS, 2, kBlock) != 0) return -1.0;
    Mix_AllocateChannels(voices);
    std::vector<Mix_Chunk*> chunks;
    std::vector<std::vector<Uint8>> storage;
    for (int v = 0; v < voices; ++v) {
        const VoiceFormat f = FormatOf(v);
        const auto tone = Tone(v, voices);
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                          static_cast<Uint8>(f.channels), f.rate, AUDIO_S16SYS, 2, kOutputRate);
        cvt.len = static_cast<int>(tone.size());
        storage.emplace_back(static_cast<std::size_t>(cvt.len) * cvt.len_mult);
        std::memcpy(storage.back().data(), tone.data(), tone.size());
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

// A voice added into 16-bit output with saturation, as a plain loop (the compiler vectorises it).
void AddSaturating(std::int16_t* dst, const std::int16_t* src, int samples, int volume) {
    for (int i = 0; i < samples; ++i) {
        const int v = dst[i] + ((src[i] * volume) >> 7);
        dst[i] = static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    }
}

// The float mix with its one clip at the output beside per-voice saturating adds into 16 bits,
// for voices already in the device's format (nothing to resample or convert): thread CPU per
// 1024-frame callback, mean over `seconds` of audio, best of `rounds`.
void FloatMixAgainstSaturatingAdds(int voices, double seconds, int rounds, HWND window) {
    const int blocks = std::max(1, static_cast<int>(seconds * kOutputRate / kBlock));
    std::vector<std::vector<std::int16_t>> tones;
    for (int v = 0; v < voices; ++v) {
        const auto bytes = Tone(v, voices, OutputFormat);
        tones.emplace_back(bytes.size() / 2);
        std::memcpy(tones.back().data(), bytes.data(), bytes.size());
    }
    std::vector<std::int16_t> out(kBlock * 2);
    // Per-voice adds, by SDL's SDL_MixAudioFormat (SDL_mixer's per-channel step) or the plain loop.
    auto saturating = [&](bool sdl) {
        std::size_t at = 0;
        const double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int b = 0; b < blocks; ++b) {
            std::memset(out.data(), 0, out.size() * 2);
            for (const auto& tone : tones) {
                const std::int16_t* src = tone.data() + at;
                if (sdl) {
                    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                                       reinterpret_cast<const Uint8*>(src), AUDIO_S16SYS,
                                       kBlock * 4, SDL_MIX_MAXVOLUME);
                } else {
                    AddSaturating(out.data(), src, kBlock * 2, SDL_MIX_MAXVOLUME);
                }
            }
            // The tones are a second long: start again before a block would run off the end.
            at += kBlock * 2;
            if (at + kBlock * 2 > tones[0].size()) at = 0;
        }
        return (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1e6 / blocks;
    };
    double engine = 1e9;
    double sdl = 1e9;
    double plain = 1e9;
    for (int round = 0; round < rounds; ++round) {
        {
            EngineVoices e(voices, window, OutputFormat);
            SetMixerManual(true);
            const Pulled p = PullMixer(seconds);
            SetMixerManual(false);
            engine = std::min(engine, StatsOf(p.blockUs).mean);
        }
        sdl = std::min(sdl, saturating(true));
        plain = std::min(plain, saturating(false));
    }
    std::printf("| %6d | %.0f us | %.0f us | %.0f us |\n", voices, engine, sdl, plain);
}

// Ten seconds of 44100 Hz stereo MP3, written with libsndfile.
std::string WriteMp3() {
    const std::string path = "bench_sound_stream.mp3";
    SF_INFO info{};
    info.samplerate = kOutputRate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return "";
    std::vector<short> pcm(static_cast<std::size_t>(kOutputRate) * 2 * 10);
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kOutputRate;
        pcm[2 * i] = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 220.0 * t) +
                                        3000.0 * std::sin(2.0 * M_PI * 1750.0 * t));
        pcm[2 * i + 1] = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 330.0 * t));
    }
    sf_writef_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size() / 2));
    sf_close(f);
    return path;
}

// 1024-frame mixes of 64 voices, with one MP3 stream playing beside them when `mp3` names one.
Pulled WithMp3Stream(const std::string& mp3, double seconds, HWND window) {
    EngineVoices engine(64, window);
    if (mp3.empty()) {
        SetMixerManual(true);
        Pulled r = PullMixer(seconds);
        SetMixerManual(false);
        return r;
    }
    char16_t wide[260];
    MultiByteToWideChar(mp3.c_str(), wide, 260);
    void* out = nullptr;
    CoCreateInstance(MediaClass::FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                     MediaInterface::GraphBuilder, &out);
    auto* graph = static_cast<IGraphBuilder*>(out);
    IMediaControl* control = nullptr;
    Pulled r;
    SetMixerManual(true);
    if (SUCCEEDED(graph->RenderFile(wide, nullptr)) &&
        SUCCEEDED(graph->QueryInterface(MediaInterface::MediaControl,
                                        reinterpret_cast<void**>(&control)))) {
        control->Run();
        r = PullMixer(seconds);
        control->Stop();
        control->Release();
    }
    SetMixerManual(false);
    graph->Release();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    const HWND hwnd = window;
    std::printf("Looping voices of mixed formats (8/16-bit, mono/stereo, 11025/22050/44100 Hz)\n");
    std::printf("mixed to 44100 Hz stereo in %d-frame callbacks; audio driver %s.\n", kBlock,
                std::getenv("SDL_AUDIODRIVER"));
    std::printf("CPU ms per second of audio, best of %d rounds of %.1f s taking turns;\n", rounds,
                seconds);
    std::printf(
        "the worst callback is the longest single 1024-frame mix of the direct pull (thread CPU)\n"
        "in the round where that was shortest.\n\n");
    std::printf(
        "| voices | engine, device | SDL_mixer, device | engine / SDL_mixer |"
        " engine, pulled | engine worst callback |\n");
    std::printf(
        "|-------:|---------------:|------------------:|-------------------:|"
        "---------------:|----------------------:|\n");
    for (const int voices : {16, 64, 256}) {
        double engine = 1e9;
        double sdl = 1e9;
        double pulled = 1e9;
        double worst = 1e9;
        for (int round = 0; round < rounds; ++round) {
            Pulled p;
            engine = std::min(engine, EngineOnDevice(voices, seconds, hwnd, &p));
            sdl = std::min(sdl, SdlMixerOnDevice(voices, seconds));
            pulled = std::min(pulled, p.msPerSecond);
            worst = std::min(worst, p.Worst());
        }
        std::printf("| %6d | %14.2f | %17.2f | %18.2f | %14.2f | %18.0f us |\n", voices, engine,
                    sdl, engine / sdl, pulled, worst);
    }
    std::printf(
        "\nVoices already 16-bit stereo at 44100 Hz: thread CPU per 1024-frame callback, "
        "best of %d rounds\n\n",
        rounds);
    std::printf(
        "| voices | engine: float mix, one clip | SDL_MixAudioFormat per voice |"
        " saturating adds per voice, plain loop |\n");
    std::printf("|-------:|---:|---:|---:|\n");
    for (const int voices : {16, 64, 256})
        FloatMixAgainstSaturatingAdds(voices, seconds, rounds, hwnd);
    // The callback with and without a stream to decode, in turns; every mix of every round.
    const std::string mp3 = WriteMp3();
    if (!mp3.empty()) {
        std::vector<double> alone;
        std::vector<double> stream;
        for (int round = 0; round < rounds; ++round) {
            const Pulled a = WithMp3Stream("", 4.0, hwnd);
            const Pulled s = WithMp3Stream(mp3, 4.0, hwnd);
            alone.insert(alone.end(), a.blockUs.begin(), a.blockUs.end());
            stream.insert(stream.end(), s.blockUs.begin(), s.blockUs.end());
        }
        std::printf(
            "\nOne callback (1024 frames, a budget of %.0f us), thread CPU over %d rounds of "
            "4 s:\n\n",
            1e6 * kBlock / kOutputRate, rounds);
        std::printf("| 64 voices | mean | 99th percentile | worst |\n");
        std::printf("|---|---:|---:|---:|\n");
        const BlockStats a = StatsOf(alone);
        const BlockStats s = StatsOf(stream);
        std::printf("| alone | %.0f us | %.0f us | %.0f us |\n", a.mean, a.p99, a.worst);
        std::printf("| and a 44100 Hz stereo MP3 stream | %.0f us | %.0f us | %.0f us |\n", s.mean,
                    s.p99, s.worst);
        std::remove(mp3.c_str());
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
