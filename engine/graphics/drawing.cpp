/*
 * Draws points, lines, rectangles, ellipses and images as pre-transformed screen vertices through
 * DrawPrimitiveUP, after OpenScene and with states set through the caching setters. Shapes take
 * the current draw colour through DrawUntextured. Image draws resolve their frame with FindFrame,
 * build a Quad into a four-vertex strip and pass it to DrawImageQuad. Blended image draws leave
 * alpha blending on; opaque ones switch it off for their own strip only. Tiling and wrapping are
 * built on DrawImage and DrawImageRect, and the ellipse on a fixed-point circle walk.
 */
#include "engine/graphics/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/shell/checking.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

// ARGB with alpha in the top byte; it starts as opaque white, and every shape reads it at the
// moment of the call.
std::uint32_t g_drawColor = 0xFFFFFFFFu;
// The count of state changes at which DrawImage last set its states (none yet: all ones).
std::uint64_t g_alphaImageStatesAt = ~std::uint64_t{0};

// Coordinates are whole pixels; 64-bit arithmetic keeps extreme arguments from overflowing.
ScreenVertex Vertex(std::int64_t x, std::int64_t y, std::uint32_t color) {
    // z 0 and rhw 1 mark the vertex as already in screen pixels. A float holds whole numbers
    // exactly only up to 2^24, so larger coordinates are rounded.
    return ScreenVertex{
        static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f, color, 0.0f, 0.0f};
}

void DrawUntextured(D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* vertices) {
    OpenScene();
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    // Unbinds stage 0's texture so the shape shows only its vertex colour.
    device->SetTexture(0, nullptr);
    device->SetFVF(kScreenVertexFormat);
    device->DrawPrimitiveUP(type, primitives, vertices, sizeof(ScreenVertex));
}

// The screen rectangle and texture rectangle of one image quad.
struct Quad {
    float left;
    float top;
    float right;
    float bottom;
    float u0;
    float v0;
    float u1;
    float v1;
};

// Left-bottom, left-top, right-bottom, right-top: one triangle strip.
void BuildQuad(const Quad& q, std::uint32_t color, ScreenVertex* out) {
    // v1 goes with the bottom edge and v0 with the top, so a quad with v0 0 shows the picture
    // upright.
    out[0] = ScreenVertex{q.left, q.bottom, 0.0f, 1.0f, color, q.u0, q.v1};
    out[1] = ScreenVertex{q.left, q.top, 0.0f, 1.0f, color, q.u0, q.v0};
    out[2] = ScreenVertex{q.right, q.bottom, 0.0f, 1.0f, color, q.u1, q.v1};
    out[3] = ScreenVertex{q.right, q.top, 0.0f, 1.0f, color, q.u1, q.v0};
}

