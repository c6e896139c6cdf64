/// \file
/// Images: numbered pictures made of one or more textures (frames), with drawn size, hotspot,
/// scale and modulation colour.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// The back buffer (the picture being drawn), for the render-target, capture and pixel calls.
constexpr int SCREEN_IMAGE = -1;
/// The front buffer (the picture on the display), for the render-target, capture and pixel calls.
constexpr int FRONT_IMAGE = static_cast<int>(0xEFFFFFFFu);

// Image handles are 1-based and live until FreeImage or the device shutdown (a second
// SetGraphicMode discards every image). Creators answer 0 before SetGraphicMode; a handle that
// names nothing makes a setter do nothing and a getter answer 0. Sizes and positions are in
// pixels; colours are bytes, 0 to 255.

/// A one-frame image from an image file (BMP, DIB, PNG, JPG, TGA, PPM or DDS), drawn at the
/// file's size. Transparency comes only from the file's alpha channel. 0 when the file can't be
/// read or decoded, or is over the picture limits (kMaxImageSide, kMaxImagePixels), with a line in
/// debug.log.
int LoadImageFile(const DXString& path);
/// The same over a file's bytes in memory (copied; the caller keeps its buffer).
int LoadImageMemory(const void* data, std::uint32_t size);
/// An image of frameCount frames cut from a sheet of equal frameWidth × frameHeight tiles, row by
/// row from the top left; frames beyond the sheet are transparent black. baseFrame is added to
/// every frame number a draw or a 3D texture asks for. 0, with a line in debug.log, when the file
/// can't be loaded, a frame size is 0 or wider than the sheet, or frameCount is below 1.
int LoadTileSheet(const DXString& path, unsigned frameWidth, unsigned frameHeight, int baseFrame,
                  int frameCount);
/// The same over a file's bytes in memory (copied).
int LoadTileSheetMemory(const void* data, std::uint32_t size, unsigned frameWidth,
                        unsigned frameHeight, int baseFrame, int frameCount);
/// An image of frameCount frames of width × height pixels whose contents are undefined until
/// written (WriteImagePixels, pixel calls, GrabImage). 0 for a size or count below 1, or when the
/// texture can't be made.
int CreateImage(int width, int height, int frameCount);
/// A one-frame image that can be drawn into (SetRenderImage) as well as drawn; its picture
/// survives a minimize. 0 for a size below 1.
int CreateRenderImage(int width, int height);
/// A new image with the source's settings and pictures (a render image's copy is a render image
/// too); 0 for a handle that names nothing.
int CloneImage(int handle);
/// Frees the image and its textures; the handle is given out again by the next new image.
void FreeImage(int handle);

/// Makes frame (0 to frame count - 1, without the base frame) the one pixel access, saving,
/// reloading and grabbing work on. Returns the handle, so that it can be passed on in one
/// expression; 0, selecting nothing, for a frame the image does not have.
int SelectImageFrame(int handle, int frame);
/// Multiplies the drawn size by sx and sy; the stored scale factors are replaced, not multiplied
/// (the collision test uses them).
void SetImageScale(int handle, float sx, float sy);
/// Sets the drawn size in pixels, and the scale as that size over the frame size. The hotspot
/// stays.
void SetImageSize(int handle, unsigned width, unsigned height);
/// The drawn width in pixels, truncated.
int ImageWidth(int handle);
/// The drawn height in pixels, truncated.
int ImageHeight(int handle);
/// The point of the image, in drawn pixels from its top left corner, that the draws place at
/// their position.
void SetImageHotspot(int handle, int x, int y);
/// Puts the hotspot at the centre of the current drawn size.
void CentreImageHotspot(int handle);
/// The hotspot's x in pixels, truncated.
int ImageHotspotX(int handle);
/// The hotspot's y in pixels, truncated.
int ImageHotspotY(int handle);
/// While true, every image created afterwards gets its hotspot at its centre; existing images
/// stay as they are. Off at the start; nothing before SetGraphicMode.
void SetAutoCentreHotspots(bool flag);
/// The colour the image's texels are multiplied by when drawn, 0 to 255 each (255, 255, 255
/// draws them as they are); the alpha stays.
void SetImageColor(int handle, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
/// The alpha the image's texels are multiplied by when drawn: 0 transparent to 255 as they are.
void SetImageAlpha(int handle, std::uint8_t alpha);
/// Uploads a whole frame (0 to frame count - 1, without the base frame) from packed rows of
/// frame-width pixels in the texture format (32-bit ARGB when the adapter has it). Nothing for a
/// null pointer or a frame the image does not have.
void WriteImagePixels(int handle, const void* pixels, int frame);

/// SCREEN_IMAGE.
int ScreenImage();
/// FRONT_IMAGE.
int FrontImage();

/// @}

}  // namespace vemtrax
