// 2D drawing: points, lines, rectangles and ellipses in the current drawing colour, and image
// frames as textured quads. Every call sends its primitive at once and opens the scene if needed.
#pragma once

#include <cstdint>

namespace vemtrax {

// The one 2D vertex: pre-transformed position, colour and one texture coordinate pair.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    std::uint32_t diffuse;
    float u;
    float v;
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is the 28-byte 2D vertex");

constexpr std::uint32_t kScreenVertexFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1

void SetDrawColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
void SetDrawColorARGB(std::uint32_t color);
std::uint32_t GetDrawColor();
int DrawColorRed();
int DrawColorGreen();
int DrawColorBlue();

void DrawPoint(int x, int y);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawRect(int x, int y, int width, int height, bool filled);
void DrawEllipse(int x, int y, std::uint32_t width, std::uint32_t height, bool filled);

// Image operations draw nothing (and answer 0) for a handle that names no image or a frame the
// image does not have.
void DrawImage(int image, int x, int y, int frame);
void DrawImageOpaque(int image, int x, int y, int frame);
void DrawImageRect(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                   std::uint32_t height, int frame);
void DrawImageRectOpaque(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                         std::uint32_t height, int frame);
int TileImage(int image, int offsetX, int offsetY, int frame);
int TileImageOpaque(int image, int offsetX, int offsetY, int frame);
void DrawImageWrapped(int image, int x, int y, int shiftX, int shiftY, int frame);
void DrawImageFlipped(int image, int x, int y);

// Mirror bits for DrawImageEx.
constexpr std::uint8_t kFlipHorizontal = 1;  // left and right swapped
constexpr std::uint8_t kFlipVertical = 2;    // top and bottom swapped

// Draws frame `frame` of `image` (from 0) with its point (centreX, centreY), in image pixels from
// the image's top-left corner, at screen pixel (x, y); the picture is mirrored inside its own
// rectangle by `flip` (kFlipHorizontal | kFlipVertical), scaled by scaleX and scaleY about the
// centre (1 is the image's size; a negative scale mirrors too) and turned by `degrees` about it,
// clockwise on screen. `tint` (ARGB, 0xFFFFFFFF leaves it as it is) multiplies the image's own
// colour and alpha channel by channel. Alpha-blended like DrawImage; the hotspot is not used, the
// centre takes its place. Draws nothing for a handle or frame that names nothing, or an argument
// that is not a finite number.
void DrawImageEx(int image, int frame, float x, float y, float scaleX, float scaleY, float degrees,
                 float centreX, float centreY, std::uint8_t flip = 0,
                 std::uint32_t tint = 0xFFFFFFFFu);

}  // namespace vemtrax