void SetClampAddressing() {
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSamplerStateCached(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void SendTexturedStrip(IDirect3DTexture9* texture, const ScreenVertex* quad) {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    device->SetTexture(0, texture);
    device->SetFVF(kScreenVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    // Unbound after the draw so later untextured draws find no texture set.
    device->SetTexture(0, nullptr);
}

enum class Blending { Alpha, Opaque };

// Draws one quad with the states of the blended or the opaque image operations.
void DrawImageQuad(IDirect3DTexture9* texture, const ScreenVertex* quad, Blending blending,
                   bool relaxMipFilter) {
    OpenScene();
    if (blending == Blending::Alpha) {
        // Sprite after sprite finds these states as the one before left them: one comparison
        // stands for the five checks while no cached state has changed since.
        if (!relaxMipFilter || g_alphaImageStatesAt != g_stateCacheChanges) {
            // Alpha blending itself is not switched on here; the opaque path and DrawImageFlipped
            // turn it back on after their own draws.
            SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            SetRenderStateCached(D3DRS_LIGHTING, 0);
            SetClampAddressing();
            if (relaxMipFilter) {
                // A filter setting of 2 is lowered to 1 for these draws; draws with relaxMipFilter
                // false never touch the filter.
                if (GetTextureFilter() == 2) SetTextureFilter(1);
                // Recorded after the sets, so any change they count is already included and the
                // next sprite can skip them.
                g_alphaImageStatesAt = g_stateCacheChanges;
            }
        }
        SendTexturedStrip(texture, quad);
    } else {
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(D3DRS_LIGHTING, 0);
        SetClampAddressing();
        SendTexturedStrip(texture, quad);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    }
}

// The frame's texture and record, or nulls when the handle or frame names nothing.
struct FrameRef {
    ImageRecord* image = nullptr;
    IDirect3DTexture9* texture = nullptr;
    // False when the handle names nothing or the frame lies outside the texture list, so each
    // caller tests one value.
    explicit operator bool() const { return image != nullptr && texture != nullptr; }
};

// One lookup of the handle; the frame is counted from the image's base frame.
FrameRef FindFrame(int handle, int frame) {
    FrameRef ref;
    ref.image = GetImageRecord(handle);
    if (ref.image == nullptr) return ref;
    // 64-bit so that a large base frame plus a large frame can't overflow; a negative or too large
    // index leaves the texture null.
    const long long index = static_cast<long long>(ref.image->baseFrame) + frame;
    if (index >= 0 && index < static_cast<long long>(ref.image->textures.size()))
        ref.texture = ref.image->textures[static_cast<std::size_t>(index)].Get();
    return ref;
}

void DrawImageWith(int handle, int x, int y, int frame, Blending blending) {
    const FrameRef ref = FindFrame(handle, frame);
    if (!ref) return;
    const ImageRecord& r = *ref.image;
    Quad q{};
    // Truncation comes after subtracting the fractional hotspot: x 10 with hotspot 2.5 gives left
    // 7.
    q.left = std::trunc(static_cast<float>(x) - r.hotspotX);
    q.top = std::trunc(static_cast<float>(y) - r.hotspotY);
    q.right = std::trunc(q.left + r.width);
    q.bottom = std::trunc(q.top + r.height);
    // u0 and v0 stay 0 from Quad{}, so the quad samples from the texture's origin out to uExtent
    // and vExtent.
    q.u1 = r.uExtent;
    q.v1 = r.vExtent;
    ScreenVertex quad[4];
    BuildQuad(q, r.color, quad);
    DrawImageQuad(ref.texture, quad, blending, true);
}

void DrawImageRectWith(int handle, int x, int y, int sx, int sy, std::uint32_t w, std::uint32_t h,
                       int frame, Blending blending) {
    const FrameRef ref = FindFrame(handle, frame);
    if (!ref) return;
    const ImageRecord& r = *ref.image;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    Quad q{};
    q.left = std::trunc(static_cast<float>(x) - r.hotspotX);
    q.top = std::trunc(static_cast<float>(y) - r.hotspotY);
    // The screen size never exceeds the image's drawn size, even for a larger request.
    q.right = std::trunc(q.left + std::min(fw, r.width));
    q.bottom = std::trunc(q.top + std::min(fh, r.height));
    // The texture rectangle follows the requested size; the sampler clamps what lies beyond.
    q.u0 = static_cast<float>(sx) * r.uExtent / r.width;
    q.v0 = static_cast<float>(sy) * r.vExtent / r.height;
    q.u1 = q.u0 + fw / r.width * r.uExtent;
    q.v1 = q.v0 + fh / r.height * r.vExtent;
    ScreenVertex quad[4];
    BuildQuad(q, r.color, quad);
    // With relaxMipFilter false the blended states are set on every call, and the filter is left
    // as it is.
    DrawImageQuad(ref.texture, quad, blending, false);
}

int TileImageWith(int handle, int ox, int oy, int frame, Blending blending) {
    if (!FindFrame(handle, frame)) return 0;
    const int w = ImageWidth(handle);
    const int h = ImageHeight(handle);
    // An image narrower than a pixel can't tile the screen (and can't divide the offset).
    if (w <= 0 || h <= 0) return 0;
    // ox 70 with width 64 becomes 6, which draws the same grid as 70.
    ox %= w;
    oy %= h;
    // One column beyond what the screen needs covers the strip that an offset of up to one width
    // brings into view: 640 pixels of 64-wide tiles give 11 columns.
    const int columns =
        static_cast<int>(std::trunc(std::ceil(static_cast<double>(GetScreenWidth()) / w) + 1.0));
    const int rows =
        static_cast<int>(std::trunc(std::ceil(static_cast<double>(GetScreenHeight()) / h) + 1.0));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const std::int64_t px64 = static_cast<std::int64_t>(j) * w - ox;
            const std::int64_t py64 = static_cast<std::int64_t>(i) * h - oy;
            // With the offset reduced below the size, the smallest start is above -size, so only
            // the positive side can pass the int range.
            if (px64 > INT32_MAX || py64 > INT32_MAX) continue;  // far off any screen
            const int px = static_cast<int>(px64);
            const int py = static_cast<int>(py64);
            if (blending == Blending::Alpha)
                DrawImage(handle, px, py, frame);
            else
                DrawImageOpaque(handle, px, py, frame);
        }
    }
    // The number of rows the loop covered, whatever the offset.
    return rows;
}

// 32-bit patterns divided as unsigned numbers, as the fixed-point circle walk defines them.
std::int64_t UDiv(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) / static_cast<std::uint64_t>(b));
}

