// Render targets and screen capture: drawing into render images, the scene bracket around it,
// capturing the back and front buffers, saving and reloading images and the screen, screenshots.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

class IDirect3DSurface9;

// A render image makes drawing go into it (a render image that is current already is closed
// first); SCREEN_IMAGE or FRONT_IMAGE make the back buffer the target again. Other handles
// change nothing.
void SetRenderImage(int handle);
// The scene bracket of a render image; nothing for an image without a render target.
void BeginImageScene(int handle);
void EndImageScene(int handle);

// A system-memory copy of the back buffer (SCREEN_IMAGE) or of the window's part of the front
// buffer (FRONT_IMAGE), or level 0 of an image's selected frame; the caller releases it. Null for
// handles that name nothing.
IDirect3DSurface9* CaptureSurface(int handle);

// The format follows the first of ".BMP", ".DDS", ".JPG", ".PNG" found in the upper-cased path;
// without one nothing is written. A save that fails leaves any existing file as it was.
void SaveImageToFile(int handle, const DXString& path);
void SaveImageFrame(int handle, const DXString& path, int frame);
void ReloadImage(int handle, const DXString& path);
// Copies the screen rectangle at (x, y) of the image's drawn size into frame `frame`.
void GrabImage(int handle, int x, int y, int frame);
// Saves to the first free name stem0000.ext, stem0001.ext, ... (".bmp" without an extension).
void SaveScreenshot(const DXString& path);
void SaveScaledScreenshot(const DXString& path, std::uint32_t width, std::uint32_t height);
// True while a render image is the target (the device scene is then the image's).
bool IsRenderTargetActive();
// The render image being drawn into, or SCREEN_IMAGE for the screen.
int CurrentRenderImage();

}  // namespace vemtrax
