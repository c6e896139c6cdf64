// Pixels drawn by the GPU module, read back from a real GL context.
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"
#include "platform/image/d3dx_image.h"
#include "tests/platform/test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

using GpuDraw = GpuFixture;

// Opaque black in the ARGB layout of D3DCOLOR, with alpha in the top byte. Every test clears to it
// before drawing, so it marks a pixel as untouched.
constexpr D3DCOLOR kBlack = 0xFF000000u;
// The drawing colour for most tests. Modulating a texel by white leaves the texel unchanged, which
// the texture tests depend on.
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// Builds the set of every (x, y) in a rectangle whose edges are both inclusive. For example,
// Box(10, 10, 13, 11) gives 4 × 2 = 8 pixels. If x1 < x0 or y1 < y0 the set is empty.
std::set<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {
    std::set<std::pair<int, int>> s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

// Builds only the edge pixels of an inclusive rectangle. The set drops the corners that both loops
// visit. For example, Border(10, 10, 14, 12) holds 5 top, 5 bottom, 1 left and 1 right pixel, 12
// in all.
std::set<std::pair<int, int>> Border(int x0, int y0, int x1, int y1) {
    std::set<std::pair<int, int>> s;
    // The comma operator lets one statement add both the top and the bottom row at each x.
    for (int x = x0; x <= x1; ++x) s.insert({x, y0}), s.insert({x, y1});
    for (int y = y0; y <= y1; ++y) s.insert({x0, y}), s.insert({x1, y});
    return s;
}

// Describes one draw call and the exact pixel set it must light. The primitives field counts
// primitives, not vertices. Two strip triangles need 4 points, and a line strip of 4 segments
// needs 5.
struct CoverageCase {
    const char* name;
    D3DPRIMITIVETYPE type;
    UINT primitives;
    std::vector<std::pair<float, float>> points;
    // Holds (x, y) screen coordinates, in the same order that Box and Border produce.
    std::set<std::pair<int, int>> expected;
};

TEST_F(GpuDraw, CoverageMatchesDirect3DRules) {
    CreateDevice();
    Setup2D();
    // The filled quad spans 10..14 by 10..12, but under Direct3D's top-left fill rule it covers
    // only x 10..13 and y 10..11. Lines and points instead light their end pixels, so the outline
    // includes column 14 and row 12. The line from 3 to 8 lights 6 pixels, and the triangle-list
    // quad 20..30 × 20..25 covers 10 × 5 = 50.
    const std::vector<CoverageCase> cases = {
        // The engine's filled rectangle (10, 10, 5, 3): strip left-bottom, left-top,
        // right-bottom, right-top.
        {"filled strip",
         D3DPT_TRIANGLESTRIP,
         2,
         {{10, 12}, {10, 10}, {14, 12}, {14, 10}},
         Box(10, 10, 13, 11)},
        {"outline strip",
         D3DPT_LINESTRIP,
         4,
         {{10, 10}, {14, 10}, {14, 12}, {10, 12}, {10, 10}},
         Border(10, 10, 14, 12)},
        {"point", D3DPT_POINTLIST, 1, {{5, 7}}, {{5, 7}}},
        {"horizontal line with last pixel",
         D3DPT_LINELIST,
         1,
         {{3, 20}, {8, 20}},
         Box(3, 20, 8, 20)},
        {"vertical line", D3DPT_LINELIST, 1, {{30, 5}, {30, 9}}, Box(30, 5, 30, 9)},
        {"triangle list quad",
         D3DPT_TRIANGLELIST,
         2,
         {{20, 20}, {30, 20}, {20, 25}, {30, 20}, {30, 25}, {20, 25}},
         Box(20, 20, 29, 24)},
    };
    // Each case clears first so that pixels from the previous case cannot satisfy or spoil the
    // next comparison. SCOPED_TRACE tags any failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTo(kBlack);
        std::vector<ScreenVertex> v;
        for (auto [x, y] : c.points) v.push_back(V(x, y, kWhite));
        // ASSERT stops the test when a draw is refused, since the pixel check after it would be
        // meaningless.
        ASSERT_EQ(device_->DrawPrimitiveUP(c.type, c.primitives, v.data(), sizeof(ScreenVertex)),
                  D3D_OK);
        // The whole lit set is compared, so an extra pixel fails the case just as a missing one
        // does.
        EXPECT_EQ(Lit(Pixels(), kBlack), c.expected);
    }
}