// Plots the up to four mirror images of an offset, leaving out repeats on the axes.
void PlotSet(std::int64_t cx, std::int64_t cy, std::int64_t ox, std::int64_t oy) {
    auto point = [](std::int64_t x, std::int64_t y) {
        const ScreenVertex v = Vertex(x, y, g_drawColor);
        DrawUntextured(D3DPT_POINTLIST, 1, &v);
    };
    // A mirror on an axis would hit the same pixel, so offset (0, 5) plots only (cx, cy + 5) and
    // (cx, cy - 5).
    point(cx + ox, cy + oy);
    if (ox != 0) point(cx - ox, cy + oy);
    if (oy != 0) point(cx + ox, cy - oy);
    if (ox != 0 && oy != 0) point(cx - ox, cy - oy);
}

void Span(std::int64_t cx, std::int64_t row, std::int64_t halfWidth) {
    const ScreenVertex v[2] = {Vertex(cx - halfWidth, row, g_drawColor),
                               Vertex(cx + halfWidth, row, g_drawColor)};
    DrawUntextured(D3DPT_LINELIST, 1, v);
}

}  // namespace

void SetDrawColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    // (255, 128, 0, 255) gives 0xFFFF8000.
    g_drawColor = static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
                  static_cast<std::uint32_t>(green) << 8 | blue;
}

void SetDrawColorARGB(std::uint32_t color) {
    g_drawColor = color;
}
std::uint32_t GetDrawColor() {
    return g_drawColor;
}
int DrawColorRed() {
    return static_cast<int>((g_drawColor >> 16) & 0xFF);
}
int DrawColorGreen() {
    return static_cast<int>((g_drawColor >> 8) & 0xFF);
}
int DrawColorBlue() {
    return static_cast<int>(g_drawColor & 0xFF);
}

void DrawPoint(int x, int y) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    const ScreenVertex v = Vertex(x, y, g_drawColor);
    DrawUntextured(D3DPT_POINTLIST, 1, &v);
}

void DrawLine(int x1, int y1, int x2, int y2) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    const ScreenVertex v[2] = {Vertex(x1, y1, g_drawColor), Vertex(x2, y2, g_drawColor)};
    DrawUntextured(D3DPT_LINELIST, 1, v);
}

