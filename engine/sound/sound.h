// Sound: WAV, Ogg Vorbis and MP3 files as numbered sounds. What a game may call.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

// Loads a file by the extension found anywhere in its path (".wav", ".ogg", ".mp3", matched
// case-sensitively; anything else is read as WAV). A handle comes back even when the file did
// not load; such a sound does nothing. 0 without a sound table.
int LoadSound(const DXString& path);
void FreeSound(int h);
int StartSound(int h);  // h, or 0 when h names no sound
void ResumeSound(int h);
void LoopSound(int h);
void PauseSound(int h);
void StopSound(int h);
void SetSoundVolume(int h, float volume);  // 0..1, a power ratio
void SetSoundPan(int h, float pan);        // 1 full left .. -1 full right
void SetSoundFrequency(int h, int hz);     // playback rate in samples per second
// Second entry points of the three setters, with the same behaviour.
void SoundVolume(int h, float volume);
void SoundPan(int h, float pan);
void SoundFrequency(int h, int hz);
bool SoundPlaying(int h);
bool IsSoundHandle(int h);
void SetSpeakerMode(int mode);
// The volume of everything the program plays, as a linear gain on the mixed output: 1 (the
// default) leaves it as mixed, 0.5 halves every sample, 0 silences. Values outside 0..1 are
// clamped; one that is not a number is ignored. Kept across modes, for the whole process.
void SetMasterVolume(float volume);
float GetMasterVolume();  // 0..1
// Restarts finished looping sounds; the frame update runs it.
void UpdateSounds();

// Duration and position (100-nanosecond units) stored by the last end test of any MP3 sound.
std::int64_t Mp3Duration();
std::int64_t Mp3Position();

// Registers the sound manager's steps with the engine's lifecycle.
void RegisterSoundModule();

}  // namespace vemtrax