// This is the same line as the "horizontal line with last pixel" case. With D3DRS_LASTPIXEL at 0
// the end vertex (8, 20) is not drawn, leaving x 3..7, five pixels instead of six.
TEST_F(GpuDraw, LastPixelOffLeavesTheEndPixelOut) {
    CreateDevice();
    Setup2D();
    device_->SetRenderState(D3DRS_LASTPIXEL, 0);
    ClearTo(kBlack);
    const ScreenVertex v[] = {V(3, 20, kWhite), V(8, 20, kWhite)};
    device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(ScreenVertex));
    EXPECT_EQ(Lit(Pixels(), kBlack), Box(3, 20, 7, 20));
}

TEST_F(GpuDraw, ClearColourReadsBack) {
    CreateDevice();
    // Exact equality on this colour at two opposite corners shows that the whole target was
    // cleared. It also shows that readback keeps the channel order of D3DCOLOR.
    ClearTo(0xFF007500u);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 0, 0), 0xFF007500u);
    EXPECT_EQ(At(p, kWidth - 1, kHeight - 1), 0xFF007500u);
}

TEST_F(GpuDraw, ClearHonoursViewportAndRectangles) {
    CreateDevice();
    ClearTo(kBlack);
    // D3DRECT is x1, y1, x2, y2 with the right and bottom edges excluded. So {2, 3, 6, 5} clears x
    // 2..5 and y 3..4, which is Box(2, 3, 5, 4) with 8 pixels.
    const D3DRECT r{2, 3, 6, 5};
    ASSERT_EQ(device_->Clear(1, &r, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Lit(Pixels(), kBlack), Box(2, 3, 5, 4));
    // The fields are X 10, Y 10, Width 4, Height 2, MinZ 0 and MaxZ 1. A Clear with no rectangles
    // must then touch only x 10..13 and y 10..11.
    D3DVIEWPORT9 vp{10, 10, 4, 2, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    ClearTo(kBlack);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
    // The full-screen viewport is restored before the readback and the corner checks.
    vp = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    device_->SetViewport(&vp);
    // Only the viewport was cleared to white; the earlier black clear covered its own viewport.
    const auto p = Pixels();
    // These checks probe each side of the viewport edge. (13, 11) is the last pixel inside, (14,
    // 11) is one to the right and (10, 12) is one below.
    EXPECT_EQ(At(p, 10, 10), kWhite);
    EXPECT_EQ(At(p, 13, 11), kWhite);
    EXPECT_EQ(At(p, 14, 11), kBlack);
    EXPECT_EQ(At(p, 10, 12), kBlack);
}

// Source alpha 0x80 is 128/255 ≈ 0.502. Red becomes 255 × 0.502 ≈ 128, and the destination blue
// keeps 255 × 0.498 ≈ 127. Green stays 0, and a tolerance of 1 absorbs rounding.
TEST_F(GpuDraw, AlphaBlendingMixesSourceOverDestination) {
    CreateDevice();
    Setup2D();
    ClearTo(0xFF0000FFu);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const D3DCOLOR red = 0x80FF0000u;
    // The quad covers 0..8 in the engine's order: left-bottom, left-top, right-bottom, right-top.
    // The sample pixel (4, 4) lies well inside it.
    const ScreenVertex v[] = {V(0, 8, red), V(0, 0, red), V(8, 8, red), V(8, 0, red)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    const std::uint32_t c = At(Pixels(), 4, 4);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 128, 1);
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 127, 1);
}

TEST_F(GpuDraw, BlendFactorsAndOperations) {
    CreateDevice();
    Setup2D();
    // In every case the destination red is 0x40 and the source red is 0x80. Each expected value is
    // computed from those two numbers.
    struct Case {
        DWORD src, dst, op;
        std::uint32_t expectedRed;
    };
    // Destination red 0x40, source red 0x80 with alpha 0x80.
    const Case cases[] = {{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0},
                          {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x40},
                          {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x00},
                          {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x80},
                          {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x40},
                          {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20}};
    // Blending stays on for the whole loop; only the factors and the operation change per case.
    // Worked values: ADD gives 0x80 + 0x40 = 0xC0. SUBTRACT gives src − dst = 0x40. REVSUBTRACT
    // gives 0x40 − 0x80, clamped to 0. MAX takes 0x80. ZERO/ONE keeps 0x40. DESTCOLOR/ZERO gives
    // 0x80 × 0x40 / 255 ≈ 0x20.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    for (const auto& c : cases) {
        // Packs the three enums into one number for the failure message. For example, ONE, ONE,
        // ADD gives 2 × 100 + 2 × 10 + 1 = 221.
        SCOPED_TRACE(c.src * 100 + c.dst * 10 + c.op);
        // The clear is redone every case because blending reads the destination. Without it, each
        // case would blend over the previous case's result.
        ClearTo(0xFF400000u);
        device_->SetRenderState(D3DRS_SRCBLEND, c.src);
        device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
        device_->SetRenderState(D3DRS_BLENDOP, c.op);
        const D3DCOLOR col = 0x80800000u;
        const ScreenVertex v[] = {V(0, 4, col), V(0, 0, col), V(4, 4, col), V(4, 0, col)};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        // Reads the red byte (bits 16..23) at (1, 1), inside the 4 × 4 quad.
        EXPECT_NEAR(static_cast<int>((At(Pixels(), 1, 1) >> 16) & 0xFF),
                    static_cast<int>(c.expectedRed), 1);
    }
}

