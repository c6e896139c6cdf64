// 2D drawing: the vertices sent for primitives, the ellipse walk, and the pixels image drawing
// leaves in the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "tests/graphics/test_device_recording.h"

namespace vemtrax {
namespace {

using Point = std::pair<int, int>;
using PointSet = std::set<Point>;

// The clear colour every test starts from; Lit counts any pixel not equal to this value, so a
// drawn pixel that happens to be opaque black is invisible to it.
constexpr std::uint32_t kBlack = 0xFF000000u;

// A texel that tells where it came from: red = column, green = row.
std::uint32_t Texel(int x, int y) {
    // Packs x into red and y into green above a fixed blue of 0x40 and full alpha; for example
    // Texel(3, 2) is 0xFF030240. An x above 255 would spill into the alpha byte, which is why
    // MakeImage is limited to sizes up to 255.
    return 0xFF000000u | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 |
           0x40u;
}

class DrawingTest : public RecordedModeTest {
  protected:
    // Starts each test with white drawing on a black, freshly cleared back buffer inside an open
    // scene, and with an empty log, so a test's recorded calls and read-back pixels are only its
    // own.
    void SetUp() override {
        RecordedModeTest::SetUp();
        // If the base SetUp's assertion failed, rec is null; returning here avoids dereferencing
        // it below.
        if (HasFatalFailure()) return;
        SetDrawColorARGB(0xFFFFFFFFu);
        SetClearColorARGB(kBlack);
        OpenScene();
        ClearScreen();
        rec->clear();
    }
    void TearDown() override {
        // Tests change the draw colour; it is put back to white before the base TearDown shuts the
        // device down.
        SetDrawColorARGB(0xFFFFFFFFu);
        RecordedModeTest::TearDown();
    }

    // A one-frame image whose texels name their own position (sizes up to 255).
    int MakeImage(int w, int h, int frames = 1) {
        // Every frame gets the same texels, so any frame drawn shows the same position-coded
        // picture.
        const int image = CreateImage(w, h, frames);
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) texels[static_cast<std::size_t>(y) * w + x] = Texel(x, y);
        for (int f = 0; f < frames; ++f) WriteImagePixels(image, texels.data(), f);
        return image;
    }

    // Takes one snapshot of the back buffer; At and Lit read only this snapshot, so it must be
    // taken after the drawing under test.
    void ReadBack() { pixels = ReadBackBufferPixels(GetDevice()); }
    std::uint32_t At(int x, int y) const {
        // Pixels off the 640 x 480 screen read as 0 rather than indexing outside the snapshot.
        if (x < 0 || y < 0 || x >= 640 || y >= 480) return 0;
        const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
        // A snapshot shorter than the screen yields a value that is not kBlack, so Lit reports
        // those pixels as lit and the test fails instead of reading past the end.
        return i < pixels.size() ? pixels[i] : 0xDEADBEEFu;
    }
    // Every pixel that is not the clear colour.
    PointSet Lit() const {
        PointSet lit;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y) != kBlack) lit.insert({x, y});
        return lit;
    }

    // The screen points of every point-list draw, in order.
    std::vector<Point> PlottedPoints() const {
        std::vector<Point> out;
        // Only vertex 0 of each draw is read, so this assumes one point per draw; keeping the
        // order lets callers find points plotted twice.
        for (const RecordedCall& d : rec->draws()) {
            EXPECT_EQ(d.primitiveType, D3DPT_POINTLIST);
            const ScreenVertex v = d.Vertex<ScreenVertex>(0);
            out.push_back({static_cast<int>(v.x), static_cast<int>(v.y)});
        }
        return out;
    }

    // Rows of every line-list draw (each must be horizontal) and its half-width around cx.
    std::vector<std::pair<int, int>> Spans(int cx) const {
        std::vector<std::pair<int, int>> out;
        // Each draw yields (row, b.x - cx); the two checks make sure the span is horizontal and
        // centred on cx, so one half-width describes it.
        for (const RecordedCall& d : rec->draws()) {
            EXPECT_EQ(d.primitiveType, D3DPT_LINELIST);
            const ScreenVertex a = d.Vertex<ScreenVertex>(0);
            const ScreenVertex b = d.Vertex<ScreenVertex>(1);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(cx - a.x, b.x - cx);
            out.push_back({static_cast<int>(a.y), static_cast<int>(b.x) - cx});
        }
        return out;
    }

    std::vector<std::uint32_t> pixels;
};

// Inclusive on both corners; for example Border(10, 10, 14, 12) holds the 12 edge pixels of a 5 x
// 3 box and leaves its 3 inner pixels out.
PointSet Border(int x0, int y0, int x1, int y1) {
    PointSet s;
    for (int x = x0; x <= x1; ++x) s.insert({x, y0}), s.insert({x, y1});
    for (int y = y0; y <= y1; ++y) s.insert({x0, y}), s.insert({x1, y});
    return s;
}

