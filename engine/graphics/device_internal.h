// The device behind the graphics mode, for the engine's own modules (engine-internal).
#pragma once

#include <cstdint>

#include "engine/graphics/device.h"

struct SDL_Window;

namespace vemtrax {

class IDirect3D9;
class IDirect3DDevice9;
struct D3DPRESENT_PARAMETERS;
struct D3DVIEWPORT9;
enum D3DFORMAT : std::uint32_t;

// One entry of the display-mode list.
struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;  // the highest rate seen for this size and depth
    D3DFORMAT format{};             // the format the size and depth was first seen under
};

// 0 on success, E_FAIL when Direct3D or the device can't be created.
std::int32_t InitDevice(SDL_Window* window, std::uint32_t width, std::uint32_t height, int depth,
                        bool windowed);
void ShutdownDevice();

// The back buffer size SetGraphicMode asked for; 0 before the first device.
std::uint32_t GetModeWidth();
std::uint32_t GetModeHeight();

// What ResizeBackBuffer did.
enum class BackBufferResize {
    Unchanged,  // no windowed device, or the back buffer has that size already
    Reset,      // reset with the new size, or the old one where the new was refused: rebuild now
    Lost,       // neither size was taken: the device awaits the restore's reset
};
// Gives a windowed device a back buffer of width x height pixels. What a reset destroys is
// released first, as for a minimize; the world, view and projection transforms come through;
// the viewport record becomes the whole back buffer. The caller rebuilds as a restore does.
BackBufferResize ResizeBackBuffer(std::uint32_t width, std::uint32_t height);

// Engine-internal.
void FreeDisplayModeList();
IDirect3D9* GetDirect3D();      // null without a device
IDirect3DDevice9* GetDevice();  // null without a device
// For the checking mode: null with a device, else why a call that needs one did nothing.
const char* DeviceFault();
D3DPRESENT_PARAMETERS* GetPresentParameters();  // as saved by InitDevice, for the reset
bool IsWindowedMode();
D3DFORMAT GetTextureFormat();
D3DFORMAT GetFullScreenFormat();
D3DVIEWPORT9* GetViewportRecord();  // the engine's copy of the device viewport
// Bits per pixel the mode list counts a format as: 32, 16, or 0 for the rest.
int FormatBitsPerPixel(D3DFORMAT format);

}  // namespace vemtrax