TEST_F(GpuDraw, CullModeFollowsScreenWinding) {
    CreateDevice();
    Setup2D();
    // The engine's strip is clockwise on the screen; reversed it is counter-clockwise.
    const ScreenVertex cw[] = {V(0, 4, kWhite), V(0, 0, kWhite), V(4, 4, kWhite), V(4, 0, kWhite)};
    const ScreenVertex ccw[] = {V(0, 0, kWhite), V(0, 4, kWhite), V(4, 0, kWhite), V(4, 4, kWhite)};
    struct Case {
        DWORD cull;
        const ScreenVertex* strip;
        bool drawn;
    };
    // The default-style D3DCULL_CCW removes counter-clockwise triangles and D3DCULL_CW removes
    // clockwise ones. D3DCULL_NONE keeps both windings.
    const Case cases[] = {{D3DCULL_CCW, cw, true},  {D3DCULL_CCW, ccw, false},
                          {D3DCULL_CW, cw, false},  {D3DCULL_CW, ccw, true},
                          {D3DCULL_NONE, cw, true}, {D3DCULL_NONE, ccw, true}};
    for (const auto& c : cases) {
        // The trace number is the cull mode times 10, plus 1 when the strip is the clockwise one.
        SCOPED_TRACE(c.cull * 10 + (c.strip == cw ? 1 : 0));
        ClearTo(kBlack);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, c.strip, sizeof(ScreenVertex));
        // One interior pixel is enough to tell whether the quad was culled, since both of its
        // triangles share the same winding.
        EXPECT_EQ(At(Pixels(), 1, 1) == kWhite, c.drawn);
    }
}

TEST_F(GpuDraw, FillModeWireframeAndPoint) {
    CreateDevice();
    Setup2D();
    // Culling is off so that only the fill mode decides what appears, whatever the triangle's
    // winding.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const ScreenVertex tri[] = {V(10, 10, kWhite), V(20, 10, kWhite), V(10, 20, kWhite)};
    ClearTo(kBlack);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
    // In point mode only the three vertex pixels may light, and nothing between them.
    EXPECT_EQ(Lit(Pixels(), kBlack), (std::set<std::pair<int, int>>{{10, 10}, {20, 10}, {10, 20}}));
    ClearTo(kBlack);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
    const auto lit = Lit(Pixels(), kBlack);
    // The hypotenuse runs along x + y = 30. (13, 13) sums to 26, so it lies strictly inside the
    // triangle and must stay black in wireframe.
    EXPECT_TRUE(lit.count({15, 10}));   // top edge
    EXPECT_TRUE(lit.count({10, 15}));   // left edge
    EXPECT_FALSE(lit.count({13, 13}));  // inside stays empty
}

TEST_F(GpuDraw, TexturedQuadMapsTexelsOneToOne) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Every texel gets a distinct colour: red = x × 16, green = y × 16, blue 0x55. For example,
    // texel (3, 5) becomes 0xFF305055, so any off-by-one in sampling shows up as a wrong value.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t c = 0xFF000000u | static_cast<std::uint32_t>(x * 16) << 16 |
                                    static_cast<std::uint32_t>(y * 16) << 8 | 0x55;
            // Rows are addressed through lr.Pitch rather than 16 × 4, because the locked rows may
            // be padded.
            std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        }
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    ClearTo(kBlack);
    device_->SetTexture(0, tex);
    // The quad spans 16 × 16 pixels with UVs 0..1. Each pixel centre then falls on one texel, so
    // no filtering mixes neighbours.
    const ScreenVertex v[] = {V(0, 16, kWhite, 0, 1), V(0, 0, kWhite, 0, 0),
                              V(16, 16, kWhite, 1, 1), V(16, 0, kWhite, 1, 0)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    device_->SetTexture(0, nullptr);
    const auto p = Pixels();
    // The loop runs to 17 so that column 16 and row 16, just past the quad, are also checked to
    // stay black.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            const std::uint32_t want =
                (x < 16 && y < 16) ? 0xFF000000u | static_cast<std::uint32_t>(x * 16) << 16 |
                                         static_cast<std::uint32_t>(y * 16) << 8 | 0x55
                                   : kBlack;
            // ASSERT stops at the first wrong pixel, and the message names its coordinates.
            ASSERT_EQ(At(p, x, y), want) << x << "," << y;
        }
    tex->Release();
}

