// Graphics mode and device: the window's Direct3D device, the display-mode list, the formats
// chosen for the screen and for textures, and the small queries about them.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

// Mode 1 is full screen, mode 2 windowed. Returns 1; a mode that can't be set ends the process.
std::uint8_t SetGraphicMode(std::uint32_t width, std::uint32_t height, int depth, int mode,
                            std::uint8_t allowMinMax);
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

}  // namespace vemtrax
