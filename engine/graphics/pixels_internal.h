// The pixel conversions of the fast operations (engine-internal).
#pragma once

#include <cstdint>

#include "engine/graphics/pixels.h"

namespace vemtrax {

// The stored value of one pixel and back, as the fast operations convert them (format numbers
// are Direct3D's; other formats give 0). Reads keep each component in the low bits of its byte.
std::uint32_t StoredPixelToArgb(std::uint32_t format, std::uint32_t stored);
std::uint32_t ArgbToStoredPixel(std::uint32_t format, std::uint32_t argb);

}  // namespace vemtrax