TEST_F(GpuDraw, TextureModulatesDiffuseAndOpsSelectArguments) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    // Every texel is 0xFF80FF40: red 0x80, green 0xFF, blue 0x40.
    for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(lr.pBits)[i] = 0xFF80FF40u;
    tex->UnlockRect(0);
    device_->SetTexture(0, tex);
    // The texture factor is read only by the D3DTA_TFACTOR case.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u);
    struct Case {
        DWORD op, arg1, arg2;
        std::uint32_t expected;
    };
    const D3DCOLOR diffuse = 0xFF8080FFu;
    // With diffuse 0xFF8080FF: MODULATE gives 0x80·0x80/255 ≈ 0x40, 0xFF·0x80/255 = 0x80,
    // 0x40·0xFF/255 = 0x40. ADD saturates every channel at 0xFF. COMPLEMENT yields 0xFF − 0x80 =
    // 0x7F, 0xFF − 0xFF = 0, 0xFF − 0x40 = 0xBF.
    const Case cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF408040u},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF80FF40u},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, diffuse},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFFu},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF00FF00u},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0xFF7F00BFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op * 100 + c.arg1);
        ClearTo(kBlack);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        const ScreenVertex v[] = {V(0, 4, diffuse, 0, 1), V(0, 0, diffuse, 0, 0),
                                  V(4, 4, diffuse, 1, 1), V(4, 0, diffuse, 1, 0)};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        const std::uint32_t got = At(Pixels(), 1, 1);
        // Only the blue, green and red bytes are compared, each within 1. Alpha is left out.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>((c.expected >> shift) & 0xFF), 1)
                << std::hex << got;
    }
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// No texture is ever bound here. The stage's result must equal the vertex diffuse colour exactly.
TEST_F(GpuDraw, UnboundTextureStageGivesDiffuse) {
    CreateDevice();
    Setup2D();
    ClearTo(kBlack);
    const D3DCOLOR c = 0xFF123456u;
    const ScreenVertex v[] = {V(0, 4, c), V(0, 0, c), V(4, 4, c), V(4, 0, c)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    EXPECT_EQ(At(Pixels(), 2, 2), c);
}

TEST_F(GpuDraw, A4R4G4B4TextureUploadsExpanded) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Two texels of 2 bytes each make 4 bytes per row in this 2 × 2 A4R4G4B4 texture.
    EXPECT_EQ(lr.Pitch, 4);
    // Opaque red, green; half-transparent blue; transparent white.
    const std::uint16_t texels[4] = {0xFF00, 0xF0F0, 0x800F, 0x0FFF};
    std::memcpy(lr.pBits, texels, 4);
    // The second row starts at lr.Pitch and takes the third and fourth texels.
    std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + lr.Pitch, texels + 2, 4);
    tex->UnlockRect(0);
    ClearTo(kBlack);
    // Blending turns the expanded alpha into visible colour. Half-transparent blue over black
    // keeps blue ≈ 0xFF × 0x88 / 255 = 0x88, and alpha 0 leaves the pixel black.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetTexture(0, tex);
    const ScreenVertex v[] = {V(0, 2, kWhite, 0, 1), V(0, 0, kWhite, 0, 0), V(2, 2, kWhite, 1, 1),
                              V(2, 0, kWhite, 1, 0)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    const auto p = Pixels();
    // Nibble F expands to 0xFF exactly, so the opaque texels compare without tolerance.
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 1, 0), 0xFF00FF00u);
    EXPECT_NEAR(static_cast<int>(At(p, 0, 1) & 0xFF), 0x88, 1);  // alpha 0x8 expands to 0x88
    EXPECT_EQ(At(p, 1, 1), kBlack);
    tex->Release();
}

