// Plays a WAV, an Ogg Vorbis and an MP3 file with the keys shown on screen. The three files are
// written next to the program on its first run (a chord, a sweep and a melody).
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"

namespace vemtrax {

namespace {

// Sample rate of all three generated files; the WAV and MP3 start at this playback frequency, the
// Ogg at 44100.
constexpr int kRate = 22050;

// True only when the file can be opened for reading, so an unreadable file counts as missing.
bool Exists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
}

// Leaves an existing file alone, so only the first run writes; if libsndfile cannot open the path
// in this format, nothing is written and no error is reported.
void Write(const char* path, int format, const std::vector<short>& samples) {
    if (Exists(path)) return;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (f == nullptr) return;
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

// With together set, all notes sound at once for `seconds`, each scaled by 1/count so the sum
// stays within ±1; otherwise each note plays for `seconds` in turn. Example: six notes at 0.3 s
// give 6615 frames each and 39690 in all; i = 7000 plays note 1 (440 Hz) at t = 385/22050.
std::vector<short> Tones(const std::vector<double>& notes, double seconds, bool together) {
    std::vector<short> out;
    const int frames = static_cast<int>(seconds * kRate);
    for (int i = 0; i < frames * (together ? 1 : static_cast<int>(notes.size())); ++i) {
        double v = 0.0;
        const double t = static_cast<double>(i % frames) / kRate;
        // Fades each note out over its last 0.05 s: at t = seconds − 0.025 the factor is 0.5.
        const double fade = std::min(1.0, (seconds - t) * 20.0);
        if (together) {
            for (double hz : notes) v += std::sin(2.0 * M_PI * hz * t) / notes.size();
        } else {
            v = std::sin(2.0 * M_PI * notes[static_cast<std::size_t>(i / frames)] * t);
        }
        // 12000 keeps the loudest sample well inside the 16-bit range.
        out.push_back(static_cast<short>(v * fade * 12000.0));
    }
    return out;
}

// Accumulating the phase lets the frequency climb from 200 Hz towards 800 Hz without jumps;
// halfway through it is 500 Hz.
std::vector<short> Sweep(double seconds) {
    std::vector<short> out;
    double phase = 0.0;
    for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
        phase += 2.0 * M_PI * (200.0 + 600.0 * i / (seconds * kRate)) / kRate;
        out.push_back(static_cast<short>(std::sin(phase) * 12000.0));
    }
    return out;
}

}  // namespace

void GameMain() {
    Write("example.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tones({261.6, 329.6, 392.0}, 1.0, true));
    Write("example.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, Sweep(2.0));
    Write("example.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
          Tones({392.0, 440.0, 493.9, 523.3, 493.9, 440.0}, 0.3, false));
    SetGraphicMode(640, 480, 32, 2, 0);
    SetWindowTitle("Vemtrax sound");
    const char* names[3] = {"example.wav", "example.ogg", "example.mp3"};
    int sounds[3];
    for (int i = 0; i < 3; ++i) sounds[i] = LoadSound(names[i]);
    int current = 0;
    float volume[3] = {1.0f, 1.0f, 1.0f};
    float pan[3] = {0.0f, 0.0f, 0.0f};
    int frequency[3] = {kRate, 44100, kRate};
    bool looping[3] = {false, false, false};
    // Keys act only on the chosen sound; its volume, pan and frequency are applied again every
    // frame.
    while (UpdateFrame() != 0 && KeyHit(VK_ESCAPE) == 0) {
        for (int i = 0; i < 3; ++i)
            if (KeyHit(static_cast<std::uint8_t>('1' + i))) current = i;
        const int h = sounds[current];
        if (KeyHit('P')) StartSound(h);
        if (KeyHit(VK_SPACE)) PauseSound(h);
        if (KeyHit('S')) StopSound(h);
        // The flag makes L act once per sound; later presses are ignored.
        if (KeyHit('L') && !looping[current]) {
            LoopSound(h);
            looping[current] = true;
        }
        if (KeyHit(VK_UP)) volume[current] = std::min(1.0f, volume[current] + 0.125f);
        if (KeyHit(VK_DOWN)) volume[current] = std::max(0.0f, volume[current] - 0.125f);
        if (KeyHit(VK_LEFT)) pan[current] = std::min(1.0f, pan[current] + 0.25f);
        if (KeyHit(VK_RIGHT)) pan[current] = std::max(-1.0f, pan[current] - 0.25f);
        // Integer arithmetic truncates: F then G from 22050 gives 27562, then 22049.
        if (KeyHit('F')) frequency[current] = frequency[current] * 5 / 4;
        if (KeyHit('G')) frequency[current] = frequency[current] * 4 / 5;
        SetSoundVolume(h, volume[current]);
        SetSoundPan(h, pan[current]);
        SetSoundFrequency(h, frequency[current]);

        ClearScreen();
        SetDrawColor(255, 255, 255, 255);
        DrawString(20, 20, "1 2 3 choose, P play, SPACE pause, S stop, L loop", false, false);
        DrawString(20, 40, "UP/DOWN volume, LEFT/RIGHT pan, F/G frequency, ESC quit", false, false);
        for (int i = 0; i < 3; ++i) {
            // std::to_string prints six decimals, so substr(0, 5) turns 0.875000 into 0.875. The
            // MP3 line shows no frequency.
            std::string line = std::string(i == current ? "> " : "  ") + names[i] +
                               (SoundPlaying(sounds[i]) ? "  playing" : "  -") +
                               (looping[i] ? "  loop" : "") + "  volume " +
                               std::to_string(volume[i]).substr(0, 5) + "  pan " +
                               std::to_string(pan[i]).substr(0, 5) +
                               (i == 2 ? "" : "  " + std::to_string(frequency[i]) + " Hz");
            DrawString(20, 100 + 24 * i, line.c_str(), false, false);
        }
        EndFrame();
        Wait(16);
    }
}

}  // namespace vemtrax
