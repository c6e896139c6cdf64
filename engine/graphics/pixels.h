// Pixel access and image copy: locks that expose an image's or the screen's pixels, single-pixel
// reads and writes as 32-bit ARGB, and rectangle copies between images and the screen.
#pragma once

#include <cstdint>

namespace vemtrax {

// Ordinary images lock their selected frame; the screen and render images are copied into one
// lockable scratch picture, drawn back over the source at the unlock. A second lock of the
// screen or of a render image replaces the first (its changes are lost). Handles that name
// nothing, and unlocks without a matching lock, do nothing.
void LockImage(int handle);
void UnlockImage(int handle);

// On a locked image, converted by the locked level's format (A8R8G8B8, A4R4G4B4 or A1R5G5B5;
// other formats read 0 and are not written). Coordinates outside the locked picture, and images
// that are not locked, read 0 and write nothing.
std::uint32_t ReadPixelFast(int x, int y, int handle);
void WritePixelFast(int x, int y, std::uint32_t argb, int handle);
void CopyPixelFast(int x, int y, int source, int destX, int destY, int destination);

// Single pixels with their own lock or draw; screen reads are always opaque.
std::uint32_t ReadPixel(int x, int y, int handle);
void PlotPixel(int x, int y, std::uint32_t argb, int target);
void CopyPixel(int x, int y, int source, int destX, int destY, int destination);
std::uint32_t SetDrawColorFromScreen(int x, int y);

// Copies the width x height rectangle at (sourceX, sourceY) of the source to (destX, destY) of
// the destination; images take part with their selected frame.
void CopyImageRect(int sourceX, int sourceY, std::uint32_t width, std::uint32_t height, int destX,
                   int destY, int source, int destination);

}  // namespace vemtrax