TEST_F(GpuDraw, AlphaTestComparesBytes) {
    CreateDevice();
    Setup2D();
    // The reference 0x80 is compared with the vertex alpha byte. No texture is bound, so the
    // fragment alpha comes from the diffuse colour.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    struct Case {
        DWORD func;
        D3DCOLOR color;
        bool drawn;
    };
    // Each case sits at the boundary of its function. 0x81 passes GREATER but 0x80 does not, 0x80
    // passes GREATEREQUAL and EQUAL, and NEVER rejects even alpha 0xFF.
    const Case cases[] = {
        {D3DCMP_GREATER, 0x81FFFFFFu, true},      {D3DCMP_GREATER, 0x80FFFFFFu, false},
        {D3DCMP_GREATEREQUAL, 0x80FFFFFFu, true}, {D3DCMP_LESS, 0x7FFFFFFFu, true},
        {D3DCMP_EQUAL, 0x80FFFFFFu, true},        {D3DCMP_NEVER, 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        ClearTo(kBlack);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        const ScreenVertex v[] = {V(0, 4, c.color), V(0, 0, c.color), V(4, 4, c.color),
                                  V(4, 0, c.color)};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        EXPECT_EQ(At(Pixels(), 1, 1) != kBlack, c.drawn);
    }
}

TEST_F(GpuDraw, DepthTestAndWrite) {
    CreateDevice();
    Setup2D();
    device_->SetRenderState(D3DRS_ZENABLE, 1);
    ClearTo(kBlack);
    // V builds each vertex, then z is overwritten. Every quad covers the same 0..4 square at a
    // chosen depth.
    auto quad = [&](float z, D3DCOLOR c) {
        ScreenVertex v[] = {V(0, 4, c), V(0, 0, c), V(4, 4, c), V(4, 0, c)};
        for (auto& x : v) x.z = z;
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    };
    quad(0.5f, 0xFFFF0000u);
    quad(0.7f, 0xFF00FF00u);  // behind: hidden under LESSEQUAL
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFFFF0000u);
    quad(0.3f, 0xFF0000FFu);  // in front
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF0000FFu);
    // ALWAYS lets the quad at 0.9 pass even though it lies behind. Turning off depth writes keeps
    // the stored depth at 0.3.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    quad(0.9f, 0xFFFFFFFFu);
    EXPECT_EQ(At(Pixels(), 1, 1), kWhite);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    quad(0.5f, 0xFF00FF00u);  // depth still 0.3 since the last quad did not write
    EXPECT_EQ(At(Pixels(), 1, 1), kWhite);
}

TEST_F(GpuDraw, TransformedVerticesUseRowVectorMatricesAndViewport) {
    CreateDevice();
    Setup2D();
    // The engine's 2D view: look along +z, orthographic of the screen size.
    D3DXMATRIX world, view, proj;
    // D3DX uses row vectors, so world * move applies world first and then move. With an identity
    // world the product equals the translation alone.
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The projection is orthographic, one unit per pixel, with near 1 and far 100. The quad at z
    // 10 falls inside this range.
    D3DXMatrixOrthoLH(&proj, static_cast<float>(kWidth), static_cast<float>(kHeight), 1.0f, 100.0f);
    D3DXMATRIX move;
    // +10 in y moves the quad up on the screen because screen y grows downward. So the centre
    // moves by (−20, −10) in pixels.
    D3DXMatrixTranslation(&move, -20.0f, 10.0f, 0.0f);  // left and up on the screen
    world = world * move;
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    // The y flip between view and screen space reverses winding, so culling is turned off to keep
    // the quad visible either way.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct XyzVertex {
        float x, y, z;
        D3DCOLOR c;
    };
    // Switching to an untransformed FVF makes the world, view and projection matrices apply. The
    // stride passed below must match XyzVertex.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const XyzVertex v[] = {
        {-2, -2, 10, kWhite}, {-2, 2, 10, kWhite}, {2, -2, 10, kWhite}, {2, 2, 10, kWhite}};
    ClearTo(kBlack);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(XyzVertex)), D3D_OK);
    // Centre (32, 24) moved by (-20, -10) on the screen: a 4 × 4 box at x 10..13, y 12..15.
    EXPECT_EQ(Lit(Pixels(), kBlack), Box(10, 12, 13, 15));
}

