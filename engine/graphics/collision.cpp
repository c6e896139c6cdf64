/*
 * Answers whether two boxes, an image and a box, or two images overlap, and whether two image
 * frames collide pixel by pixel. Every box becomes a 64-bit Box whose edges count as inside. The
 * pixel test needs the boxes to overlap first. It then finds the shared span in each image's drawn
 * pixels with Overlap and divides by each scale to get texel rectangles. Their alpha is copied out
 * with AlphaOf, and the overlap is walked for a pixel where both alphas are non-zero.
 */
#include "engine/graphics/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/shell/checking.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

// Coordinates are 64-bit so that sums of extreme ints cannot overflow.
struct Box {
    // BoxesOverlap treats right and bottom as inside the box, and a right below left or a bottom
    // above top as an empty box.
    long long left;
    long long top;
    long long right;
    long long bottom;
};

// Turns a float coordinate into a whole number toward zero, so -3.7 gives -3. NaN becomes 0, and
// anything beyond ±9e18 is held there so the cast stays inside long long.
long long Trunc(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

bool BoxesOverlap(const Box& a, const Box& b) {
    // This check runs before the edge test, which alone would report an inverted box as
    // overlapping one that spans it.
    if (a.right < a.left || a.bottom < a.top || b.right < b.left || b.bottom < b.top) return false;
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Box RectBox(long long x, long long y, long long w, long long h) {
    return Box{x, y, x + w, y + h};
}

// Left and top truncate the hotspot before subtracting, while right and bottom truncate the sum:
// hotspot 2.5 at x 10 gives left 8, and width 31.6 then gives right 39.
Box ImageBox(const ImageRecord& r, int x, int y) {
    const long long left = x - Trunc(r.hotspotX);
    const long long top = y - Trunc(r.hotspotY);
    return Box{left, top, Trunc(static_cast<double>(left) + r.width),
               Trunc(static_cast<double>(top) + r.height)};
}

// One axis of the overlap, in each image's own drawn pixels (start and end per image).
struct Span {
    long long start1, end1, start2, end2;
};

// Expects the ranges to overlap, which the caller's BoxesOverlap check ensures. The range that
// starts later begins at its own 0 and the other at the gap. Example: p1 10 size 20 and p2 15 size
// 10 give start1 5, end1 15, start2 0, end2 10.
Span Overlap(long long p1, long long size1, long long p2, long long size2) {
    Span s{};
    if (p1 > p2) {
        s.start1 = 0;
        s.start2 = p1 - p2;
        if (p1 + size1 < p2 + size2) {
            s.end1 = size1;
            s.end2 = s.start2 + size1;
        } else {
            s.end1 = p2 + size2 - p1;
            s.end2 = s.start2 + s.end1;
        }
    } else {
        s.start1 = p2 - p1;
        s.start2 = 0;
        if (p2 + size2 < p1 + size1) {
            s.end1 = s.start1 + size2;
            s.end2 = size2;
        } else {
            s.end1 = s.start1 + (p1 + size1 - p2);
            s.end2 = p1 + size1 - p2;
        }
    }
    return s;
}

// The alpha of every texel of a rectangle of level 0 of a frame, rows top first; empty when the
// frame can't be read there. Copied out, so the same frame may take part twice.
std::vector<std::uint8_t> AlphaOf(IDirect3DTexture9* texture, const RECT& rect) {
    std::vector<std::uint8_t> alpha;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // Any failure before the lock returns the empty vector, which the caller reads as no
    // collision.
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc))) return alpha;
    const UINT bytes = FormatBytesPerPixel(desc.Format);
    if (bytes == 0 || FAILED(texture->LockRect(0, &locked, &rect, D3DLOCK_READONLY))) return alpha;
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    // One byte per texel, row r and column c at r * width + c, which is how the caller indexes it.
    alpha.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (LONG y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) +
                          static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        for (LONG x = 0; x < w; ++x) {
            // 32-bit frames: byte 3 of the pixel; 16-bit ones through their format's alpha bits.
            const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bytes;
            alpha.push_back(
                bytes == 4 ? p[3]
                           : static_cast<std::uint8_t>(FormatPixelToArgb(desc.Format, p) >> 24));
        }
    }
    texture->UnlockRect(0);
    return alpha;
}

}  // namespace

bool RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    return BoxesOverlap(RectBox(x1, y1, w1, h1), RectBox(x2, y2, w2, h2));
}

bool ImageRectOverlap(int image, int x, int y, int rectX, int rectY, int width, int height) {
    VEMTRAX_CHECK(image, ImageFault(image));
    const ImageRecord* r = GetImageRecord(image);
    if (r == nullptr) return false;
    return BoxesOverlap(ImageBox(*r, x, y), RectBox(rectX, rectY, width, height));
}

bool ImagesOverlap(int image1, int x1, int y1, int image2, int x2, int y2) {
    VEMTRAX_CHECK2(image1, ImageFault(image1), image2, ImageFault(image2));
    const ImageRecord* a = GetImageRecord(image1);
    const ImageRecord* b = GetImageRecord(image2);
    if (a == nullptr || b == nullptr) return false;
    return BoxesOverlap(ImageBox(*a, x1, y1), ImageBox(*b, x2, y2));
}