void DrawRect(int x, int y, int width, int height, bool filled) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    // Right and bottom are the last pixels covered, so width 10 from x 0 ends at 9; 64-bit keeps x
    // + width from overflowing.
    const std::int64_t right = static_cast<std::int64_t>(x) + width - 1;
    const std::int64_t bottom = static_cast<std::int64_t>(y) + height - 1;
    if (filled) {
        const ScreenVertex v[4] = {Vertex(x, bottom, g_drawColor), Vertex(x, y, g_drawColor),
                                   Vertex(right, bottom, g_drawColor),
                                   Vertex(right, y, g_drawColor)};
        DrawUntextured(D3DPT_TRIANGLESTRIP, 2, v);
    } else {
        // Five vertices, the last repeating the first, close the outline with four line segments.
        const ScreenVertex v[5] = {Vertex(x, y, g_drawColor), Vertex(right, y, g_drawColor),
                                   Vertex(right, bottom, g_drawColor),
                                   Vertex(x, bottom, g_drawColor), Vertex(x, y, g_drawColor)};
        DrawUntextured(D3DPT_LINESTRIP, 4, v);
    }
}

void DrawEllipse(int x, int y, std::uint32_t width, std::uint32_t height, bool filled) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    // The unsigned sizes are halved and the centre placed before the clamp to 1, so a width of 0
    // or 1 centres on x and still draws radius 1.
    std::int64_t rx = width / 2;
    std::int64_t ry = height / 2;
    const std::int64_t cx = x + rx;
    const std::int64_t cy = y + ry;
    if (rx < 1) rx = 1;
    if (ry < 1) ry = 1;
    // The walk runs on a circle of the major radius; map then shrinks the other axis by minor /
    // major.
    const bool horizontal = rx > ry;
    const std::int64_t major = horizontal ? rx : ry;
    const std::int64_t minor = horizontal ? ry : rx;

    // Circle point of radius `major` in 26.6 fixed point, mapped onto the ellipse.
    auto map = [&](std::int64_t a, std::int64_t b, std::int64_t& mx, std::int64_t& my) {
        if (horizontal) {
            mx = a;
            my = UDiv(b * minor, major);
        } else {
            mx = UDiv(a * minor, major);
            my = b;
        }
    };

    // Marks a previous point or a row limit that is not set yet, so the first point counts as
    // changed.
    constexpr std::int64_t kNone = 0xFFFF;
    std::int64_t s = 0;
    // s and c are sine and cosine times the major radius in 26.6 fixed point, starting at angle 0.
    // Each step adds c / major to s, then takes the new s / major from c, a small rotation that
    // keeps the point near the circle. Width and height 20 give major 10 and c 640; step one gives
    // p 0 and q 10, then s 64 and c 634, so p 1 and q 10.
    std::int64_t c = major * 64;
    std::int64_t prevQ = kNone;
    std::int64_t prev1x = kNone, prev1y = kNone, prev2x = kNone, prev2y = kNone;
    std::int64_t lastRow = -1;
    std::int64_t rowLimit = kNone;
    std::int64_t p = 0;
    std::int64_t q = 0;
    // Covers one octant, from angle 0 until p reaches q near 45 degrees; the diagonal mirror P2
    // and PlotSet's four mirrors give the rest.
    do {
        // Adding 32 before the shift rounds the fixed-point value to the nearest whole pixel.
        p = (s + 32) >> 6;
        q = (c + 32) >> 6;
        std::int64_t x1, y1, x2, y2;
        map(p, q, x1, y1);  // P1 = (p, q)
        map(q, p, x2, y2);  // P2 = (q, p), its mirror about the diagonal
        if (filled) {
            // P2's rows rise from the centre row and P1's fall from the outermost row. lastRow and
            // rowLimit let each row get one span pair, so the two fills meet without overdrawing.
            if (lastRow < y2 && y2 < rowLimit) {
                Span(cx, cy + y2, x2);
                // Row 0 is the centre row, drawn once.
                if (y2 != 0) Span(cx, cy - y2, x2);
                lastRow = y2;
            }
            if (lastRow < y1 && y1 < rowLimit) {
                Span(cx, cy + y1, x1);
                Span(cx, cy - y1, x1);
                rowLimit = y1;
            }
        } else {
            const bool changed1 = x1 != prev1x || y1 != prev1y;
            const bool changed2 = x2 != prev2x || y2 != prev2y;
            // Only a point that moved to a new pixel is plotted, and these tests against q and the
            // previous q choose between the two mirrored points as p nears q.
            const bool show1 = horizontal ? p < prevQ : p < q;
            const bool show2 = horizontal ? p < q : p < prevQ;
            if (changed1 && show1) PlotSet(cx, cy, x1, y1);
            if (changed2 && show2) PlotSet(cx, cy, x2, y2);
            prev1x = x1;
            prev1y = y1;
            prev2x = x2;
            prev2y = y2;
        }
        prevQ = q;
        s = s + UDiv(c, major);
        c = c - UDiv(s, major);
    } while (q > p);
}

