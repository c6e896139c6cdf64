// Ogg Vorbis streams through the Ogg sound's load, over a C stream on the bytes (fmemopen). With
// the engine's sound object an accepted stream is decoded whole into its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/dxstring.h"
#include "engine/sound/sound_kinds.h"
#include "platform/sound/dsound.h"

namespace {

// The engine's sound object as the sound manager sets it up, made once. The mixer only asks that
// a window be named for the priority level and never uses it, so no window is opened here.
vemtrax::IDirectSound* MakeDevice() {
    using namespace vemtrax;
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // never a real sound card
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) return nullptr;
    static char windowStandIn;
    device->SetCooperativeLevel(reinterpret_cast<HWND>(&windowStandIn), DSSCL_PRIORITY);
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vemtrax::IDirectSound* const device = MakeDevice();
    if (size == 0) return 0;  // fmemopen wants a buffer
    std::vector<std::uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) return 0;
    vemtrax::OggSound sound(device);
    sound.LoadFrom(file, vemtrax::DXString("fuzz input"));  // closes the stream
    if (vemtrax::IDirectSoundBuffer* buffer = sound.Buffer()) {
        void* part = nullptr;
        vemtrax::DWORD length = 0;
        if (vemtrax::SUCCEEDED(buffer->Lock(0, 0, &part, &length, nullptr, nullptr,
                                            vemtrax::DSBLOCK_ENTIREBUFFER))) {
            if (length > vemtrax::kMaxDecodedSoundBytes) __builtin_trap();
            buffer->Unlock(part, length, nullptr, 0);
        }
    }
    return 0;
}
