/// \file
/// 2D drawing: points, lines, rectangles and ellipses in the current drawing colour, and image
/// frames as textured quads. Every call sends its primitive at once and opens the scene if needed.
#pragma once

#include <cstdint>

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// The one 2D vertex: pre-transformed position, colour and one texture coordinate pair.
struct ScreenVertex {
    float x;                ///< pixels from the left of the target
    float y;                ///< pixels from the top of the target
    float z;                ///< depth, 0 to 1
    float rhw;              ///< reciprocal of w; 1 for 2D
    std::uint32_t diffuse;  ///< colour, 0xAARRGGBB
    float u;                ///< texture coordinate across, 0 to 1
    float v;                ///< texture coordinate down, 0 to 1
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is the 28-byte 2D vertex");

/// The vertex format of ScreenVertex.
constexpr std::uint32_t kScreenVertexFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1

// Positions are pixels of the current target (the screen or a render image) from its top left
// corner; anything outside is clipped. Without a device nothing is drawn.

/// The colour of points, lines, shapes and text, 0 to 255 each (alpha 255 opaque); opaque white
/// at the start.
void SetDrawColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
/// The drawing colour as 0xAARRGGBB.
void SetDrawColorARGB(std::uint32_t color);
/// The drawing colour as 0xAARRGGBB.
std::uint32_t GetDrawColor();
/// The drawing colour's red, 0 to 255.
int DrawColorRed();
/// The drawing colour's green, 0 to 255.
int DrawColorGreen();
/// The drawing colour's blue, 0 to 255.
int DrawColorBlue();

/// One pixel at (x, y).
void DrawPoint(int x, int y);
/// A line from (x1, y1) to (x2, y2).
void DrawLine(int x1, int y1, int x2, int y2);
/// The rectangle of width × height pixels with its top left corner at (x, y): its outline, or
/// filled.
void DrawRect(int x, int y, int width, int height, bool filled);
/// The ellipse inside the width × height box at (x, y) (radii width / 2 and height / 2, at least
/// 1): its outline, or filled.
void DrawEllipse(int x, int y, std::uint32_t width, std::uint32_t height, bool filled);

// Image draws take frame numbers counted from the image's base frame (see LoadTileSheet), place
// the image's hotspot at (x, y), draw it at its drawn size and multiply it by its colour and
// alpha (SetImageColor, SetImageAlpha). They draw nothing (and answer 0) for a handle that
// names no image or a frame the image does not have.

/// An image frame, alpha-blended.
void DrawImage(int image, int x, int y, int frame);
/// An image frame without blending: its alpha is ignored.
void DrawImageOpaque(int image, int x, int y, int frame);
/// The width × height part at (sourceX, sourceY), in image pixels, of an image frame,
/// alpha-blended.
void DrawImageRect(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                   std::uint32_t height, int frame);
/// The same without blending.
void DrawImageRectOpaque(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                         std::uint32_t height, int frame);
/// Covers the whole screen with copies of an image frame, alpha-blended, the pattern moved left
/// and up by (offsetX, offsetY) pixels (taken modulo the image's size). Returns the number of rows
/// drawn; 0 when nothing is drawn.
int TileImage(int image, int offsetX, int offsetY, int frame);
/// The same without blending.
int TileImageOpaque(int image, int offsetX, int offsetY, int frame);
/// An image frame whose picture is scrolled inside its own rectangle by (shiftX, shiftY) pixels,
/// the part pushed past one edge coming back at the other; alpha-blended.
void DrawImageWrapped(int image, int x, int y, int shiftX, int shiftY, int frame);
/// The image's first texture (frame 0 whatever the base frame) upside down, without blending.
void DrawImageFlipped(int image, int x, int y);

/// Mirror bit for DrawImageEx: left and right swapped.
constexpr std::uint8_t kFlipHorizontal = 1;
/// Mirror bit for DrawImageEx: top and bottom swapped.
constexpr std::uint8_t kFlipVertical = 2;

/// Draws frame `frame` of `image` (from 0) with its point (centreX, centreY), in image pixels from
/// the image's top-left corner, at screen pixel (x, y); the picture is mirrored inside its own
/// rectangle by `flip` (kFlipHorizontal | kFlipVertical), scaled by scaleX and scaleY about the
/// centre (1 is the image's size; a negative scale mirrors too) and turned by `degrees` about it,
/// clockwise on screen. `tint` (ARGB, 0xFFFFFFFF leaves it as it is) multiplies the image's own
/// colour and alpha channel by channel. Alpha-blended like DrawImage; the hotspot is not used, the
/// centre takes its place. Draws nothing for a handle or frame that names nothing, or an argument
/// that is not a finite number.
void DrawImageEx(int image, int frame, float x, float y, float scaleX, float scaleY, float degrees,
                 float centreX, float centreY, std::uint8_t flip = 0,
                 std::uint32_t tint = 0xFFFFFFFFu);

/// @}

}  // namespace vemtrax