// Every pixel of the inclusive rectangle x0..x1 by y0..y1.
PointSet Block(int x0, int y0, int x1, int y1) {
    PointSet s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

TEST_F(DrawingTest, DrawColour) {
    // The components go in as red, green, blue, alpha and come out packed as ARGB, so (1, 2, 3, 4)
    // reads back as 0x04010203.
    SetDrawColor(255, 0, 0, 255);
    EXPECT_EQ(GetDrawColor(), 0xFFFF0000u);
    EXPECT_EQ(DrawColorRed(), 255);
    EXPECT_EQ(DrawColorGreen(), 0);
    EXPECT_EQ(DrawColorBlue(), 0);
    SetDrawColor(1, 2, 3, 4);
    EXPECT_EQ(GetDrawColor(), 0x04010203u);
    SetDrawColorARGB(0x80A0B0C0u);
    EXPECT_EQ(DrawColorRed(), 0xA0);
    EXPECT_EQ(DrawColorGreen(), 0xB0);
    EXPECT_EQ(DrawColorBlue(), 0xC0);
}

TEST_F(DrawingTest, RectangleVertices) {
    struct Case {
        bool filled;
        D3DPRIMITIVETYPE type;
        UINT primitives;
        std::vector<Point> vertices;
    };
    // For DrawRect(10, 10, 5, 3) the corners sit at 10 + 5 - 1 = 14 and 10 + 3 - 1 = 12. The
    // filled form is a two-triangle strip going left-bottom, left-top, right-bottom, right-top.
    // The outline is a strip of four lines that repeats its first vertex to close.
    const Case cases[] = {
        {true, D3DPT_TRIANGLESTRIP, 2, {{10, 12}, {10, 10}, {14, 12}, {14, 10}}},
        {false, D3DPT_LINESTRIP, 4, {{10, 10}, {14, 10}, {14, 12}, {10, 12}, {10, 10}}},
    };
    SetDrawColorARGB(0xC0112233u);
    for (const Case& c : cases) {
        rec->clear();
        DrawRect(10, 10, 5, 3, c.filled);
        const std::vector<RecordedCall> draws = rec->draws();
        ASSERT_EQ(draws.size(), 1u);
        const RecordedCall& d = draws[0];
        EXPECT_EQ(d.drawKind, DrawKind::PrimitiveUP);
        EXPECT_EQ(d.primitiveType, c.type);
        EXPECT_EQ(d.primitiveCount, c.primitives);
        EXPECT_EQ(d.fvf, 0x144u);
        EXPECT_EQ(d.stride, 28u);
        EXPECT_EQ(d.texture0, nullptr);
        ASSERT_EQ(d.vertexCount, c.vertices.size());
        for (UINT i = 0; i < d.vertexCount; ++i) {
            const ScreenVertex v = d.Vertex<ScreenVertex>(i);
            EXPECT_EQ(v.x, static_cast<float>(c.vertices[i].first)) << i;
            EXPECT_EQ(v.y, static_cast<float>(c.vertices[i].second)) << i;
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.diffuse, 0xC0112233u);
            EXPECT_EQ(v.u, 0.0f);
            EXPECT_EQ(v.v, 0.0f);
        }
    }
    // Drawing a rectangle leaves lighting cached as off.
    EXPECT_EQ(GetCachedRenderState(D3DRS_LIGHTING), 0u);
}

TEST_F(DrawingTest, RectangleOutlinePixels) {
    // The outline lights exactly the border of the 5 x 3 box, both end columns included, and
    // leaves the inside dark.
    DrawRect(10, 10, 5, 3, false);
    ReadBack();
    EXPECT_EQ(Lit(), Border(10, 10, 14, 12));
    EXPECT_EQ(At(12, 11), kBlack);
}

TEST_F(DrawingTest, FilledRectangleCoversItsQuadLikeDirect3D) {
    // The strip spans x 10..14 and y 10..12 between pixel centres; the fill rule lights the
    // pixel centres inside, so the right column and the bottom row stay dark.
    DrawRect(10, 10, 5, 3, true);
    // The lit block is 4 x 2, one less than the 5 x 3 size asked for in each direction.
    ReadBack();
    EXPECT_EQ(Lit(), Block(10, 10, 13, 11));
    EXPECT_EQ(At(10, 10), 0xFFFFFFFFu);
}

TEST_F(DrawingTest, PointsAndLines) {
    DrawPoint(5, 7);
    DrawLine(20, 30, 30, 30);
    const std::vector<RecordedCall> draws = rec->draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_POINTLIST);
    EXPECT_EQ(draws[0].primitiveCount, 1u);
    EXPECT_EQ(draws[1].primitiveType, D3DPT_LINELIST);
    EXPECT_EQ(draws[1].primitiveCount, 1u);
    ReadBack();
    const PointSet lit = Lit();
    EXPECT_TRUE(lit.count({5, 7}));
    // Only x 20..29 are required, so whether the line's end pixel at x 30 is lit is left open.
    for (int x = 20; x < 30; ++x) EXPECT_TRUE(lit.count({x, 30})) << x;
    // No pixel may be lit except the point and the line's row.
    for (const Point& p : lit) EXPECT_TRUE(p == Point(5, 7) || p.second == 30) << p.first;
}

