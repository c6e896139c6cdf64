// The sound system (device set-up, sound table, MP3 clock) and the engine functions on sound
// handles, which act on the current system.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/shell/checking.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_kinds.h"
#include "engine/sound/sound_system.h"
#include "platform/sound/decode_ahead.h"
#include "platform/sound/mixer.h"

namespace vemtrax {

const LONG VolumeTable[65] = {
    -10000, -1806, -1505, -1329, -1204, -1107, -1028, -961, -903, -852, -806, -765, -727,
    -692,   -660,  -630,  -602,  -576,  -551,  -527,  -505, -484, -464, -444, -426, -408,
    -391,   -375,  -359,  -344,  -329,  -315,  -301,  -288, -275, -262, -250, -238, -226,
    -215,   -204,  -193,  -183,  -173,  -163,  -153,  -143, -134, -125, -116, -107, -99,
    -90,    -82,   -74,   -66,   -58,   -50,   -43,   -35,  -28,  -21,  -14,  -7,   0};

LONG VolumeFor(float x) {
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    return VolumeTable[static_cast<int>(x * 64.0f)];
}

namespace {

BOOL ListOutput(const SoundDeviceGuid* guid, const char* description, const char* module,
                void* context) {
    auto& outputs = *static_cast<std::vector<SoundOutput>*>(context);
    if (outputs.size() >= kMaxSoundOutputs) return 0;
    outputs.push_back(SoundOutput{guid != nullptr ? *guid : SoundDeviceGuid{},
                                  DXString(description), DXString(module)});
    return 1;
}

// The current system's sound of a handle; null without a system or for a handle that names none.
Sound* Get(int h) {
    const SoundSystem* system = CurrentSoundSystem();
    return system != nullptr ? system->Get(h) : nullptr;
}

// For the checking mode: null when the handle names a sound.
const char* SoundFault(int h) {
    const SoundSystem* system = CurrentSoundSystem();
    if (system == nullptr) return check::kBeforeDevice;
    return system->IsHandle(h) ? nullptr : "no sound has this handle";
}

}  // namespace

SoundSystem::SoundSystem(HWND window) {
    OpenDevice(window);
}

SoundSystem::~SoundSystem() {
    FreeAll();
    outputs_.clear();
    primary_.Reset();
    device_.Reset();
}

void SoundSystem::OpenDevice(HWND window) {
    if (device_ != nullptr) return;
    if (FAILED(DirectSoundCreate(nullptr, device_.ReleaseAndGetAddressOf(), nullptr))) {
        device_.Reset();
        return;
    }
    // The results of the level, the primary buffer and its format are not examined: a device
    // that refuses them still plays at its own rate.
    device_->SetCooperativeLevel(window, DSSCL_PRIORITY);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    device_->CreateSoundBuffer(&desc, primary_.ReleaseAndGetAddressOf(), nullptr);
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (SUCCEEDED(device_->GetCaps(&caps)) && (caps.dwFlags & DSCAPS_PRIMARYSTEREO) != 0 &&
        (caps.dwFlags & DSCAPS_PRIMARY16BIT) != 0 && primary_ != nullptr) {
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        primary_->SetFormat(&format);
    }
    outputs_.clear();
    if (SUCCEEDED(DirectSoundEnumerateA(ListOutput, &outputs_))) SetSpeakerMode(4);
}

void SoundSystem::FreeAll() {
    sounds_.ForEach([this](int h, Sound&) { Free(h); });
    sounds_.DestroyAll();
}

int SoundSystem::Load(const DXString& path) {
    // The first of the three extensions found anywhere in the path picks the kind; WAV when none.
    std::unique_ptr<Sound> sound;
    if (Find(path, ".wav", 0) >= 0) {
        sound = std::make_unique<WavSound>(device_.Get());
    } else if (Find(path, ".ogg", 0) >= 0) {
        sound = std::make_unique<OggSound>(device_.Get());
    } else if (Find(path, ".mp3", 0) >= 0) {
        sound = std::make_unique<Mp3Sound>(&clock_);
    } else {
        sound = std::make_unique<WavSound>(device_.Get());
    }
    // The load's result is not looked at: a sound that did not load keeps a handle and does
    // nothing.
    sound->Load(path);
    return sounds_.Add(std::move(sound));
}

void SoundSystem::Free(int h) {
    Sound* sound = Get(h);
    if (sound == nullptr) return;
    sound->Stop();
    // The destructor releases the buffer or the graph.
    sounds_.Remove(h);
}

Sound* SoundSystem::Get(int h) const {
    return sounds_.Get(h);
}

bool SoundSystem::IsHandle(int h) const {
    return sounds_.IsValid(h);
}

void SoundSystem::SetSpeakerMode(int mode) {
    if (device_ == nullptr) return;
    device_->SetSpeakerConfig(mode >= 1 && mode <= 5 ? static_cast<DWORD>(mode) : 0);
}

void SoundSystem::Update() {
    if (device_ == nullptr) return;
    sounds_.ForEach([](int, Sound& sound) {
        // Ended by itself: neither playing nor paused or stopped by the game.
        if (sound.loop != 0 && !sound.IsPlaying() && !sound.IsStopped()) {
            sound.Rewind();
            sound.Play();
        }
    });
}

int LoadSound(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(),
                       CurrentSoundSystem() == nullptr ? check::kBeforeDevice : nullptr);
    SoundSystem* system = CurrentSoundSystem();
    return system != nullptr ? system->Load(path) : 0;
}

