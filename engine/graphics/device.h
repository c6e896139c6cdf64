// Graphics mode and device: the window's Direct3D device, the display-mode list, the formats
// chosen for the screen and for textures, and the small queries about them.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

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

// Mode 1 is full screen, mode 2 windowed. Returns 1; a mode that can't be set ends the process.
std::uint8_t SetGraphicMode(std::uint32_t width, std::uint32_t height, int depth, int mode,
                            std::uint8_t allowMinMax);
// 0 on success, E_FAIL when Direct3D or the device can't be created.
std::int32_t InitDevice(SDL_Window* window, std::uint32_t width, std::uint32_t height, int depth,
                        bool windowed);
void ShutdownDevice();

std::uint32_t GetScreenWidth();
std::uint32_t GetScreenHeight();
int GetColorDepth();
std::uint32_t GetDisplayModeCount();
std::uint32_t GetDisplayModeWidth(std::uint32_t index);
std::uint32_t GetDisplayModeHeight(std::uint32_t index);
std::uint32_t GetDisplayModeRefreshRate(std::uint32_t index);
std::uint8_t IsDisplayModeSupported(std::uint32_t width, std::uint32_t height, int depth);
DXString GetVideoCardName();
std::uint32_t GetInitialTextureMemory();
std::uint32_t GetAvailableTextureMemory();
std::uint32_t GetScanLine();
void WaitVerticalBlank(std::uint32_t count);

// Engine-internal.
void FreeDisplayModeList();
IDirect3D9* GetDirect3D();                      // null without a device
IDirect3DDevice9* GetDevice();                  // null without a device
D3DPRESENT_PARAMETERS* GetPresentParameters();  // as saved by InitDevice, for the reset
bool IsWindowedMode();
D3DFORMAT GetTextureFormat();
D3DFORMAT GetFullScreenFormat();
D3DVIEWPORT9* GetViewportRecord();  // the engine's copy of the device viewport
// Bits per pixel the mode list counts a format as: 32, 16, or 0 for the rest.
int FormatBitsPerPixel(D3DFORMAT format);

}  // namespace vemtrax
