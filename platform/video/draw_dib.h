// The GDI and DrawDib pieces the AVI animations use: a memory device context, a 32-bit DIB section
// selected into it, and DrawDibDraw, which stretches a packed DIB into the selected bitmap.
#pragma once

#include "platform/video/avi_file.h"
#include "platform/win32_types.h"

namespace vemtrax {

struct GdiObject {
    virtual ~GdiObject() = default;
};
struct DeviceContext;
struct DrawDibContext;

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HDC = DeviceContext*;
using HDRAWDIB = DrawDibContext*;

constexpr UINT DIB_RGB_COLORS = 0;

// A memory context; the reference context is ignored (there is one kind of screen).
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC context);
// Only 32 bits per pixel, uncompressed; bottom-up for a positive height, top-down for a negative
// one. The pixels are zero at first and owned by the bitmap.
HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** bits,
                         void* section, DWORD offset);
// Selects a bitmap into the context; returns the bitmap it held before (null at first).
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB drawDib);
// Stretches the source rectangle (rows counted from the picture's top) of a 32-bit DIB onto the
// destination rectangle of the context's bitmap, cut at its edges. Like a DIB section that GDI
// draws into, the destination's fourth byte is 0 afterwards.
BOOL DrawDibDraw(HDRAWDIB drawDib, HDC context, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc,
                 int dySrc, UINT flags);

}  // namespace vemtrax