TEST_F(DrawingTest, SmallestEllipseIsADiamondAroundItsCorner) {
    // A 1 x 1 ellipse at the origin is checked only through the recorded vertices, since two of
    // its points lie off screen at negative coordinates.
    DrawEllipse(0, 0, 1, 1, false);
    const std::vector<Point> points = PlottedPoints();
    EXPECT_EQ(PointSet(points.begin(), points.end()), (PointSet{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}));
    EXPECT_EQ(points.size(), 4u);
    rec->clear();
    DrawEllipse(0, 0, 1, 1, true);
    const std::vector<std::pair<int, int>> spans = Spans(0);
    // The fill draws the centre row first, then the rows above and below as zero-width spans; the
    // order matters because the vector is compared as a whole.
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {-1, 0}}));
}

TEST_F(DrawingTest, OutlineEllipsesPlotEachPointOnceAndClosed) {
    struct Case {
        int x, y;
        unsigned w, h;
    };
    for (const Case& c : {Case{100, 100, 10, 10}, Case{50, 60, 41, 41}, Case{200, 100, 80, 30},
                          Case{300, 50, 30, 90}, Case{10, 10, 7, 3}}) {
        rec->clear();
        DrawEllipse(c.x, c.y, c.w, c.h, false);
        const std::vector<Point> points = PlottedPoints();
        const PointSet set(points.begin(), points.end());
        EXPECT_EQ(set.size(), points.size()) << "a point was plotted twice, " << c.w << "x" << c.h;
        // w / 2 and h / 2 are unsigned integer divisions, so for a 41-pixel width the centre is x
        // + 20 and rx is 20.0, not 20.5.
        const int cx = c.x + static_cast<int>(c.w / 2), cy = c.y + static_cast<int>(c.h / 2);
        const double rx = c.w / 2, ry = c.h / 2;
        for (const Point& p : set) {
            // Mirror images are all there, and every point lies on the ellipse within a pixel.
            EXPECT_TRUE(set.count({2 * cx - p.first, p.second}));
            EXPECT_TRUE(set.count({p.first, 2 * cy - p.second}));
            const double ex = (p.first - cx) / rx, ey = (p.second - cy) / ry;
            const double r = std::sqrt(ex * ex + ey * ey);
            // The tolerance shrinks with size: for 80 x 30 the smaller radius is 15, so points
            // must lie within 0.1 of the unit ratio.
            EXPECT_NEAR(r, 1.0, 1.5 / std::min(rx, ry)) << p.first << "," << p.second;
            if (c.w < 10 || c.h < 10) continue;  // tiny ellipses may touch only diagonally
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && set.count({p.first + dx, p.second + dy})) ++neighbours;
            // At least two of a point's eight neighbours must be plotted, so the closed outline
            // has no break and no loose end.
            EXPECT_GE(neighbours, 2) << "gap at " << p.first << "," << p.second;
        }
        // The extreme points are on the axes.
        EXPECT_TRUE(set.count({cx + static_cast<int>(rx), cy}));
        // Only the right and top extremes are checked here; the mirror checks above then require
        // the left and bottom ones too.
        EXPECT_TRUE(set.count({cx, cy - static_cast<int>(ry)}));
    }
}

