// The sound table, the engine functions on sound handles and the device set-up.
#include <cmath>
#include <memory>

#include "engine/shell/window.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_kinds.h"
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

IDirectSound* DirectSoundObject = nullptr;
IDirectSoundBuffer* PrimaryBuffer = nullptr;
HandleTable<Sound>* SoundManager = nullptr;
SoundDeviceEntry SoundDeviceList[kMaxSoundDevices];
int SoundDeviceCount = 0;

namespace {

BOOL EnumerateDevice(const SoundDeviceGuid* guid, const char* description, const char* module,
                     void*) {
    if (SoundDeviceCount >= kMaxSoundDevices) return 0;
    SoundDeviceEntry& entry = SoundDeviceList[SoundDeviceCount++];
    entry.id = guid != nullptr ? *guid : SoundDeviceGuid{};
    entry.description = DXString(description);
    entry.module = DXString(module);
    return 1;
}

Sound* Get(int h) {
    return IsSoundHandle(h) ? SoundManager->Get(h) : nullptr;
}

}  // namespace

void CreateSoundManager() {
    delete SoundManager;
    SoundManager = new HandleTable<Sound>();
    if (DirectSoundObject != nullptr) return;
    if (FAILED(DirectSoundCreate(nullptr, &DirectSoundObject, nullptr))) {
        DirectSoundObject = nullptr;
        return;
    }
    DirectSoundObject->SetCooperativeLevel(GetMainWindow(), DSSCL_PRIORITY);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    DirectSoundObject->CreateSoundBuffer(&desc, &PrimaryBuffer, nullptr);
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (SUCCEEDED(DirectSoundObject->GetCaps(&caps)) &&
        (caps.dwFlags & DSCAPS_PRIMARYSTEREO) != 0 && (caps.dwFlags & DSCAPS_PRIMARY16BIT) != 0 &&
        PrimaryBuffer != nullptr) {
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        PrimaryBuffer->SetFormat(&format);
    }
    for (SoundDeviceEntry& entry : SoundDeviceList) entry = SoundDeviceEntry{};
    SoundDeviceCount = 0;
    if (SUCCEEDED(DirectSoundEnumerateA(EnumerateDevice, nullptr))) SetSpeakerMode(4);
}

void DeleteSoundManager() {
    if (SoundManager != nullptr) {
        SoundManager->ForEach([](int h, Sound&) { FreeSound(h); });
        delete SoundManager;
        SoundManager = nullptr;
    }
    for (SoundDeviceEntry& entry : SoundDeviceList) entry = SoundDeviceEntry{};
    SoundDeviceCount = 0;
    if (PrimaryBuffer != nullptr) {
        PrimaryBuffer->Release();
        PrimaryBuffer = nullptr;
    }
    if (DirectSoundObject != nullptr) {
        DirectSoundObject->Release();
        DirectSoundObject = nullptr;
    }
}

int LoadSound(const DXString& path) {
    if (SoundManager == nullptr) return 0;
    std::unique_ptr<Sound> sound;
    if (Find(path, ".wav", 0) >= 0) {
        sound = std::make_unique<WavSound>();
    } else if (Find(path, ".ogg", 0) >= 0) {
        sound = std::make_unique<OggSound>();
    } else if (Find(path, ".mp3", 0) >= 0) {
        sound = std::make_unique<Mp3Sound>();
    } else {
        sound = std::make_unique<WavSound>();
    }
    sound->Load(path);
    return SoundManager->Add(std::move(sound));
}

void FreeSound(int h) {
    Sound* sound = Get(h);
    if (sound == nullptr) return;
    sound->Stop();
    // The destructor releases the buffer or the graph.
    SoundManager->Remove(h);
}

int StartSound(int h) {
    Sound* sound = Get(h);
    if (sound == nullptr) return 0;
    sound->Play();
    return h;
}

void ResumeSound(int h) {
    if (Sound* sound = Get(h)) sound->Play();
}

void LoopSound(int h) {
    if (Sound* sound = Get(h)) sound->loop = 1;
}

void PauseSound(int h) {
    if (Sound* sound = Get(h)) sound->Pause();
}

void StopSound(int h) {
    if (Sound* sound = Get(h)) sound->Stop();
}

void SetSoundVolume(int h, float volume) {
    if (Sound* sound = Get(h)) sound->SetVolume(volume);
}

void SetSoundPan(int h, float pan) {
    if (Sound* sound = Get(h)) sound->SetPan(pan);
}

void SetSoundFrequency(int h, int hz) {
    if (Sound* sound = Get(h)) sound->SetFrequency(hz);
}

void SoundVolume(int h, float volume) {
    SetSoundVolume(h, volume);
}

void SoundPan(int h, float pan) {
    SetSoundPan(h, pan);
}

void SoundFrequency(int h, int hz) {
    SetSoundFrequency(h, hz);
}

bool SoundPlaying(int h) {
    Sound* sound = Get(h);
    return sound != nullptr && sound->IsPlaying();
}

bool IsSoundHandle(int h) {
    return SoundManager != nullptr && SoundManager->IsValid(h);
}

void SetSpeakerMode(int mode) {
    if (DirectSoundObject == nullptr) return;
    DirectSoundObject->SetSpeakerConfig(mode >= 1 && mode <= 5 ? static_cast<DWORD>(mode) : 0);
}

void UpdateSounds() {
    if (DirectSoundObject == nullptr || SoundManager == nullptr) return;
    SoundManager->ForEach([](int, Sound& sound) {
        if (sound.loop != 0 && !sound.IsPlaying() && !sound.IsStopped()) {
            sound.Rewind();
            sound.Play();
        }
    });
}

void SetMasterVolume(float volume) {
    SetMixerMasterGain(volume);
}

float GetMasterVolume() {
    return MixerMasterGain();
}

}  // namespace vemtrax
