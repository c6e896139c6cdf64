// The sound system: one object that owns everything the sound functions act on, the device, its
// primary buffer, the list of outputs, the sound table and the MP3 clock. The functions of
// sound.h act on the current one, which the lifecycle module makes with the device and deletes
// with it. Internal to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/dxstring.h"
#include "engine/core/handle_table.h"
#include "engine/sound/sound_kinds.h"
#include "platform/com_ptr.h"
#include "platform/sound/dsound.h"

namespace vemtrax {

// One output device found by the enumeration: its identifier and copies of its texts.
struct SoundOutput {
    SoundDeviceGuid id{};
    DXString description;
    DXString module;
};
constexpr std::size_t kMaxSoundOutputs = 10;

class SoundSystem {
  public:
    // Opens the device on `window` (OpenDevice); the sound table starts empty, the MP3 clock at 0.
    explicit SoundSystem(HWND window);
    // Frees every sound as Free does, then lets go of the outputs, the primary buffer and the
    // device, in that order.
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Without a device, opens one on the default output for `window` at the priority level, with
    // a primary buffer set to 16-bit stereo at 44100 Hz when the device takes that, lists the
    // outputs and sets stereo speakers. Does nothing while a device is open. When DirectSound
    // cannot be had the system stays without a device: sounds then load no buffers.
    void OpenDevice(HWND window);
    // Frees every sound as Free does and empties the table, so handles start again at 1.
    void FreeAll();

    // Makes a sound of the kind the path names, loads it and gives it the lowest free handle. A
    // sound that did not load still gets its handle.
    int Load(const DXString& path);
    // Stops the sound and deletes it; its handle is free again. Other handles are ignored.
    void Free(int h);
    // The sound of a handle, or null when the handle names none.
    Sound* Get(int h) const;
    bool IsHandle(int h) const;
    // Passes 1..5 to the device's speaker configuration and 0 for anything else; nothing without
    // a device.
    void SetSpeakerMode(int mode);
    // Restarts every looping sound that ended (neither playing nor paused); nothing without a
    // device.
    void Update();

    IDirectSound* Device() const { return device_.Get(); }
    IDirectSoundBuffer* Primary() const { return primary_.Get(); }
    const std::vector<SoundOutput>& Outputs() const { return outputs_; }
    const HandleTable<Sound>& Sounds() const { return sounds_; }
    const Mp3Clock& Clock() const { return clock_; }

  private:
    ComPtr<IDirectSound> device_;
    ComPtr<IDirectSoundBuffer> primary_;
    std::vector<SoundOutput> outputs_;
    Mp3Clock clock_;
    // Last, so that it goes first: its sounds use the device and write the clock.
    HandleTable<Sound> sounds_;
};

// The system the functions of sound.h act on; null before CreateSoundManager and after
// DeleteSoundManager.
SoundSystem* CurrentSoundSystem();

// Makes the current system on the main window. Over an existing one, frees its sounds and keeps
// its device (opening one if it has none).
void CreateSoundManager();
// Deletes the current system; the sound functions see no table from the moment it starts.
void DeleteSoundManager();

}  // namespace vemtrax
