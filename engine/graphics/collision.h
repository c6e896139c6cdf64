/// \file
/// Overlap and collision tests: box tests on rectangles and drawn images, and a pixel-exact test
/// on the alpha of two image frames where their boxes meet.
#pragma once

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// True when the box at (x1, y1) of w1 × h1 pixels and the one at (x2, y2) of w2 × h2 share a
/// point. Boxes run from x to x + w and y to y + h with the edges inclusive, so boxes that only
/// touch overlap. A box with a negative width or height is empty and overlaps nothing.
bool RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
/// The same for an image drawn at (x, y) and a rectangle. An image's box is where DrawImage at
/// (x, y) puts it: the hotspot subtracted, the drawn size. False for a handle that names nothing.
bool ImageRectOverlap(int image, int x, int y, int rectX, int rectY, int width, int height);
/// The same for two images drawn at (x1, y1) and (x2, y2). False for a handle that names nothing.
bool ImagesOverlap(int image1, int x1, int y1, int image2, int x2, int y2);
/// True when a texel with non-zero alpha of frame1 of image 1 lies under one of frame2 of image 2,
/// each image scaled as drawn at its position (hotspot subtracted); frame numbers count from the
/// base frame, as for DrawImage. Overlaps one pixel wide or narrower never collide; handles and
/// frames that name nothing, and non-positive scales, give false.
bool ImagesCollide(int image1, int x1, int y1, int frame1, int image2, int x2, int y2, int frame2);

/// @}

}  // namespace vemtrax