TEST_F(GpuDraw, FixedFunctionLightingAndFog) {
    CreateDevice();
    // Setup2D is not called in this test. Depth and culling are set here so the full-screen quad
    // is neither depth-tested nor culled.
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DXMATRIX id, proj;
    D3DXMatrixIdentity(&id);
    // A 2 × 2 orthographic view maps x and y in −1..1 onto the whole screen. Depth runs from 0 to
    // 10, so the quad at z 5 sits in the middle.
    D3DXMatrixOrthoLH(&proj, 2.0f, 2.0f, 0.0f, 10.0f);
    device_->SetTransform(D3DTS_WORLD, &id);
    device_->SetTransform(D3DTS_VIEW, &id);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    // The FVF has no diffuse component, so the colour comes only from the material and the lights.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // A quad filling the screen, facing the viewer (normal towards -z).
    const LitVertex v[] = {
        {-1, -1, 5, 0, 0, -1}, {-1, 1, 5, 0, 0, -1}, {1, -1, 5, 0, 0, -1}, {1, 1, 5, 0, 0, -1}};
    D3DMATERIAL9 mat{};
    mat.Diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    mat.Ambient = {0.0f, 0.0f, 1.0f, 1.0f};
    device_->SetMaterial(&mat);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // The normal (0, 0, −1) faces against this direction, so N·L is 1 and the full material
    // diffuse (1, 0.5, 0) is applied.
    light.Direction = {0, 0, 1};  // shining along +z, onto the quad's front
    device_->SetLight(0, &light);
    device_->LightEnable(0, 1);
    // The ambient term is 0x40 / 255 ≈ 0.25 scaled by the material ambient (0, 0, 1). That adds
    // about 0x40 to blue only.
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    struct Case {
        bool fog;
        std::uint32_t expected;
    };
    // Lit: diffuse (1, 0.5, 0) + ambient 0x40 × material ambient (0, 0, 1).
    // Linear fog from 0 to 10 at distance 5: half the fog colour (green).
    const Case cases[] = {{false, 0xFFFF8040u}, {true, 0xFF80C020u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fog);
        device_->SetRenderState(D3DRS_FOGENABLE, c.fog ? 1 : 0);
        device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00u);
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        const float start = 0.0f, end = 10.0f;
        DWORD bits;
        // FOGSTART and FOGEND take a float's bit pattern inside the DWORD. memcpy copies those
        // bits, whereas a numeric cast would pass the integers 0 and 10.
        std::memcpy(&bits, &start, 4);
        device_->SetRenderState(D3DRS_FOGSTART, bits);
        std::memcpy(&bits, &end, 4);
        device_->SetRenderState(D3DRS_FOGEND, bits);
        ClearTo(kBlack);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        // The sample is taken at the screen centre, away from the quad's edges. A tolerance of 2
        // covers rounding in the lighting and fog steps.
        const std::uint32_t got = At(Pixels(), 32, 24);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>((c.expected >> shift) & 0xFF), 2)
                << std::hex << got;
    }
}

TEST_F(GpuDraw, BadDrawCallsAreRefused) {
    CreateDevice();
    Setup2D();
    // A null vertex pointer must be refused before anything is read.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, 28), D3DERR_INVALIDCALL);
    const ScreenVertex v[] = {V(0, 0, kWhite), V(1, 0, kWhite), V(0, 1, kWhite)};
    // A stride of 0 is refused even though the pointer is valid.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 0), D3DERR_INVALIDCALL);
    // The value 9 is not one of the D3DPRIMITIVETYPE enumerators, so the call must fail.
    EXPECT_EQ(device_->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 1, v, 28),
              D3DERR_INVALIDCALL);
    // MinVertexIndex 0 with NumVertices 3 allows indices 0..2 only. Index 7 falls outside that
    // range and also outside the three-vertex array.
    const std::uint16_t bad[] = {0, 1, 7};
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, bad, D3DFMT_INDEX16, v,
                                              sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);
    const std::uint16_t good[] = {0, 1, 2};
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, good, D3DFMT_INDEX16, v,
                                              sizeof(ScreenVertex)),
              D3D_OK);
    // Buffer draws beyond the buffer's end.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED,
                                          &vb, nullptr),
              D3D_OK);
    device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    // The buffer holds 3 vertices. Start 0 with one triangle uses vertices 0..2, while start 1
    // would need vertex 3, past the end.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    void* data = nullptr;
    // A lock of 4 vertices' worth of bytes exceeds the 3-vertex buffer, so it is refused.
    EXPECT_EQ(vb->Lock(0, 4 * sizeof(ScreenVertex), &data, 0), D3DERR_INVALIDCALL);
    vb->Release();
    // The stream binding went away with the buffer.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(GpuDraw, VertexAndIndexBuffersDraw) {
    CreateDevice();
    Setup2D();
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED,
                                          &vb, nullptr),
              D3D_OK);
    // The buffer holds six 16-bit indices, 12 bytes, for the two triangles of the quad.
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void* data;
    // An offset and size of 0 lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    const ScreenVertex v[] = {V(5, 5, kWhite), V(9, 5, kWhite), V(5, 8, kWhite), V(9, 8, kWhite)};
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const std::uint16_t idx[] = {0, 1, 2, 1, 3, 2};
    std::memcpy(data, idx, sizeof idx);
    ib->Unlock();
    device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device_->SetIndices(ib);
    ClearTo(kBlack);
    // The arguments are base vertex 0, min index 0, 4 vertices, start index 0 and 2 primitives.
    // The quad 5..9 × 5..8 then lights x 5..8 and y 5..7, 12 pixels, under the fill rule.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Lit(Pixels(), kBlack), Box(5, 5, 8, 7));
    vb->Release();
    ib->Release();
}

