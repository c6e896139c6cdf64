/// \file
/// Pixel access and image copy: locks that expose an image's or the screen's pixels, single-pixel
/// reads and writes as 32-bit ARGB, and rectangle copies between images and the screen.
#pragma once

#include <cstdint>

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// Locks an image for the fast calls. Ordinary images lock their selected frame; the screen
/// (SCREEN_IMAGE, FRONT_IMAGE) and render images are copied into one lockable scratch picture,
/// drawn back over the source at the unlock. A second lock of the screen or of a render image
/// replaces the first (its changes are lost). Handles that name nothing, and a missing device,
/// do nothing. A locked ordinary image must not be drawn until it is unlocked.
void LockImage(int handle);
/// Ends a lock (the screen's and a render image's scratch picture is drawn back); unlocks without
/// a matching lock do nothing.
void UnlockImage(int handle);

/// The pixel at (x, y) of a locked image as 0xAARRGGBB, converted by the locked level's format
/// (A8R8G8B8, A4R4G4B4 or A1R5G5B5, whose components stay in the low bits of their bytes: white
/// A1R5G5B5 reads 0x011F1F1F; other formats read 0). Coordinates outside the locked picture, and
/// images that are not locked, read 0.
std::uint32_t ReadPixelFast(int x, int y, int handle);
/// Writes 0xAARRGGBB at (x, y) of a locked image, converted to its format. Coordinates outside
/// the locked picture, images that are not locked and other formats write nothing.
void WritePixelFast(int x, int y, std::uint32_t argb, int handle);
/// WritePixelFast(destX, destY, ReadPixelFast(x, y, source), destination): both locked.
void CopyPixelFast(int x, int y, int source, int destX, int destY, int destination);

/// The pixel at (x, y) as 0xAARRGGBB with its own lock (a full copy per call); screen reads
/// (SCREEN_IMAGE, FRONT_IMAGE) are always opaque. 0 outside the picture or for a handle that
/// names nothing.
std::uint32_t ReadPixel(int x, int y, int handle);
/// Draws one point of colour 0xAARRGGBB at (x, y) of target: SCREEN_IMAGE or a render image,
/// which becomes and stays the render target (see SetRenderImage). The drawing colour stays
/// argb afterwards. An ordinary image is not a target: the point goes to the current target.
void PlotPixel(int x, int y, std::uint32_t argb, int target);
/// PlotPixel(destX, destY, ReadPixel(x, y, source), destination).
void CopyPixel(int x, int y, int source, int destX, int destY, int destination);
/// Makes the screen pixel at (x, y) the drawing colour and returns it (0, transparent black,
/// outside the screen).
std::uint32_t SetDrawColorFromScreen(int x, int y);

/// Copies the width x height rectangle at (sourceX, sourceY) of the source to (destX, destY) of
/// the destination, in pixels, cut to the drawn sizes of the images involved; images take part
/// with their selected frame. Image to image and screen to image copy the pixels; image to screen
/// or to a render image draws them (hotspot, colour and blending apply). Screen to screen, and
/// handles that name nothing, do nothing.
void CopyImageRect(int sourceX, int sourceY, std::uint32_t width, std::uint32_t height, int destX,
                   int destY, int source, int destination);

/// @}

}  // namespace vemtrax