TEST_F(DrawingTest, OutlineEllipsePointSetsForBothMajorAxes) {
    // One quarter of each outline as offsets from the centre; the rest are its mirror images.
    struct Case {
        unsigned w, h;
        std::vector<Point> quarter;
    };
    const Case cases[] = {
        {18,
         6,
         {{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {7, 1}, {8, 1}, {9, 0}}},
        {6,
         18,
         {{0, 9}, {1, 8}, {1, 7}, {2, 7}, {2, 6}, {2, 5}, {2, 4}, {2, 3}, {3, 2}, {3, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        // Each case gets a clean back buffer so that Lit sees only this ellipse.
        OpenScene();
        ClearScreen();
        rec->clear();
        DrawEllipse(100, 100, c.w, c.h, false);
        const int cx = 100 + static_cast<int>(c.w / 2), cy = 100 + static_cast<int>(c.h / 2);
        PointSet expected;
        // A quarter point that lies on an axis gives only two distinct mirror images; for each
        // case here, 9 off-axis points times 4 plus 2 axis points times 2 gives 40 points.
        for (const Point& o : c.quarter)
            for (const int sx : {-1, 1})
                for (const int sy : {-1, 1})
                    expected.insert({cx + sx * o.first, cy + sy * o.second});
        const std::vector<Point> points = PlottedPoints();
        EXPECT_EQ(PointSet(points.begin(), points.end()), expected) << c.w << "x" << c.h;
        EXPECT_EQ(points.size(), expected.size()) << "each point once, " << c.w << "x" << c.h;
        ReadBack();
        // The pixels lit must match the plotted points exactly, so each point lights one pixel and
        // nothing else.
        EXPECT_EQ(Lit(), expected) << c.w << "x" << c.h;
    }
}

TEST_F(DrawingTest, FilledEllipsesDrawEachRowOnce) {
    // Widths 2, 5, ..., 59, each drawn round, squat (size / 2 + 1) and tall (size * 2).
    for (unsigned size = 2; size <= 60; size += 3) {
        for (const unsigned h : {size, size / 2 + 1, size * 2}) {
            rec->clear();
            DrawEllipse(100, 100, size, h, true);
            const int cx = 100 + static_cast<int>(size / 2), cy = 100 + static_cast<int>(h / 2);
            // At least one row above and below the centre is expected even when h / 2 is 0.
            const int ry = std::max(1, static_cast<int>(h / 2));
            std::map<int, int> rows;
            // For example size 5 and h 3 give cy 101 and ry 1, so exactly rows 100, 101 and 102
            // are expected.
            for (const auto& span : Spans(cx)) {
                EXPECT_EQ(rows.count(span.first), 0u)
                    << "row " << span.first << " twice, " << size << "x" << h;
                rows[span.first] = span.second;
            }
            // Rows cy - ry .. cy + ry, each once, symmetric, widest at the centre.
            EXPECT_EQ(rows.size(), static_cast<std::size_t>(2 * ry + 1)) << size << "x" << h;
            EXPECT_EQ(rows.begin()->first, cy - ry);
            EXPECT_EQ(rows.rbegin()->first, cy + ry);
            for (const auto& [row, half] : rows) {
                // A row's mirror about cy must have the same half-width, and no row may be wider
                // than the centre row.
                EXPECT_EQ(rows[2 * cy - row], half);
                EXPECT_LE(half, rows[cy]);
            }
        }
    }
}

TEST_F(DrawingTest, FilledCirclePixels) {
    DrawEllipse(100, 100, 20, 20, true);
    ReadBack();
    const PointSet lit = Lit();
    // The circle's centre is (110, 110) with radius 10; the centre and the left and top extremes
    // must be lit.
    EXPECT_TRUE(lit.count({110, 110}));
    EXPECT_TRUE(lit.count({100, 110}));
    EXPECT_TRUE(lit.count({110, 100}));
    EXPECT_FALSE(lit.count({101, 101}));  // corners of the bounding box stay dark
    for (const Point& p : lit) {
        const double d = std::hypot(p.first - 110, p.second - 110);
        // The 0.6 over the radius allows for the pixel grid.
        EXPECT_LE(d, 10.6);
    }
}

TEST_F(DrawingTest, FrameAtOriginCoversItsTexelsOneToOne) {
    const int image = MakeImage(16, 16);
    rec->clear();
    DrawImage(image, 0, 0, 0);
    ReadBack();
    // A 16 x 16 frame drawn at the origin must light exactly 16 x 16 pixels, each showing the
    // texel of its own position, with no blur or shift.
    EXPECT_EQ(Lit(), Block(0, 0, 15, 15));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(x, y), Texel(x, y)) << x << "," << y;

    const std::vector<RecordedCall> draws = rec->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    // The draw uses the frame's own texture as its texture.
    EXPECT_EQ(draws[0].texture0, GetImageFrameTexture(image, 0));
    // Left-bottom, left-top, right-bottom, right-top.
    const float expected[4][4] = {{0, 16, 0, 1}, {0, 0, 0, 0}, {16, 16, 1, 1}, {16, 0, 1, 0}};
    for (UINT i = 0; i < 4; ++i) {
        const ScreenVertex v = draws[0].Vertex<ScreenVertex>(i);
        EXPECT_EQ(v.x, expected[i][0]);
        EXPECT_EQ(v.y, expected[i][1]);
        EXPECT_EQ(v.u, expected[i][2]);
        EXPECT_EQ(v.v, expected[i][3]);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
    // Stage 0 is left empty.
    IDirect3DBaseTexture9* bound = nullptr;
    // The draw unbinds its texture afterwards, as the "TEX none" at the end of each draw sequence
    // below also shows.
    GetDevice()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    FreeImage(image);
}

TEST_F(DrawingTest, HotspotPlacesTheFrame) {
    const int image = MakeImage(16, 16);
    SetImageHotspot(image, 8, 8);
    DrawImage(image, 100, 50, 0);
    ReadBack();
    // Hotspot (8, 8) drawn at (100, 50) puts the frame's top-left at (92, 42), so it spans 92..107
    // by 42..57.
    EXPECT_EQ(Lit(), Block(92, 42, 107, 57));
    EXPECT_EQ(At(92, 42), Texel(0, 0));
    EXPECT_EQ(At(107, 57), Texel(15, 15));
    FreeImage(image);
}

TEST_F(DrawingTest, ImageColourModulatesAndAlphaBlends) {
    const int image = MakeImage(4, 4);
    SetImageColor(image, 255, 0, 255);
    DrawImage(image, 0, 0, 0);
    SetImageColor(image, 255, 255, 255);
    SetImageAlpha(image, 0);
    DrawImage(image, 10, 0, 0);  // fully transparent: nothing shows
    ReadBack();
    // Image colour (255, 0, 255) removes green, so for example Texel(3, 2) = 0xFF030240 shows as
    // 0xFF030040.
    EXPECT_EQ(At(3, 2), Texel(3, 2) & 0xFFFF00FFu);
    EXPECT_EQ(At(11, 1), kBlack);
    // The opaque form ignores alpha, then turns blending back on.
    rec->clear();
    DrawImageOpaque(image, 20, 0, 0);
    // The opaque draw switches alpha blending off for the draw and then back on.
    EXPECT_EQ(rec->renderStateValues(D3DRS_ALPHABLENDENABLE), (std::vector<DWORD>{0, 1}));
    ReadBack();
    // Alpha is masked off because only the colour channels are claimed; the colour shows even
    // though the image's alpha is 0.
    EXPECT_EQ(At(21, 1) & 0x00FFFFFFu, Texel(1, 1) & 0x00FFFFFFu);
    FreeImage(image);
}

TEST_F(DrawingTest, ImageDrawsSetTheirStatesInOrder) {
    const int image = MakeImage(8, 8);
    const void* texture = GetImageFrameTexture(image, 0);
    // States and bindings in the order the device saw them.
    const auto sequence = [&] {
        std::vector<std::string> out;
        for (const RecordedCall& c : rec->calls()) {
            switch (c.kind) {
                case CallKind::SetRenderState:
                    out.push_back("RS " + std::to_string(c.state) + "=" + std::to_string(c.value));
                    break;
                case CallKind::SetSamplerState:
                    out.push_back("SS" + std::to_string(c.stage) + " " + std::to_string(c.state) +
                                  "=" + std::to_string(c.value));
                    break;
                case CallKind::SetTexture:
                    out.push_back(c.object == texture   ? "TEX frame"
                                  : c.object == nullptr ? "TEX none"
                                                        : "TEX other");
                    break;
                case CallKind::SetFVF:
                    out.push_back("FVF " + std::to_string(c.value));
                    break;
                case CallKind::Draw:
                    out.push_back("DRAW");
                    break;
                default:
                    break;
            }
        }
        return out;
    };
    using Seq = std::vector<std::string>;
    const Seq clamp = {"SS0 1=3", "SS1 1=3", "SS0 2=3", "SS1 2=3"};
    // 324 is 0x144, the vertex format RectangleVertices expects; each draw binds the frame, draws,
    // and then unbinds.
    const Seq draw = {"TEX frame", "FVF 324", "DRAW", "TEX none"};
    const auto join = [](std::initializer_list<Seq> parts) {
        Seq out;
        for (const Seq& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        bool mipFilter;  // kind 2 remembered before the draw
        std::function<void()> call;
        Seq expected;
    };
    // The opaque forms send no blend factors and restore state 27 after the draw. The flipped form
    // sends both the blend factors and state 27. Only DrawImage sends the extra stage 0 and 1
    // sampler states when filter kind 2 is remembered.
    const Case cases[] = {
        {"DrawImage", false, [&] { DrawImage(image, 0, 0, 0); },
         join({{"RS 20=6", "RS 19=5", "RS 137=0"}, clamp, draw})},
        {"DrawImage, mip filtering", true, [&] { DrawImage(image, 0, 0, 0); },
         join({{"RS 20=6", "RS 19=5", "RS 137=0"}, clamp, {"SS0 7=0", "SS1 7=0"}, draw})},
        {"DrawImageRect, mip filtering", true, [&] { DrawImageRect(image, 0, 0, 1, 1, 4, 4, 0); },
         join({{"RS 20=6", "RS 19=5", "RS 137=0"}, clamp, draw})},
        {"DrawImageOpaque", false, [&] { DrawImageOpaque(image, 0, 0, 0); },
         join({{"RS 27=0", "RS 137=0"}, clamp, draw, {"RS 27=1"}})},
        {"DrawImageRectOpaque", false, [&] { DrawImageRectOpaque(image, 0, 0, 1, 1, 4, 4, 0); },
         join({{"RS 27=0", "RS 137=0"}, clamp, draw, {"RS 27=1"}})},
        {"DrawImageFlipped", false, [&] { DrawImageFlipped(image, 0, 0); },
         join({{"RS 20=6", "RS 19=5", "RS 27=0", "RS 137=0"}, clamp, draw, {"RS 27=1"}})},
    };
    for (const Case& c : cases) {
        // Move every state the draw sets away from its value, so each one is sent.
        SetTextureFilter(c.mipFilter ? 2 : 0);
        SetBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
        // The states set below are changed through the same setters the draws use, so the values
        // the draws send differ from the cached ones.
        SetRenderStateCached(D3DRS_LIGHTING, 1);
        SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        SetSamplerStateCached(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        rec->clear();
        c.call();
        // The whole sequence must match in order, so an extra, missing or reordered call fails the
        // case.
        EXPECT_EQ(sequence(), c.expected) << c.name;
    }
    SetTextureFilter(0);
    // Restores SRCALPHA / INVSRCALPHA blending, which the loop had replaced with ONE / ZERO.
    SetBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    FreeImage(image);
}

TEST_F(DrawingTest, DrawImageSwitchesMipFilteringToLinear) {
    const int image = MakeImage(8, 8);
    SetTextureFilter(2);
    DrawImageRect(image, 0, 0, 0, 0, 8, 8, 0);
    EXPECT_EQ(GetTextureFilter(), 2) << "the rectangle form leaves the filter alone";
    DrawImage(image, 0, 0, 0);
    // DrawImage changes the remembered filter kind from 2 to 1 and caches the mip filter state as
    // 0.
    EXPECT_EQ(GetTextureFilter(), 1);
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_MIPFILTER), 0u);
    SetTextureFilter(0);
    FreeImage(image);
}

TEST_F(DrawingTest, ImageRectDrawsClampedSizeWithRequestedTextureSpan) {
    const int image = MakeImage(32, 32);
    // The source rectangle starts at (8, 0) and is 64 x 16. Its u runs from 8 / 32 = 0.25 to (8 +
    // 64) / 32 = 2.25. Vertex 0 is the bottom-left corner, so its v is 16 / 32 = 0.5.
    DrawImageRect(image, 0, 0, 8, 0, 64, 16, 0);
    const std::vector<RecordedCall> draws = rec->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].Vertex<ScreenVertex>(0).u, 0.25f);
    EXPECT_FLOAT_EQ(draws[0].Vertex<ScreenVertex>(3).u, 2.25f);
    EXPECT_FLOAT_EQ(draws[0].Vertex<ScreenVertex>(0).v, 0.5f);
    ReadBack();
    // Screen width is held to the image's 32 pixels, even though 64 texels were asked for.
    EXPECT_EQ(Lit(), Block(0, 0, 31, 15));
    for (int y = 0; y < 16; ++y) {
        // 64 texels of span squeezed into 32 pixels: two texels a pixel, each pixel centre on the
        // border between texels 8 + 2x and 9 + 2x, and the edge texel once u passes the picture.
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t got = At(x, y);
            ASSERT_TRUE(got == Texel(std::min(8 + 2 * x, 31), y) ||
                        got == Texel(std::min(9 + 2 * x, 31), y))
                << x << "," << y;
        }
        // The last column lies past u = 1 and shows the image's edge texel.
        EXPECT_EQ(At(31, y), Texel(31, y));
    }
    FreeImage(image);
}

TEST_F(DrawingTest, TileImageCoversTheScreen) {
    const int image = MakeImage(16, 16);
    struct Case {
        int offset;
        int firstLitColumn;
        int firstTexelColumn;
    };
    // Offset 21 is 16 + 5, so column 0 shows texel 5. Offset -5 instead leaves columns 0..4 dark
    // and starts texel 0 at column 5.
    for (const Case& c : {Case{0, 0, 0}, Case{-5, 5, 0}, Case{21, 0, 5}}) {
        OpenScene();
        ClearScreen();
        rec->clear();
        // The count returned is the same for every offset here.
        EXPECT_EQ(TileImage(image, c.offset, 0, 0), 31);
        // 41 by 31 tiles of 16 pixels reach 656 x 496, more than the 640 x 480 screen; one draw is
        // recorded per tile.
        EXPECT_EQ(rec->draws().size(), 41u * 31u);
        ReadBack();
        for (int x = 0; x < c.firstLitColumn; ++x) EXPECT_EQ(At(x, 100), kBlack) << x;
        EXPECT_EQ(At(c.firstLitColumn, 100), Texel(c.firstTexelColumn, 100 % 16));
        // The texel column counts on from the first lit column; for offset 0 this gives 639 % 16 =
        // 15, and row 479 gives 479 % 16 = 15.
        EXPECT_EQ(At(639, 479),
                  Texel((639 - c.firstLitColumn + c.firstTexelColumn) % 16, 479 % 16));
    }
    OpenScene();
    ClearScreen();
    // A y offset of -3 leaves rows 0..2 dark and starts texel row 0 at row 3.
    EXPECT_EQ(TileImageOpaque(image, 0, -3, 0), 31);
    ReadBack();
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(0, 3), Texel(0, 0));
    FreeImage(image);
}

