/*
 * Emulates memory device contexts, 32-bit DIB sections and DrawDibDraw with plain heap objects.
 * CreateCompatibleDC makes a context that holds one selected GdiObject, and CreateDIBSection
 * allocates a zeroed pixel vector that the bitmap owns and hands back its address. SelectObject
 * swaps the context's selection, and DrawDibDraw stretches a packed source into whichever
 * DibBitmap is selected at that moment. A bitmap must be selected before drawing, or DrawDibDraw
 * returns 0. Each handle is freed by its matching Delete or Close call.
 */
#include "platform/video/draw_dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vemtrax {

namespace {

struct DibBitmap final : GdiObject {
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    std::vector<std::uint32_t> pixels;

    // Maps a row counted from the top to a row in memory. For a bottom-up bitmap of height 4, y =
    // 0 is memory row 3.
    std::uint32_t* Row(int y) {  // y counted from the picture's top
        const int memoryRow = bottomUp ? height - 1 - y : y;
        return pixels.data() + static_cast<std::size_t>(memoryRow) * width;
    }
};

// DIB sections are limited like AVI frames, so no size from a file makes a giant bitmap.
bool SizeAccepted(LONG width, LONG height) {
    // Width must be 1 to 8192. A negative height (top-down) is judged by its magnitude, and zero
    // is refused.
    return width >= 1 && height != 0 && width <= kAviMaxFrameSide &&
           std::abs(static_cast<long>(height)) <= kAviMaxFrameSide;
}

}  // namespace

struct DeviceContext {
    GdiObject* selected = nullptr;
};

struct DrawDibContext {};

HDC CreateCompatibleDC(HDC /*reference*/) {
    return new DeviceContext;
}

BOOL DeleteDC(HDC context) {
    // Only the context is freed; a bitmap still selected into it stays alive until DeleteObject.
    delete context;
    return context != nullptr;
}

HBITMAP CreateDIBSection(HDC /*context*/, const BITMAPINFO* info, UINT usage, void** bits,
                         void* /*section*/, DWORD /*offset*/) {
    // Cleared first, so every refused call leaves the caller's pointer null.
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || !SizeAccepted(h.biWidth, h.biHeight))
        return nullptr;
    auto bitmap = new DibBitmap;
    bitmap->width = h.biWidth;
    bitmap->height = std::abs(static_cast<int>(h.biHeight));
    bitmap->bottomUp = h.biHeight > 0;
    bitmap->pixels.assign(static_cast<std::size_t>(bitmap->width) * bitmap->height, 0);
    // Points into the vector, which nothing here resizes, so the pointer lasts until DeleteObject.
    if (bits != nullptr) *bits = bitmap->pixels.data();
    return bitmap;
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
    if (context == nullptr) return nullptr;
    GdiObject* before = context->selected;
    // Any GdiObject is accepted; DrawDibDraw checks the type later.
    context->selected = object;
    return before;
}

BOOL DeleteObject(HGDIOBJ object) {
    // Deletes through the virtual destructor. A bitmap still selected into a context must be
    // selected out first, because the context keeps the raw pointer.
    delete object;
    return object != nullptr;
}

HDRAWDIB DrawDibOpen() {
    return new DrawDibContext;
}

BOOL DrawDibClose(HDRAWDIB drawDib) {
    delete drawDib;
    return drawDib != nullptr;
}

BOOL DrawDibDraw(HDRAWDIB drawDib, HDC context, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc,
                 int dySrc, UINT /*flags*/) {
    if (drawDib == nullptr || context == nullptr || header == nullptr || bits == nullptr) return 0;
    // A missing selection or one that is not a DibBitmap makes the draw return 0.
    auto* target = dynamic_cast<DibBitmap*>(context->selected);
    if (target == nullptr || header->biBitCount != 32 || header->biCompression != BI_RGB ||
        !SizeAccepted(header->biWidth, header->biHeight)) {
        return 0;
    }
    const int sw = header->biWidth;
    const int sh = std::abs(static_cast<int>(header->biHeight));
    // The source rectangle must lie wholly inside the source. The check is written as xSrc > sw -
    // dxSrc so that no sum can overflow. The destination may overhang the target and is clipped
    // below.
    if (dxDst < 1 || dyDst < 1 || dxSrc < 1 || dySrc < 1 || xSrc < 0 || ySrc < 0 ||
        xSrc > sw - dxSrc || ySrc > sh - dySrc) {
        return 0;
    }
    const auto* source = static_cast<const std::uint32_t*>(bits);
    const bool sourceBottomUp = header->biHeight > 0;
    // Each destination pixel takes the source pixel under its centre, as a plain stretch does.
    const int x0 = std::max(0, xDst);
    const int x1 = std::min(target->width, xDst + dxDst);
    const int y0 = std::max(0, yDst);
    const int y1 = std::min(target->height, yDst + dyDst);
    for (int y = y0; y < y1; ++y) {
        // Picks the row under the centre, with k = y - yDst: ySrc + (2k+1)*dySrc/(2*dyDst). With
        // dySrc 2 and dyDst 4, k = 0..3 give 0, 0, 1, 1.
        const long long sy = ySrc + (2LL * (y - yDst) + 1) * dySrc / (2LL * dyDst);
        const int row = sourceBottomUp ? sh - 1 - static_cast<int>(sy) : static_cast<int>(sy);
        const std::uint32_t* in = source + static_cast<std::size_t>(row) * sw;
        std::uint32_t* out = target->Row(y);
        for (int x = x0; x < x1; ++x) {
            const long long sx = xSrc + (2LL * (x - xDst) + 1) * dxSrc / (2LL * dxDst);
            // The mask zeroes the top byte whatever the source held there.
            out[x] = in[sx] & 0x00FFFFFFu;
        }
    }
    // Returns 1 even when clipping left nothing to draw.
    return 1;
}

}  // namespace vemtrax
