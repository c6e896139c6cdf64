/// \file
/// Render targets and screen capture: drawing into render images, the scene bracket around it,
/// capturing the back and front buffers, saving and reloading images and the screen, screenshots.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

class IDirect3DSurface9;

/// \addtogroup graphics
/// @{

/// A render image makes drawing go into it (a render image that is current already is closed
/// first); SCREEN_IMAGE or FRONT_IMAGE make the back buffer the target again. Other handles
/// (ordinary images, handles that name nothing) change nothing.
void SetRenderImage(int handle);
/// Opens the scene of a render image, pausing the frame's scene; nothing for an image without a
/// render target, or without a device. SetRenderImage calls it.
void BeginImageScene(int handle);
/// Closes the scene of a render image, keeps a copy of its picture for after a minimize and
/// resumes the frame's scene; nothing for an image without a render target.
void EndImageScene(int handle);

/// A system-memory copy of the back buffer (SCREEN_IMAGE) or of the window's part of the front
/// buffer (FRONT_IMAGE), or level 0 of an image's selected frame; the caller releases it
/// (Release()). Null for handles that name nothing, and without a device.
IDirect3DSurface9* CaptureSurface(int handle);

/// Saves the selected frame of an image (at its frame size), or the screen (SCREEN_IMAGE,
/// FRONT_IMAGE), to a file. The format follows the first of ".BMP", ".DDS", ".JPG", ".PNG" found
/// in the upper-cased path; without one nothing is written. A handle that names nothing writes
/// nothing; a save that fails leaves any existing file as it was and writes a line in debug.log.
void SaveImageToFile(int handle, const DXString& path);
/// SaveImageToFile of frame `frame` (0 to frame count - 1), which becomes the selected frame; a
/// frame the image does not have writes nothing.
void SaveImageFrame(int handle, const DXString& path, int frame);
/// Loads an image file into the selected frame of an ordinary image, 1:1 at its top left corner;
/// into a render image or the screen (SCREEN_IMAGE, FRONT_IMAGE), drawn stretched over it
/// (FRONT_IMAGE is presented at once). A file that can't be read changes nothing and writes a line
/// in debug.log; a handle that names nothing, or no device, does nothing.
void ReloadImage(int handle, const DXString& path);
/// Copies the screen rectangle at pixel (x, y) of the image's drawn size into frame `frame` (0 to
/// frame count - 1), which becomes the selected frame. Nothing for a frame the image does not
/// have.
void GrabImage(int handle, int x, int y, int frame);
/// Saves the back buffer to the first free name stem0000.ext, stem0001.ext, ... (".bmp" without
/// an extension); the format follows the extension as for SaveImageToFile.
void SaveScreenshot(const DXString& path);
/// The same, with the screen scaled to width × height pixels. Nothing without a device or when
/// the images it needs can't be made.
void SaveScaledScreenshot(const DXString& path, std::uint32_t width, std::uint32_t height);
/// True while a render image is the target (the device scene is then the image's).
bool IsRenderTargetActive();
/// The render image being drawn into, or SCREEN_IMAGE for the screen.
int CurrentRenderImage();

/// @}

}  // namespace vemtrax
