/// \file
/// Graphics mode and device: the window's Direct3D device, the display-mode list, the formats
/// chosen for the screen and for textures, and the small queries about them.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// Makes the window and the device: a back buffer of width × height pixels, depth 16 or 32 bits
/// (any other depth is taken as 16), mode 1 full screen or 2 windowed; allowMinMax non-zero gives
/// a windowed mode the minimize and maximize buttons. A device made before is shut down first.
/// Creates the engine's tables (fonts, memory blocks, files, images, state machines, sounds),
/// resets the stopwatch, centres the mouse, runs the first UpdateFrame and sets up the 2D view.
/// Returns 1; a mode number other than 1 or 2, or a mode that can't be set, ends the
/// process through RuntimeError with the reason.
std::uint8_t SetGraphicMode(std::uint32_t width, std::uint32_t height, int depth, int mode,
                            std::uint8_t allowMinMax);
/// The viewport's width in pixels (the back buffer's after SetGraphicMode); 0 before the device.
std::uint32_t GetScreenWidth();
/// The viewport's height in pixels (the back buffer's after SetGraphicMode); 0 before the device.
std::uint32_t GetScreenHeight();
/// The colour depth SetGraphicMode used, 16 or 32 bits; 16 before the first call.
int GetColorDepth();
/// Entries of the display-mode list (distinct width, height and bits per pixel, each with its
/// highest refresh rate), made with the device; 0 before it and after the shutdown.
std::uint32_t GetDisplayModeCount();
/// Width in pixels of mode index (0 to count - 1); 0 for an index outside the list.
std::uint32_t GetDisplayModeWidth(std::uint32_t index);
/// Height in pixels of mode index (0 to count - 1); 0 for an index outside the list.
std::uint32_t GetDisplayModeHeight(std::uint32_t index);
/// Refresh rate in hertz of mode index (0 to count - 1); 0 for an index outside the list (and
/// for an adapter that does not say).
std::uint32_t GetDisplayModeRefreshRate(std::uint32_t index);
/// 1 when the display-mode list has width × height pixels at depth 16 or 32 bits, else 0 (also
/// for any other depth, and before the device).
std::uint8_t IsDisplayModeSupported(std::uint32_t width, std::uint32_t height, int depth);
/// The adapter's description as the driver gives it; "" before the first device.
DXString GetVideoCardName();
/// Texture memory in bytes that was free when the device was made; 0 before the first device.
std::uint32_t GetInitialTextureMemory();
/// Texture memory in bytes free now; 0 without a device.
std::uint32_t GetAvailableTextureMemory();
/// The display line being scanned out now, from 0 at the top; 0 during the vertical blank and
/// without a device.
std::uint32_t GetScanLine();
/// Waits for count vertical blanks to begin and end; returns at once without a device or when
/// the status can't be read.
void WaitVerticalBlank(std::uint32_t count);

/// @}

}  // namespace vemtrax