TEST_F(GpuDraw, RenderTargetTextureKeepsTopRowFirst) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* rt = nullptr;
    // A 16 × 8 target, deliberately not square, makes it visible if rows and columns or top and
    // bottom are swapped.
    ASSERT_EQ(device_->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    // GetRenderTarget adds a reference, which is released at the end of the test.
    device_->GetRenderTarget(0, &back);
    ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 vp;
    // Setting a render target resets the viewport to that target's full size, which is checked as
    // 16 × 8 here.
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 8u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0), D3D_OK);
    const D3DCOLOR red = 0xFFFF0000u;
    const ScreenVertex top[] = {V(0, 2, red), V(0, 0, red), V(16, 2, red), V(16, 0, red)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, top, sizeof(ScreenVertex));
    // The read is row-major with index 0 at the top-left. The checks cover pixel (0, 0), pixel
    // (15, 1) at the end of row 1, and pixel (0, 2), the first pixel below the red rows.
    const auto pixels = ReadSurfacePixels(device_, surface);
    ASSERT_EQ(pixels.size(), 16u * 8u);
    EXPECT_EQ(pixels[0], red);
    EXPECT_EQ(pixels[16 * 1 + 15], red);
    EXPECT_EQ(pixels[16 * 2], 0u);
    // Drawn as a texture on the back buffer, the red rows stay on top.
    device_->SetRenderTarget(0, back);
    ClearTo(kBlack);
    device_->SetTexture(0, rt);
    const ScreenVertex q[] = {V(0, 8, kWhite, 0, 1), V(0, 0, kWhite, 0, 0), V(16, 8, kWhite, 1, 1),
                              V(16, 0, kWhite, 1, 0)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
    device_->SetTexture(0, nullptr);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 3, 0), red);
    EXPECT_EQ(At(p, 3, 1), red);
    // Only RGB is compared at row 2, because those texels were cleared with alpha 0.
    EXPECT_EQ(At(p, 3, 2) & 0x00FFFFFFu, 0u);
    surface->Release();
    back->Release();
    rt->Release();
}

TEST_F(GpuDraw, BackBufferCaptureThroughSystemMemory) {
    CreateDevice();
    ClearTo(0xFF102030u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    IDirect3DSurface9* copy = nullptr;
    // The copy uses the back buffer's own size and format, but in system memory, so it can be
    // locked and read on the CPU.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM,
                                                   &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t first;
    std::memcpy(&first, lr.pBits, 4);
    // Only the low 24 bits are checked, so the result does not depend on what the back buffer
    // keeps in alpha.
    EXPECT_EQ(first & 0x00FFFFFFu, 0x102030u);
    copy->UnlockRect();
    // The front buffer holds what the last Present showed.
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Clearing after Present changes only the back buffer. The front buffer must still show
    // 0xFF102030.
    ClearTo(kBlack);
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &front, nullptr),
              D3D_OK);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    // The front-buffer check runs only when SDL reports the window at (0, 0). Otherwise it is
    // skipped and the surfaces are simply released.
    if (wx == 0 && wy == 0) {
        ASSERT_EQ(device_->GetFrontBufferData(0, front), D3D_OK);
        EXPECT_EQ(ReadSurfacePixels(device_, front)[0], 0xFF102030u);
    }
    front->Release();
    copy->Release();
    back->Release();
}

}  // namespace
}  // namespace vemtrax::gputest