TEST_F(DrawingTest, WrappedImageScrollsInsideItsRectangle) {
    const int image = MakeImage(16, 16);
    struct Case {
        int dx, dy;
    };
    for (const Case& c : {Case{13, 0}, Case{-3, 0}, Case{29, 0}, Case{0, 5}, Case{0, -11},
                          Case{5, 3}, Case{-1, -1}, Case{16, 0}, Case{16, 32}, Case{0, 0}}) {
        OpenScene();
        ClearScreen();
        DrawImageWrapped(image, 40, 20, c.dx, c.dy, 0);
        ReadBack();
        // Whatever the shift, exactly the frame's own 16 x 16 rectangle at (40, 20) is lit.
        EXPECT_EQ(Lit(), Block(40, 20, 55, 35)) << c.dx << "," << c.dy;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The second modulo keeps negative shifts in 0..15; for example dx -3 at x 0 gives
                // (3 % 16 + 16) % 16 = 3, and dx 13 at x 0 gives (-13 + 16) % 16 = 3.
                const int tx = ((x - c.dx) % 16 + 16) % 16, ty = ((y - c.dy) % 16 + 16) % 16;
                ASSERT_EQ(At(40 + x, 20 + y), Texel(tx, ty))
                    << "shift " << c.dx << "," << c.dy << " pixel " << x << "," << y;
            }
        }
    }
    FreeImage(image);
}