bool ImagesCollide(int image1, int x1, int y1, int frame1, int image2, int x2, int y2, int frame2) {
    VEMTRAX_CHECK2(image1, ImageFault(image1), image2, ImageFault(image2));
    const ImageRecord* a = GetImageRecord(image1);
    const ImageRecord* b = GetImageRecord(image2);
    if (a == nullptr || b == nullptr) return false;
    IDirect3DTexture9* textureA = GetImageFrameTexture(image1, frame1);
    IDirect3DTexture9* textureB = GetImageFrameTexture(image2, frame2);
    if (textureA == nullptr || textureB == nullptr) return false;
    // A NaN scale fails the > 0 test, and a zero or infinite one would make the texel division
    // below meaningless, so each of these gives false.
    for (const ImageRecord* r : {a, b}) {
        if (!(r->scaleX > 0.0f) || !(r->scaleY > 0.0f) || !std::isfinite(r->scaleX) ||
            !std::isfinite(r->scaleY))
            return false;
    }

    const long long w1 = Trunc(a->width), h1 = Trunc(a->height);
    const long long w2 = Trunc(b->width), h2 = Trunc(b->height);
    const long long px1 = x1 - Trunc(a->hotspotX), py1 = y1 - Trunc(a->hotspotY);
    const long long px2 = x2 - Trunc(b->hotspotX), py2 = y2 - Trunc(b->hotspotY);
    // Edges that only touch pass this test but give a span of zero length, which the size check
    // below turns into false.
    if (!BoxesOverlap(RectBox(px1, py1, w1, h1), RectBox(px2, py2, w2, h2))) return false;

    const Span sx = Overlap(px1, w1, px2, w2);
    const Span sy = Overlap(py1, h1, py2, h2);
    // Both spans of an axis have the same length, so image 1's gives the overlap size.
    const long long overlapW = sx.end1 - sx.start1;
    const long long overlapH = sy.end1 - sy.start1;

    // Texel rectangles: each image's values divided by its own scale.
    auto texel = [](long long v, float scale) {
        // A drawn-pixel offset divided by the scale and truncated: with scale 2, offsets 4 and 10
        // become texels 2 and 5.
        return Trunc(static_cast<double>(v) / static_cast<double>(scale));
    };
    // Checked before the casts to LONG below, which could not hold larger values.
    for (long long v : {texel(sx.end1, a->scaleX), texel(sy.end1, a->scaleY),
                        texel(sx.end2, b->scaleX), texel(sy.end2, b->scaleY)}) {
        if (v > 0x7FFFFFFFLL) return false;  // beyond any texture
    }
    const RECT rectA{static_cast<LONG>(texel(sx.start1, a->scaleX)),
                     static_cast<LONG>(texel(sy.start1, a->scaleY)),
                     static_cast<LONG>(texel(sx.end1, a->scaleX)),
                     static_cast<LONG>(texel(sy.end1, a->scaleY))};
    const RECT rectB{static_cast<LONG>(texel(sx.start2, b->scaleX)),
                     static_cast<LONG>(texel(sy.start2, b->scaleY)),
                     static_cast<LONG>(texel(sx.end2, b->scaleX)),
                     static_cast<LONG>(texel(sy.end2, b->scaleY))};
    const long long tw1 = rectA.right - rectA.left, th1 = rectA.bottom - rectA.top;
    const long long tw2 = rectB.right - rectB.left, th2 = rectB.bottom - rectB.top;
    if (overlapW <= 1 || overlapH <= 1 || tw1 <= 1 || th1 <= 1 || tw2 <= 1 || th2 <= 1)
        return false;

    const std::vector<std::uint8_t> alphaA = AlphaOf(textureA, rectA);
    const std::vector<std::uint8_t> alphaB = AlphaOf(textureB, rectB);
    if (alphaA.empty() || alphaB.empty()) return false;
    // Offsets i and j count drawn pixels from the overlap's start and pass through each image's
    // own scale, so with scale 2 pixels 0 to 5 read texel columns 0, 0, 1, 1, 2, 2.
    for (long long i = 0; i < overlapH; ++i) {
        const long long r1 = texel(i, a->scaleY);
        const long long r2 = texel(i, b->scaleY);
        // Truncating the start and the offset separately can land one texel past the rectangle;
        // such rows and columns are skipped rather than read.
        if (r1 >= th1 || r2 >= th2) continue;
        for (long long j = 0; j < overlapW; ++j) {
            const long long c1 = texel(j, a->scaleX);
            const long long c2 = texel(j, b->scaleX);
            if (c1 >= tw1 || c2 >= tw2) continue;
            if (alphaA[static_cast<std::size_t>(r1 * tw1 + c1)] != 0 &&
                alphaB[static_cast<std::size_t>(r2 * tw2 + c2)] != 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace vemtrax
