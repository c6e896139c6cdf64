// Overlap and collision tests: box tests on rectangles and drawn images, and a pixel-exact test
// on the alpha of two image frames where their boxes meet.
#pragma once

namespace vemtrax {

// Boxes overlap when they share a point: edges are inclusive, so boxes that only touch overlap.
// A box with a negative width or height is empty and overlaps nothing.
bool RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
// An image's box is where DrawImage at (x, y) puts it: the hotspot subtracted, the drawn size.
bool ImageRectOverlap(int image, int x, int y, int rectX, int rectY, int width, int height);
bool ImagesOverlap(int image1, int x1, int y1, int image2, int x2, int y2);
// True when a texel with non-zero alpha of frame1 of image 1 lies under one of frame2 of image 2,
// each image scaled as drawn. Overlaps one pixel wide or narrower never collide; handles and
// frames that name nothing, and non-positive scales, give false.
bool ImagesCollide(int image1, int x1, int y1, int frame1, int image2, int x2, int y2, int frame2);

}  // namespace vemtrax