TEST_F(DrawingTest, FlippedImageIsMirroredTopToBottom) {
    const int image = MakeImage(16, 16);
    DrawImageFlipped(image, 30, 40);
    ReadBack();
    EXPECT_EQ(Lit(), Block(30, 40, 45, 55));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(At(30 + x, 40 + y), Texel(x, 15 - y));
    FreeImage(image);
}

// Each case maps a screen pixel of the drawn picture back to the texel it must show; the lit
// pixels are exactly the picture's.
TEST_F(DrawingTest, DrawImageExScalesTurnsAndMirrorsAboutItsCentre) {
    // The frame is wider than it is tall, so a quarter turn shows up as a change in the block's
    // shape.
    const int w = 8, h = 4;
    const int image = MakeImage(w, h);
    struct Case {
        const char* name;
        float scaleX, scaleY, degrees, centreX, centreY;
        std::uint8_t flip;
        // The screen bounds are inclusive.
        int left, top, right, bottom;          // the lit block around (100, 50)
        std::function<Point(int, int)> texel;  // screen pixel -> texel
    };
    const Case cases[] = {
        {"plain", 1, 1, 0, 0, 0, 0, 100, 50, 107, 53,
         [](int x, int y) {
             // Drawn at (100, 50) with no change, texel (0, 0) lands on pixel (100, 50).
             return Point{x - 100, y - 50};
         }},
        {"centred", 1, 1, 0, 4, 2, 0, 96, 48, 103, 51,
         [](int x, int y) {
             // Centre (4, 2) is placed on the anchor, so the picture moves up and left by that
             // much.
             return Point{x - 96, y - 48};
         }},
        {"scaled", 2, 3, 0, 0, 0, 0, 100, 50, 115, 61,
         [](int x, int y) {
             // Each texel covers a 2 x 3 block, so the 8 x 4 frame fills 16 x 12 pixels.
             return Point{(x - 100) / 2, (y - 50) / 3};
         }},
        {"quarter turn", 1, 1, 90, 0, 0, 0, 96, 50, 99, 57,
         [](int x, int y) {
             // The frame turns about the anchor and swings left into x 96..99, y 50..57; for
             // example pixel (99, 50) shows texel (0, 0).
             return Point{y - 50, 99 - x};
         }},
        {"half turn about the middle", 1, 1, 180, 4, 2, 0, 96, 48, 103, 51,
         [](int x, int y) {
             // Turning about the middle (4, 2) keeps the block in place and reverses both
             // directions.
             return Point{103 - x, 51 - y};
         }},
        {"a whole turn more", 1, 1, 450, 0, 0, 0, 96, 50, 99, 57,
         [](int x, int y) {
             // 450 degrees is one full turn plus 90, so it must match the quarter turn exactly.
             return Point{y - 50, 99 - x};
         }},
        {"flipped across", 1, 1, 0, 0, 0, kFlipHorizontal, 100, 50, 107, 53,
         [](int x, int y) {
             return Point{107 - x, y - 50};
         }},
        {"flipped both ways", 1, 1, 0, 0, 0, kFlipHorizontal | kFlipVertical, 100, 50, 107, 53,
         [](int x, int y) {
             return Point{107 - x, 53 - y};
         }},
        {"negative scale", -1, 1, 0, 0, 0, 0, 92, 50, 99, 53,
         [](int x, int y) {
             // A negative x scale mirrors the picture to the left of the anchor, into x 92..99.
             return Point{99 - x, y - 50};
         }},
    };
    for (const Case& c : cases) {
        ClearScreen();
        // The arguments go in as image, frame, x, y, x and y scale, degrees, centre x and y, and
        // flip.
        DrawImageEx(image, 0, 100, 50, c.scaleX, c.scaleY, c.degrees, c.centreX, c.centreY, c.flip);
        ReadBack();
        ASSERT_EQ(Lit(), Block(c.left, c.top, c.right, c.bottom)) << c.name;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                const Point t = c.texel(x, y);
                ASSERT_EQ(At(x, y), Texel(t.first, t.second)) << c.name << " at " << x << "," << y;
            }
    }
    FreeImage(image);
}