void FreeSound(int h) {
    VEMTRAX_CHECK(h, check::IgnoreZero(h, SoundFault(h)));
    if (SoundSystem* system = CurrentSoundSystem()) system->Free(h);
}

int StartSound(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    Sound* sound = Get(h);
    if (sound == nullptr) return 0;
    sound->Play();
    return h;
}

void ResumeSound(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->Play();
}

void LoopSound(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->loop = 1;
}

void PauseSound(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->Pause();
}

void StopSound(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->Stop();
}

void SetSoundVolume(int h, float volume) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->SetVolume(volume);
}

void SetSoundPan(int h, float pan) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->SetPan(pan);
}

void SetSoundFrequency(int h, int hz) {
    VEMTRAX_CHECK(h, SoundFault(h));
    if (Sound* sound = Get(h)) sound->SetFrequency(hz);
}

void SoundVolume(int h, float volume) {
    VEMTRAX_CHECK(h, SoundFault(h));
    VEMTRAX_CHECK_QUIET();
    SetSoundVolume(h, volume);
}

void SoundPan(int h, float pan) {
    VEMTRAX_CHECK(h, SoundFault(h));
    VEMTRAX_CHECK_QUIET();
    SetSoundPan(h, pan);
}

void SoundFrequency(int h, int hz) {
    VEMTRAX_CHECK(h, SoundFault(h));
    VEMTRAX_CHECK_QUIET();
    SetSoundFrequency(h, hz);
}

bool SoundPlaying(int h) {
    VEMTRAX_CHECK(h, SoundFault(h));
    Sound* sound = Get(h);
    return sound != nullptr && sound->IsPlaying();
}

bool IsSoundHandle(int h) {
    const SoundSystem* system = CurrentSoundSystem();
    return system != nullptr && system->IsHandle(h);
}

void SetSpeakerMode(int mode) {
    if (SoundSystem* system = CurrentSoundSystem()) system->SetSpeakerMode(mode);
}

void UpdateSounds() {
    // Where there is no decoder thread, the frame decodes the streams ahead of the mixer.
    ServiceDecodeAhead();
    if (SoundSystem* system = CurrentSoundSystem()) system->Update();
}

std::int64_t Mp3Duration() {
    const SoundSystem* system = CurrentSoundSystem();
    return system != nullptr ? system->Clock().duration : 0;
}

std::int64_t Mp3Position() {
    const SoundSystem* system = CurrentSoundSystem();
    return system != nullptr ? system->Clock().position : 0;
}

void SetMasterVolume(float volume) {
    SetMixerMasterGain(volume);
}

float GetMasterVolume() {
    return MixerMasterGain();
}

}  // namespace vemtrax