void DrawImage(int image, int x, int y, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    DrawImageWith(image, x, y, frame, Blending::Alpha);
}

void DrawImageOpaque(int image, int x, int y, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    DrawImageWith(image, x, y, frame, Blending::Opaque);
}

void DrawImageRect(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                   std::uint32_t height, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    DrawImageRectWith(image, x, y, sourceX, sourceY, width, height, frame, Blending::Alpha);
}

void DrawImageRectOpaque(int image, int x, int y, int sourceX, int sourceY, std::uint32_t width,
                         std::uint32_t height, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    DrawImageRectWith(image, x, y, sourceX, sourceY, width, height, frame, Blending::Opaque);
}

int TileImage(int image, int offsetX, int offsetY, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    return TileImageWith(image, offsetX, offsetY, frame, Blending::Alpha);
}

int TileImageOpaque(int image, int offsetX, int offsetY, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    return TileImageWith(image, offsetX, offsetY, frame, Blending::Opaque);
}

namespace {

// Channel by channel product of two ARGB colours, rounded.
std::uint32_t Modulate(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
        // Adding 127 before dividing rounds: 128 times 128 gives 64, and a channel of 255 leaves
        // the other one unchanged.
        out |= ((x * y + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

void DrawImageEx(int image, int frame, float x, float y, float scaleX, float scaleY, float degrees,
                 float centreX, float centreY, std::uint8_t flip, std::uint32_t tint) {
    VEMTRAX_CHECK(image, ImageFault(image));
    // A non-finite argument draws nothing, so no NaN reaches a vertex.
    for (float v : {x, y, scaleX, scaleY, degrees, centreX, centreY})
        if (!std::isfinite(v)) return;
    const FrameRef ref = FindFrame(image, frame);
    if (!ref) return;
    const ImageRecord& r = *ref.image;
    // Degrees are reduced first so that large angles keep their precision.
    const double radians =
        std::fmod(static_cast<double>(degrees), 360.0) * (3.14159265358979323846 / 180.0);
    const double c = std::cos(radians), s = std::sin(radians);
    float u0 = 0, u1 = r.uExtent, v0 = 0, v1 = r.vExtent;
    // Flipping swaps texture coordinates, not corners, so the quad keeps its place and winding.
    if (flip & kFlipHorizontal) std::swap(u0, u1);
    if (flip & kFlipVertical) std::swap(v0, v1);
    const std::uint32_t color = Modulate(r.color, tint);
    // Left-bottom, left-top, right-bottom, right-top, as the other image draws send them.
    struct Corner {
        float px, py, u, v;
    } corners[4] = {
        {0, r.height, u0, v1}, {0, 0, u0, v0}, {r.width, r.height, u1, v1}, {r.width, 0, u1, v0}};
    // A negative scale mirrors the quad and with it the triangles' winding, which culling
    // would drop: the right corners go first then.
    if ((scaleX < 0) != (scaleY < 0)) {
        std::swap(corners[0], corners[2]);
        std::swap(corners[1], corners[3]);
    }
    ScreenVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // Each corner is taken relative to the centre point in image pixels, scaled, rotated and
        // placed at (x, y). The centre therefore lands on (x, y), and the hotspot plays no part.
        const double dx = (static_cast<double>(corners[i].px) - centreX) * scaleX;
        const double dy = (static_cast<double>(corners[i].py) - centreY) * scaleY;
        quad[i] = ScreenVertex{static_cast<float>(x + dx * c - dy * s),
                               static_cast<float>(y + dx * s + dy * c),
                               0.0f,
                               1.0f,
                               color,
                               corners[i].u,
                               corners[i].v};
    }
    DrawImageQuad(ref.texture, quad, Blending::Alpha, true);
}

void DrawImageWrapped(int image, int x, int y, int shiftX, int shiftY, int frame) {
    VEMTRAX_CHECK(image, ImageFault(image));
    if (!FindFrame(image, frame)) return;
    if (shiftX == 0 && shiftY == 0) {
        DrawImage(image, x, y, frame);
        return;
    }
    const int w = ImageWidth(image);
    const int h = ImageHeight(image);
    if (w <= 0 || h <= 0) return;  // nothing to show, and no period to wrap by
    // Into 0 .. size - 1. A shift of exactly the size would draw the whole picture squeezed by one
    // texel into the first piece; 0 draws it whole instead. Modulo gives the result of stepping
    // by the size without looping over huge shifts.
    auto wrap = [](int shift, int size) {
        shift %= size;
        return shift < 0 ? shift + size : shift;
    };
    // A shift of -10 on a 64-wide image wraps to 54.
    const int dx = wrap(shiftX, w);
    const int dy = wrap(shiftY, h);
    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    if (dx == 0 && dy == 0) {
        DrawImage(image, x, y, frame);  // whole periods: the picture as it is
    } else if (dx != 0 && dy == 0) {
        // For dx 10 and width 64, source columns from 54 fill screen columns x to x + 10, and the
        // other 54 columns start at x + 10, drawing over the extra one.
        DrawImageRect(image, x, y, w - dx, 0, u(dx + 1), u(h), frame);
        DrawImageRect(image, x + dx, y, 0, 0, u(w - dx), u(h), frame);
    } else if (dx == 0 && dy != 0) {
        DrawImageRect(image, x, y, 0, h - dy, u(w), u(dy + 1), frame);
        DrawImageRect(image, x, y + dy, 0, 0, u(w), u(h - dy), frame);
    } else {
        // The corner piece goes first: its extra row and column run past the picture's edge and
        // must lie under the neighbouring pieces, not over them.
        DrawImageRect(image, x, y, w - dx, h - dy, u(dx + 1), u(dy + 1), frame);
        DrawImageRect(image, x + dx, y, 0, h - dy, u(w - dx), u(dy + 1), frame);
        DrawImageRect(image, x, y + dy, w - dx, 0, u(dx + 1), u(h - dy), frame);
        DrawImageRect(image, x + dx, y + dy, 0, 0, u(w - dx), u(h - dy), frame);
    }
}

void DrawImageFlipped(int image, int x, int y) {
    VEMTRAX_CHECK(image, ImageFault(image));
    ImageRecord* r = GetImageRecord(image);
    // Frame texture 0 itself, whatever the base frame.
    if (r == nullptr || r->textures.empty() || r->textures[0] == nullptr) return;
    const float left = std::trunc(static_cast<float>(x) - r->hotspotX);
    const float top = std::trunc(static_cast<float>(y) - r->hotspotY);
    const float right = std::trunc(left + r->width);
    const float bottom = std::trunc(top + r->height);
    // The top corners take v at vExtent and the bottom ones 0, the reverse of BuildQuad, which
    // turns the picture upside down.
    const ScreenVertex quad[4] = {
        {left, bottom, 0.0f, 1.0f, r->color, 0.0f, 0.0f},
        {left, top, 0.0f, 1.0f, r->color, 0.0f, r->vExtent},
        {right, bottom, 0.0f, 1.0f, r->color, r->uExtent, 0.0f},
        {right, top, 0.0f, 1.0f, r->color, r->uExtent, r->vExtent},
    };
    OpenScene();
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // The blend factors are set, but blending stays off for this draw, so the picture is drawn
    // opaque; it is switched back on after.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    SetClampAddressing();
    SendTexturedStrip(r->textures[0].Get(), quad);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
}

}  // namespace vemtrax