TEST_F(DrawingTest, DrawImageExTintsOverTheImageColourAndRefusesWhatNamesNothing) {
    const int image = MakeImage(4, 4);
    SetImageColor(image, 255, 255, 0);
    // Image colour (255, 255, 0) removes blue and this tint removes red, so Texel(2, 1) =
    // 0xFF020140 shows as 0xFF000100.
    DrawImageEx(image, 0, 10, 10, 1, 1, 0, 0, 0, 0, 0xFF00FFFFu);  // no red, no blue left
    SetImageColor(image, 255, 255, 255);
    DrawImageEx(image, 0, 20, 10, 1, 1, 0, 0, 0, 0, 0x00FFFFFFu);  // transparent: nothing
    ReadBack();
    // Drawn at (10, 10), pixel (12, 11) shows texel (2, 1).
    EXPECT_EQ(At(12, 11), Texel(2, 1) & 0xFF00FF00u);
    EXPECT_EQ(At(21, 11), kBlack);
    rec->clear();
    const float nan = std::nanf("");
    // The refused calls here are: handle 0, frame 1 of a one-frame image, a NaN position, and an
    // infinite angle.
    DrawImageEx(0, 0, 0, 0, 1, 1, 0, 0, 0);
    DrawImageEx(image, 1, 0, 0, 1, 1, 0, 0, 0);
    DrawImageEx(image, 0, nan, 0, 1, 1, 0, 0, 0);
    DrawImageEx(image, 0, 0, 0, 1, 1, INFINITY, 0, 0);
    EXPECT_TRUE(rec->draws().empty());
    FreeImage(image);
}

