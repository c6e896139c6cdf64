// WAV files through the RIFF reader and the WAV sound's load, compressed formats through their
// converter. With the engine's sound object an accepted file also gets its buffer made and filled.
// Bytes in memory stand in for the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/dxstring.h"
#include "engine/sound/sound_kinds.h"
#include "platform/sound/dsound.h"
#include "platform/sound/mmio.h"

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
    vemtrax::HMMIO file = vemtrax::mmioOpenMemory(data, size);
    if (file == nullptr) return 0;
    {
        vemtrax::WavSound sound(device);
        sound.LoadFrom(file, vemtrax::DXString("fuzz input"));
        if (vemtrax::IDirectSoundBuffer* buffer = sound.Buffer()) {
            // The whole buffer is there to be read back.
            void* part = nullptr;
            vemtrax::DWORD bytes = 0;
            if (vemtrax::SUCCEEDED(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr,
                                                vemtrax::DSBLOCK_ENTIREBUFFER))) {
                volatile std::uint8_t sink = 0;
                for (vemtrax::DWORD i = 0; i < bytes; i += 4096)
                    sink = sink + static_cast<const std::uint8_t*>(part)[i];
                buffer->Unlock(part, bytes, nullptr, 0);
            }
        }
    }
    vemtrax::mmioClose(file, 0);
    return 0;
}
