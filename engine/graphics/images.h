// Images: numbered pictures made of one or more textures (frames), with drawn size, hotspot,
// scale and modulation colour.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

// Handles that name the screen rather than an image of the table.
constexpr int SCREEN_IMAGE = -1;
constexpr int FRONT_IMAGE = static_cast<int>(0xEFFFFFFFu);

int LoadImageFile(const DXString& path);
int LoadImageMemory(const void* data, std::uint32_t size);
int LoadTileSheet(const DXString& path, unsigned frameWidth, unsigned frameHeight, int baseFrame,
                  int frameCount);
int LoadTileSheetMemory(const void* data, std::uint32_t size, unsigned frameWidth,
                        unsigned frameHeight, int baseFrame, int frameCount);
int CreateImage(int width, int height, int frameCount);
int CreateRenderImage(int width, int height);
int CloneImage(int handle);
void FreeImage(int handle);

int SelectImageFrame(int handle, int frame);
void SetImageScale(int handle, float sx, float sy);
void SetImageSize(int handle, unsigned width, unsigned height);
int ImageWidth(int handle);
int ImageHeight(int handle);
void SetImageHotspot(int handle, int x, int y);
void CentreImageHotspot(int handle);
int ImageHotspotX(int handle);
int ImageHotspotY(int handle);
void SetAutoCentreHotspots(bool flag);
void SetImageColor(int handle, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void SetImageAlpha(int handle, std::uint8_t alpha);
void WriteImagePixels(int handle, const void* pixels, int frame);

int ScreenImage();
int FrontImage();

}  // namespace vemtrax