TEST_F(DrawingTest, HandlesAndFramesThatNameNothingDrawNothing) {
    const int image = MakeImage(16, 16, 2);
    const int freed = MakeImage(8, 8);
    FreeImage(freed);
    rec->clear();
    // The handles tried are 0, a freed handle, one past any live image, a negative one, and
    // SCREEN_IMAGE.
    for (const int h : {0, freed, image + 50, -7, SCREEN_IMAGE}) {
        DrawImage(h, 0, 0, 0);
        DrawImageOpaque(h, 0, 0, 0);
        DrawImageRect(h, 0, 0, 0, 0, 4, 4, 0);
        DrawImageRectOpaque(h, 0, 0, 0, 0, 4, 4, 0);
        EXPECT_EQ(TileImage(h, 0, 0, 0), 0);
        EXPECT_EQ(TileImageOpaque(h, 0, 0, 0), 0);
        DrawImageWrapped(h, 0, 0, 3, 3, 0);
        DrawImageFlipped(h, 0, 0);
    }
    // The image has frames 0 and 1 only, so 2, 100 and -1 are out of range.
    for (const int frame : {2, 100, -1}) {
        DrawImage(image, 0, 0, frame);
        DrawImageRect(image, 0, 0, 0, 0, 4, 4, frame);
        EXPECT_EQ(TileImage(image, 0, 0, frame), 0);
        DrawImageWrapped(image, 0, 0, 1, 0, frame);
    }
    EXPECT_TRUE(rec->draws().empty());
    // A valid frame of the same image does draw, so the empty log above comes from the refusals
    // and not from the recorder.
    DrawImage(image, 0, 0, 1);
    EXPECT_EQ(rec->draws().size(), 1u);
    FreeImage(image);
}

TEST_F(DrawingTest, DrawingOpensTheScene) {
    // Ends the scene the fixture opened, so the next draw has to open one itself.
    EndFrame();
    ASSERT_FALSE(IsSceneOpen());
    rec->clear();
    DrawPoint(1, 1);
    EXPECT_TRUE(IsSceneOpen());
    ASSERT_GE(rec->calls().size(), 2u);
    // The scene is begun before anything else is sent, and the draw follows it.
    EXPECT_EQ(rec->calls().front().kind, CallKind::BeginScene);
}

}  // namespace
}  // namespace vemtrax
