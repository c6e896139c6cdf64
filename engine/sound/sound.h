/// \file
/// Sound: WAV, Ogg Vorbis and MP3 files as numbered sounds. What a game may call.
/// This is the one header of engine/sound that games include.
#pragma once

/// \defgroup sound Sound
/// WAV, Ogg Vorbis and MP3 files as numbered sounds (engine/sound/sound.h).
///
/// The sound table is made by SetGraphicMode and deleted with the device; before it LoadSound
/// answers 0. Handles are 1-based; a handle that names no sound makes a call do nothing (and
/// answer 0 or false). Volumes run from 0 to 1, pan from 1 (full left) to -1 (full right),
/// frequencies are samples per second.

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup sound
/// @{

/// Loads a file by the extension found anywhere in its path (".wav", ".ogg", ".mp3", matched
/// case-sensitively; anything else is read as WAV). A handle comes back even when the file did
/// not load (debug.log says why); such a sound does nothing. 0 without a sound table.
int LoadSound(const DXString& path);
/// Stops and frees the sound; its handle is given out again by the next LoadSound.
void FreeSound(int h);
/// Plays the sound from where it stands: the start when new, stopped or played to its end, the
/// paused place after PauseSound. Returns h, or 0 when h names no sound.
int StartSound(int h);
/// Plays the sound on from where PauseSound left it (the same as StartSound).
void ResumeSound(int h);
/// Makes the sound start again each time it ends, until StopSound or PauseSound (it does not
/// start it). There is no call that clears it.
void LoopSound(int h);
/// Stops the sound where it is, for ResumeSound.
void PauseSound(int h);
/// Stops the sound and puts it back to its start (an MP3 stays where it stopped).
void StopSound(int h);
/// 0 (silent) to 1 (as recorded), a power ratio: 0.5 is 3 dB down. Values outside are clamped,
/// not a number is 0.
void SetSoundVolume(int h, float volume);  // 0..1, a power ratio
/// 1 full left to -1 full right, 0 centred; values outside are clamped, not a number is 0. MP3
/// sounds ignore it.
void SetSoundPan(int h, float pan);  // 1 full left .. -1 full right
/// The playback rate in samples per second, 100 to 200000 (0 the file's own rate); other values
/// change nothing. MP3 sounds ignore it.
void SetSoundFrequency(int h, int hz);  // playback rate in samples per second
/// The second entry point of SetSoundVolume, with the same behaviour.
void SoundVolume(int h, float volume);
/// The second entry point of SetSoundPan, with the same behaviour.
void SoundPan(int h, float pan);
/// The second entry point of SetSoundFrequency, with the same behaviour.
void SoundFrequency(int h, int hz);
/// True while the sound plays; false when it has ended, is paused or stopped, or h names no
/// sound. An MP3 counts as playing from its load (or StopSound) until its end unless paused.
bool SoundPlaying(int h);
/// True when h names a sound of the table.
bool IsSoundHandle(int h);
/// The speaker layout: 1 headphones, 2 mono, 3 quad, 4 stereo (what SetGraphicMode sets),
/// 5 surround; other values ask for the device's default. Nothing without a sound device.
void SetSpeakerMode(int mode);
/// The volume of everything the program plays, as a linear gain on the mixed output: 1 (the
/// default) leaves it as mixed, 0.5 halves every sample, 0 silences. Values outside 0 to 1 are
/// clamped; one that is not a number is ignored. Kept across modes, for the whole process.
void SetMasterVolume(float volume);
/// The master volume, 0 to 1.
float GetMasterVolume();  // 0..1
/// Restarts finished looping sounds; the frame update (UpdateFrame) runs it.
void UpdateSounds();

/// Duration (100-nanosecond units) stored by the last end test of any MP3 sound (SoundPlaying, or
/// the looping check); freeing the sound keeps it. 0 before the first end test of the sound
/// table (each SetGraphicMode makes a new one) and without a sound table.
std::int64_t Mp3Duration();
/// Position (100-nanosecond units) stored by the same end test; 0 when Mp3Duration is.
std::int64_t Mp3Position();

/// Registers the sound manager's steps with the engine's lifecycle (RegisterEngineModules, run
/// by the engine's main, calls it).
void RegisterSoundModule();

/// @}

}  // namespace vemtrax