namespace vemtrax::gputest {

// Partial locks send only their rectangle to GL: two locks of different corners before a draw
// both show, the texels outside them keep their earlier colour, in 32- and 16-bit formats.
TEST_F(GpuDraw, PartialLocksUploadTheirRectanglesOnly) {
    CreateDevice();
    Setup2D();
    struct Case {
        D3DFORMAT format;
        UINT bytes;
        std::uint32_t base, first, second;  // texel values as stored
        D3DCOLOR baseSeen, firstSeen, secondSeen;
    };
    // The 16-bit values expand to the same colours as the 32-bit ones. For example, 0xF00F is
    // alpha F and blue F, which becomes 0xFF0000FF.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u,
         0xFF00FF00u},
        {D3DFMT_A4R4G4B4, 2, 0xF00Fu, 0xFF00u, 0xF0F0u, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr),
                  D3D_OK);
        // ASSERT inside the lambda leaves only the lambda on failure. With a rectangle, pBits
        // points at that rectangle's top-left, so the loop indexes from 0.
        auto fill = [&](const RECT* r, std::uint32_t value) {
            D3DLOCKED_RECT lr;
            ASSERT_EQ(tex->LockRect(0, &lr, r, 0), D3D_OK);
            const RECT whole{0, 0, 8, 8};
            // A null rectangle means the whole 8 × 8 level is locked.
            const RECT& area = r ? *r : whole;
            for (LONG y = 0; y < area.bottom - area.top; ++y)
                for (LONG x = 0; x < area.right - area.left; ++x)
                    std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * c.bytes,
                                &value, c.bytes);
            ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        };
        // Right and bottom edges are excluded. first covers x 0..1, y 0..1, and second covers x
        // 6..7, y 5..7, matching inFirst and inSecond below.
        const RECT first{0, 0, 2, 2}, second{6, 5, 8, 8};
        fill(nullptr, c.base);
        auto draw = [&] {
            ClearTo(kBlack);
            device_->SetTexture(0, tex);
            const ScreenVertex v[] = {V(0, 8, kWhite, 0, 1), V(0, 0, kWhite, 0, 0),
                                      V(8, 8, kWhite, 1, 1), V(8, 0, kWhite, 1, 0)};
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
            device_->SetTexture(0, nullptr);
            return Pixels();
        };
        // Drawing once before the partial locks means the second draw can only be right if each
        // locked rectangle is sent and the rest of the texture keeps its earlier upload.
        draw();  // the whole texture is on the GPU now
        fill(&first, c.first);
        fill(&second, c.second);
        const auto p = draw();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inFirst = x < 2 && y < 2, inSecond = x >= 6 && y >= 5;
                const D3DCOLOR want = inFirst ? c.firstSeen : inSecond ? c.secondSeen : c.baseSeen;
                ASSERT_EQ(At(p, x, y), want) << c.format << " at " << x << "," << y;
            }
        tex->Release();
    }
}

}  // namespace vemtrax::gputest

namespace vemtrax::gputest {

// Render target to render target: a same-size copy (done on the GPU) and a scaled one (done on
// the CPU) both land exactly where they are sent, with the texels Direct3D's point sampling picks.
TEST_F(GpuDraw, CopiesBetweenRenderTargetsKeepTheirPixels) {
    CreateDevice();
    IDirect3DTexture9 *from = nullptr, *to = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &from, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &to, nullptr),
              D3D_OK);
    IDirect3DSurface9 *src = nullptr, *dst = nullptr, *back = nullptr;
    from->GetSurfaceLevel(0, &src);
    to->GetSurfaceLevel(0, &dst);
    device_->GetRenderTarget(0, &back);
    // Source: red left half, green right half; destination: blue.
    device_->SetRenderTarget(0, src);
    // Two clears build the source: all red, then x 4..7 green.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    const D3DRECT right{4, 0, 8, 8};
    device_->Clear(1, &right, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    device_->SetRenderTarget(0, dst);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    device_->SetRenderTarget(0, back);

    // Columns 2..5 of the source to columns 0..3 of the destination, rows 1..2.
    const RECT sr{2, 1, 6, 3}, same{0, 1, 4, 3};
    // A same-size copy: source columns 2,3 are red and 4,5 are green. They land in destination
    // columns 0,1 (red) and 2,3 (green) on rows 1..2.
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(dst, nullptr, &same, src, nullptr, &sr, D3DX_FILTER_NONE, 0),
        D3D_OK);
    // The same columns stretched to the whole of rows 5..6.
    const RECT wide{0, 5, 8, 7};
    // Four source columns stretch to eight, so destination column x samples source column 2 +
    // floor((x + 0.5) / 2). Columns 0..3 map to source 2..3 (red) and columns 4..7 map to source
    // 4..5 (green).
    ASSERT_EQ(device_->StretchRect(src, &sr, dst, &wide, D3DTEXF_POINT), D3D_OK);
    const auto p = ReadSurfacePixels(device_, dst);
    ASSERT_EQ(p.size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            D3DCOLOR want = 0xFF0000FFu;
            if ((y == 1 || y == 2) && x < 4) want = x < 2 ? 0xFFFF0000u : 0xFF00FF00u;
            if (y == 5 || y == 6) want = x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
            // Index y × 8 + x reads the 8 × 8 result in row-major order.
            EXPECT_EQ(p[static_cast<std::size_t>(y) * 8 + x], want) << x << "," << y;
        }
    // Every surface, both textures and the reference from GetRenderTarget are released.
    back->Release();
    src->Release();
    dst->Release();
    from->Release();
    to->Release();
}

}  // namespace vemtrax::gputest
