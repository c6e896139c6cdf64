// The draw path applies state lazily and joins consecutive small draws into one GL draw. These
// tests change state, contents and targets between draws and check the pixels, with and without
// a read-back in between (a read-back draws whatever is still collected).
#include <cstring>
#include <functional>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"
#include "tests/platform/test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

using GpuLazy = GpuFixture;

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;

// The engine's sprite strip: left-bottom, left-top, right-bottom, right-top.
void Quad(IDirect3DDevice9* device, float x, float y, float w, float h, D3DCOLOR c) {
    // The trailing pairs go from 0 to 1 across the four corners, so a bound texture covers the
    // quad once. The strip's two triangles share the left-top to right-bottom diagonal.
    const ScreenVertex v[] = {V(x, y + h, c, 0, 1), V(x, y, c, 0, 0), V(x + w, y + h, c, 1, 1),
                              V(x + w, y, c, 1, 0)};
    // ASSERT_EQ inside a void helper returns only from Quad, not from the test, so a failed draw
    // is recorded and the test carries on.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
}

// Builds a w × h single-level managed texture of one colour. It returns null only after EXPECT_EQ
// has recorded the failed creation, and the caller owns the returned reference.
IDirect3DTexture9* SolidTexture(IDirect3DDevice9* device, UINT w, UINT h, D3DCOLOR c) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    if (!tex) return nullptr;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are addressed through Pitch, which may be wider than w × 4. Each texel is four bytes of
    // A8R8G8B8, copied from c in the host's byte order.
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    return tex;
}

// Shift 0 gives blue, 8 green, 16 red and 24 alpha. For example, Channel(0xFF7F7F7F, 8) is 0x7F.
int Channel(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// Only shifts 0, 8 and 16 are compared, so alpha is ignored. Each colour channel may differ by up
// to tolerance, and a failure prints both pixels in hex.
void ExpectNear(std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance)
            << std::hex << got << " want " << want;
}

// One row of the state table. The test clears to clear, runs first, draws a quad, runs second,
// draws a second quad, runs undo, then hands the two sampled pixels to check.
struct StateCase {
    const char* name;
    std::function<void()> first;   // before the first quad
    std::function<void()> second;  // between the quads
    std::function<void()> undo;    // back to the 2D set-up
    D3DCOLOR clear;
    D3DCOLOR color;  // both quads' diffuse colour
    // Gets the pixel sampled inside the first quad and the one inside the second quad.
    std::function<void(std::uint32_t first, std::uint32_t second)> check;
};

// Every case runs twice: once with its two quads free to be joined into one draw, once with a
// read-back pushing the first quad out alone. undo must restore the 2D set-up so the next case
// starts from the same state.
TEST_F(GpuLazy, EachKindOfStateChangedBetweenTwoDrawsTakesEffectOnTheSecond) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* red = SolidTexture(device_, 4, 4, kRed);
    IDirect3DTexture9* green = SolidTexture(device_, 4, 4, kGreen);
    // Black and white texels side by side: point and linear filtering differ between them.
    IDirect3DTexture9* ramp = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ramp, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(ramp->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // With a single row, texel 1 directly follows texel 0, so the pitch does not matter here.
    static_cast<std::uint32_t*>(lr.pBits)[0] = kBlack;
    static_cast<std::uint32_t*>(lr.pBits)[1] = kWhite;
    ramp->UnlockRect(0);
    IDirect3DDevice9* d = device_;
    // rs and ts ignore the returned result, and ts always addresses stage 0.
    auto rs = [d](D3DRENDERSTATETYPE s, DWORD v) { d->SetRenderState(s, v); };
    auto ts = [d](D3DTEXTURESTAGESTATETYPE s, DWORD v) { d->SetTextureStageState(0, s, v); };
    // The operation and both arguments are set together, so a case never inherits an argument left
    // by the previous case.
    auto colorOp = [ts](DWORD op, DWORD arg1, DWORD arg2) {
        ts(D3DTSS_COLOROP, op);
        ts(D3DTSS_COLORARG1, arg1);
        ts(D3DTSS_COLORARG2, arg2);
    };
    // Each undo returns stage 0 to texture times diffuse. The 'texture to none' case expects a
    // white quad to come out white with no texture bound.
    auto modulate = [colorOp] { colorOp(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE); };
    // equal(a, b) builds a check that wants exactly a in the first quad and b in the second.
    auto equal = [](D3DCOLOR a, D3DCOLOR b) {
        return [a, b](std::uint32_t first, std::uint32_t second) {
            EXPECT_EQ(first, a);
            EXPECT_EQ(second, b);
        };
    };
    const std::vector<StateCase> cases = {
        {"texture factor (a uniform)",
         [&] {
             // SELECTARG1 of the factor ignores the blue diffuse. The second quad turns green only
             // if the changed uniform reaches the GPU before that quad is drawn.
             colorOp(D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE);
             rs(D3DRS_TEXTUREFACTOR, kRed);
         },
         [&] { rs(D3DRS_TEXTUREFACTOR, kGreen); },
         [&] {
             modulate();
             rs(D3DRS_TEXTUREFACTOR, kWhite);
         },
         kBlack, kBlue, equal(kRed, kGreen)},
        {"colour operation (the program)",
         [&] {
             // The first quad selects the blue diffuse. Changing only COLOROP to SELECTARG2
             // switches to the yellow factor, so the second quad is yellow only if the program is
             // rebuilt between the draws.
             rs(D3DRS_TEXTUREFACTOR, 0xFFFFFF00u);
             colorOp(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TFACTOR);
         },
         [&] { ts(D3DTSS_COLOROP, D3DTOP_SELECTARG2); },
         [&] {
             modulate();
             rs(D3DRS_TEXTUREFACTOR, kWhite);
         },
         kBlack, kBlue, equal(kBlue, 0xFFFFFF00u)},
        {"stage constant",
         [&] {
             colorOp(D3DTOP_SELECTARG1, D3DTA_CONSTANT, D3DTA_DIFFUSE);
             // D3DTSS_CONSTANT is a per-stage colour; like the factor case, the change from red to
             // green must land between the quads.
             ts(D3DTSS_CONSTANT, kRed);
         },
         [&] { ts(D3DTSS_CONSTANT, kGreen); },
         [&] {
             modulate();
             // Zeroing the constant as well keeps a stale stage constant from reaching any later
             // case.
             ts(D3DTSS_CONSTANT, 0);
         },
         kBlack, kBlue, equal(kRed, kGreen)},
        {"alpha blending (raster state)",
         [&] {
             // The blend factors are set while blending is still off, so the first quad (black,
             // alpha 0x80) simply overwrites the white clear. Enabling blending alone must then
             // take effect for the second quad.
             rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         },
         [&] { rs(D3DRS_ALPHABLENDENABLE, 1); }, [&] { rs(D3DRS_ALPHABLENDENABLE, 0); }, kWhite,
         0x80000000u,
         [](std::uint32_t first, std::uint32_t second) {
             EXPECT_EQ(first, kBlack);
             // For the second quad, 0 × 128/255 + 255 × 127/255 = 127 in each channel, giving
             // 0xFF7F7F7F within 1.
             ExpectNear(second, 0xFF7F7F7Fu, 1);
         }},
        {"blend function only",
         [&] {
             // With blending on throughout, ONE/ZERO writes the blue quad unchanged. ZERO/ONE then
             // keeps the white clear, so only the blend function differs between the draws.
             rs(D3DRS_ALPHABLENDENABLE, 1);
             rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
             rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
         },
         [&] {
             rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
             rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
         },
         [&] { rs(D3DRS_ALPHABLENDENABLE, 0); }, kWhite, kBlue, equal(kBlue, kWhite)},
        {"colour write mask (red only)", [] {}, [&] { rs(D3DRS_COLORWRITEENABLE, 1); },
         [&] { rs(D3DRS_COLORWRITEENABLE, 0xF); }, kBlack, kWhite, equal(kWhite, kRed)},
        {"alpha test reference",
         [&] {
             // The quad's alpha 0x80 passes GREATER than 0x40 and shows white. Against 0xC0 it
             // fails, leaving the black clear.
             rs(D3DRS_ALPHATESTENABLE, 1);
             rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             rs(D3DRS_ALPHAREF, 0x40);
         },
         [&] { rs(D3DRS_ALPHAREF, 0xC0); }, [&] { rs(D3DRS_ALPHATESTENABLE, 0); }, kBlack,
         0x80FFFFFFu, equal(kWhite, kBlack)},
        {"cull mode", [] {}, [&] { rs(D3DRS_CULLMODE, D3DCULL_CW); },
         [&] { rs(D3DRS_CULLMODE, D3DCULL_CCW); }, kBlack, kWhite, equal(kWhite, kBlack)},
        {"texture, cleared in between as the engine does", [&] { d->SetTexture(0, red); },
         [&] {
             // The slot is emptied and rebound before the second quad. The net change must still
             // be red to green, not a draw with no texture.
             d->SetTexture(0, nullptr);
             d->SetTexture(0, green);
         },
         [&] { d->SetTexture(0, nullptr); }, kBlack, kWhite, equal(kRed, kGreen)},
        {"texture to none", [&] { d->SetTexture(0, red); }, [&] { d->SetTexture(0, nullptr); },
         [] {}, kBlack, kWhite, equal(kRed, kWhite)},
        {"sampler filter",
         [&] {
             // The ramp starts with point magnification. The second quad changes only the sampler
             // filter, with the same texture bound.
             d->SetTexture(0, ramp);
             d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
         },
         [&] { d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); },
         [&] {
             d->SetTexture(0, nullptr);
             d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
         },
         kBlack, kWhite,
         [](std::uint32_t first, std::uint32_t second) {
             // Pixel 3 of 8 lies between the two texel centres.
             EXPECT_EQ(first, kBlack);
             // The ramp is stretched over 8 pixels. Pixel 3's centre is at u = 3.5/8 = 0.4375,
             // between the texel centres at 0.25 and 0.75. Point sampling picks texel 0 (black).
             // Linear sampling mixes in (0.4375 − 0.25)/0.5 = 0.375 of white, about 0x60 in green.
             EXPECT_GT(Channel(second, 8), 0x20);
             EXPECT_LT(Channel(second, 8), 0xA0);
         }},
    };  // namespace vemtrax::gputest
    for (const bool readBetween : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (readBetween ? ", read between" : ""));
            ClearTo(c.clear);
            c.first();
            Quad(device_, 0, 0, 8, 8, c.color);
            // This read-back sends the first quad out alone before second runs. Without it, both
            // quads may be collected, and the state change itself must split them.
            if (readBetween) Pixels();
            c.second();
            Quad(device_, 16, 0, 8, 8, c.color);
            // undo runs before the read-back that draws the collected second quad. That quad must
            // keep the state it was issued with, not the state undo restores.
            c.undo();
            const auto p = Pixels();
            // (3,4) lies inside the first quad's columns 0..7, and (19,4) inside the second's
            // columns 16..23.
            c.check(At(p, 3, 4), At(p, 19, 4));
        }
    }
    ramp->Release();
    green->Release();
    red->Release();
}

TEST_F(GpuLazy, ViewportAndTransformChangedBetweenDraws) {
    CreateDevice();
    Setup2D();
    ClearTo(kBlack);
    Quad(device_, 0, 0, 8, 8, kWhite);
    // Under this 4 × 4 viewport at x 16, the 8 × 8 quad at (16,0) is cut to columns 16..19 and
    // rows 0..3, as want expects. The first quad, drawn under the whole viewport, keeps all 8 × 8
    // pixels.
    const D3DVIEWPORT9 small{16, 0, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&small), D3D_OK);
    Quad(device_, 16, 0, 8, 8, kWhite);
    const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    // The whole viewport is restored before the read-back, so a collected second quad must already
    // carry the small viewport.
    ASSERT_EQ(device_->SetViewport(&whole), D3D_OK);
    auto lit = Lit(Pixels(), kBlack);
    std::set<std::pair<int, int>> want;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) want.insert({x, y});
    for (int y = 0; y < 4; ++y)
        for (int x = 16; x < 20; ++x) want.insert({x, y});
    EXPECT_EQ(lit, want);

    // Transformed vertices: the world matrix moves between two draws of the same triangles.
    struct XyzVertex {
        float x, y, z;
        D3DCOLOR c;
    };
    // Switching to XYZ | DIFFUSE sends vertices through the transforms. Culling is off so the
    // square's winding cannot hide it.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Identity view and projection: x and y are clip space, y up; a 0.25 × 0.25 square is 8 × 6.
    const XyzVertex square[] = {{0, 0, 0.5f, kGreen},
                                {0, 0.25f, 0.5f, kGreen},
                                {0.25f, 0, 0.5f, kGreen},
                                {0.25f, 0.25f, 0.5f, kGreen}};
    ClearTo(kBlack);
    // The square spans 0..0.25 in x and y. Adding (-1, 0.75) gives x -1..-0.75 and y 0.75..1, the
    // top-left 8 × 6 pixels. Adding (0.75, -1) gives x 0.75..1 and y -1..-0.75, columns 56..63 and
    // rows 42..47.
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, -1.0f, 0.75f, 0.0f);  // to the top-left corner
    device_->SetTransform(D3DTS_WORLD, &world);
    // Both draws use the same vertex array. If they were joined under one world matrix, both
    // squares would land in one place and a corner would stay black.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(XyzVertex));
    D3DXMatrixTranslation(&world, 0.75f, -1.0f, 0.0f);  // to the bottom-right corner
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(XyzVertex));
    lit = Lit(Pixels(), kBlack);
    want.clear();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            want.insert({x, y});
            want.insert({56 + x, 42 + y});
        }
    EXPECT_EQ(lit, want);
}

TEST_F(GpuLazy, TextureDrawnAgainAfterItsContentsChangedShowsTheNewContents) {
    CreateDevice();
    Setup2D();
    IDirect3DTexture9* tex = SolidTexture(device_, 4, 4, kRed);
    ASSERT_NE(tex, nullptr);
    auto fill = [&](const RECT* rect, D3DCOLOR c) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, rect, 0), D3D_OK);
        // A null rect means the whole 4 × 4 level; otherwise the loop covers the rect's width and
        // height, with pBits pointing at its top-left texel.
        const int w = rect ? rect->right - rect->left : 4, h = rect ? rect->bottom - rect->top : 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    };
    for (const bool rebind : {false, true}) {
        SCOPED_TRACE(rebind ? "texture set again" : "texture left bound");
        // The texture is refilled with red because the previous pass ended with it white.
        fill(nullptr, kRed);
        ClearTo(kBlack);
        device_->SetTexture(0, tex);
        Quad(device_, 0, 0, 8, 8, kWhite);
        // The quad at x 0 was issued while the texture was red, so it must reach the screen before
        // these green texels replace the red.
        fill(nullptr, kGreen);
        if (rebind) {
            device_->SetTexture(0, nullptr);
            device_->SetTexture(0, tex);
        }
        Quad(device_, 16, 0, 8, 8, kWhite);
        // Only the right half of the texture changes this time.
        const RECT right{2, 0, 4, 4};
        // The rect covers columns 2..3 of every row. The quad at x 32 therefore shows the green
        // left half at pixel 33 and the blue right half at pixel 38.
        fill(&right, kBlue);
        Quad(device_, 32, 0, 8, 8, kWhite);
        // And through a surface operation rather than a lock.
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
        // ColorFill changes the texels without a lock. The quad at x 48 must see white while the
        // quad at x 32 keeps green and blue.
        ASSERT_EQ(device_->ColorFill(level, nullptr, kWhite), D3D_OK);
        level->Release();
        Quad(device_, 48, 0, 8, 8, kWhite);
        device_->SetTexture(0, nullptr);
        const auto p = Pixels();
        EXPECT_EQ(At(p, 4, 4), kRed);
        EXPECT_EQ(At(p, 20, 4), kGreen);
        EXPECT_EQ(At(p, 33, 4), kGreen);
        EXPECT_EQ(At(p, 38, 4), kBlue);
        EXPECT_EQ(At(p, 52, 4), kWhite);
    }
    // A texture released while its draw may still be collected is drawn before it goes.
    ClearTo(kBlack);
    // The texture is bound before it is filled green, so the draw must use the contents current at
    // the draw, not at the bind.
    device_->SetTexture(0, tex);
    fill(nullptr, kGreen);
    Quad(device_, 0, 0, 8, 8, kWhite);
    device_->SetTexture(0, nullptr);
    // The quad at x 0 must still read green after this release, even once another texture is
    // created and bound.
    tex->Release();
    IDirect3DTexture9* other = SolidTexture(device_, 4, 4, kBlue);
    device_->SetTexture(0, other);
    Quad(device_, 16, 0, 8, 8, kWhite);
    device_->SetTexture(0, nullptr);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 4, 4), kGreen);
    EXPECT_EQ(At(p, 20, 4), kBlue);
    other->Release();
}

TEST_F(GpuLazy, ResetBringsDefaultsBackAndTheNextDrawUsesThem) {
    CreateDevice();
    // No Setup2D here: only the vertex format and depth state are set by hand before the invisible
    // draws.
    device_->SetFVF(kScreenFvf);
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    // Invisible quads: blended with zero source, and coloured by the texture factor.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
    // This 8 × 8 viewport would clip the 16 × 16 quads. After the reset, blue at (12,12) appears
    // only if the viewport has gone back to the whole buffer.
    const D3DVIEWPORT9 corner{0, 0, 8, 8, 0.0f, 1.0f};
    device_->SetViewport(&corner);
    ClearTo(kBlack);
    Quad(device_, 0, 0, 16, 16, kBlue);
    // ZERO/ONE blending keeps the destination, so nothing but the black clear may show.
    EXPECT_TRUE(Lit(Pixels(), kBlack).empty());
    Quad(device_, 0, 0, 16, 16, kBlue);  // left collected when the reset comes

    D3DPRESENT_PARAMETERS p = Params(true);
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    // The vertex format is set again after Reset, so the draws below do not depend on whether
    // Reset keeps it.
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0),
              D3D_OK);
    // Default stage 0 with no texture: the diffuse colour, unblended, over the whole viewport.
    Quad(device_, 0, 0, 16, 16, kBlue);
    // The program from before the reset again: it must read the default factor, white.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // This quad selects the texture factor. (36,4) must be the default white, not the green set
    // before the reset.
    Quad(device_, 32, 0, 8, 8, kBlue);
    const auto px = Pixels();
    EXPECT_EQ(At(px, 12, 12), kBlue);
    EXPECT_EQ(At(px, 36, 4), kWhite);
    // (20,20) lies outside the 16 × 16 quad, so it keeps the black clear.
    EXPECT_EQ(At(px, 20, 20), kBlack);
}

TEST_F(GpuLazy, SwitchingBetweenScreenAndTransformedVertices) {
    CreateDevice();
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct XyzVertex {
        float x, y, z;
        D3DCOLOR c;
    };
    // Clip-space x 0..0.5, y 0..-0.5 (y up): screen x 32..47, y 24..35.
    const XyzVertex square[] = {{0, -0.5f, 0.5f, kGreen},
                                {0, 0, 0.5f, kGreen},
                                {0.5f, -0.5f, 0.5f, kGreen},
                                {0.5f, 0, 0.5f, kGreen}};
    // A gray clear tells lit-black pixels apart from untouched ones.
    const D3DCOLOR gray = 0xFF808080u;
    for (const bool lighting : {true, false}) {
        for (const bool readBetween : {false, true}) {
            SCOPED_TRACE(std::string(lighting ? "lit" : "unlit") +
                         (readBetween ? ", read between" : ""));
            // Lighting applies to transformed vertices only: with no lights they come out black.
            device_->SetRenderState(D3DRS_LIGHTING, lighting ? 1 : 0);
            // The clear comes after the lighting change and before any draw in each pass, so every
            // pass starts from the same picture.
            ClearTo(gray);
            device_->SetFVF(kScreenFvf);
            Quad(device_, 0, 0, 8, 8, kRed);
            // This read-back sends the screen-vertex quad out before the format switch; without it
            // the switch alone must split the draws.
            if (readBetween) Pixels();
            device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(XyzVertex)),
                      D3D_OK);
            if (readBetween) Pixels();
            device_->SetFVF(kScreenFvf);
            // The blue quad after switching back must be neither lit nor transformed. Red and blue
            // are expected whether lighting is on or off.
            Quad(device_, 8, 40, 8, 8, kBlue);
            const auto p = Pixels();
            EXPECT_EQ(At(p, 4, 4), kRed);
            EXPECT_EQ(At(p, 12, 44), kBlue);
            EXPECT_EQ(At(p, 40, 30), lighting ? kBlack : kGreen);
            // These four pixels sit just outside each edge of the square (columns 32..47, rows
            // 24..35): columns 31 and 48, rows 23 and 36.
            EXPECT_EQ(At(p, 31, 30), gray);
            EXPECT_EQ(At(p, 48, 30), gray);
            EXPECT_EQ(At(p, 40, 23), gray);
            EXPECT_EQ(At(p, 40, 36), gray);
        }
    }
}

// One draw call of screen vertices: either the call the 2D layer makes, which may be collected
// with others, or the indexed form, which is always drawn on its own as GL's own primitive.
using DrawFn = std::function<void(D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* v)>;

// Makes the call the 2D layer makes, passing the caller's vertices and primitive count unchanged.
DrawFn Collected(IDirect3DDevice9* device) {
    return [device](D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* v) {
        ASSERT_EQ(device->DrawPrimitiveUP(type, primitives, v, sizeof(ScreenVertex)), D3D_OK);
    };
}

DrawFn Single(IDirect3DDevice9* device) {
    return [device](D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* v) {
        // A list takes three indices per triangle; a strip takes primitives + 2. A strip of 4
        // triangles needs 6 indices, and so does a list of 2.
        const UINT n = type == D3DPT_TRIANGLELIST ? primitives * 3 : primitives + 2;
        std::vector<std::uint16_t> indices(n);
        // The indices are 0..n-1, so the same vertices are drawn in the same order and only the
        // kind of call differs.
        for (UINT i = 0; i < n; ++i) indices[i] = static_cast<std::uint16_t>(i);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(type, 0, n, primitives, indices.data(),
                                                 D3DFMT_INDEX16, v, sizeof(ScreenVertex)),
                  D3D_OK);
    };
}

// Builds the same strip as Quad, but through whichever DrawFn is given.
void QuadWith(const DrawFn& draw, float x, float y, float w, float h, D3DCOLOR c) {
    const ScreenVertex v[] = {V(x, y + h, c, 0, 1), V(x, y, c, 0, 0), V(x + w, y + h, c, 1, 1),
                              V(x + w, y, c, 1, 0)};
    draw(D3DPT_TRIANGLESTRIP, 2, v);
}

// The picture of a sequence drawn with collectable calls, and the same drawn call by call.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> Both(
    IDirect3DDevice9* device, D3DCOLOR clear, const std::function<void(const DrawFn&)>& scene) {
    // scene runs twice on one device, so any state it changes carries into the second run. The two
    // pictures are comparable only if scene leaves state as it found it. Only the target is
    // cleared, not depth.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    scene(Collected(device));
    auto collected = ReadBackBufferPixels(device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    scene(Single(device));
    auto single = ReadBackBufferPixels(device);
    return {collected, single};
}

TEST_F(GpuLazy, CollectedQuadsBlendInDrawOrder) {
    CreateDevice();
    Setup2D();
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Three half-transparent quads over one another: the result depends on their order.
    const auto [three, threeSingly] = Both(device_, kWhite, [](const DrawFn& draw) {
        // All three quads cover (10,10): their spans are 0..15, 4..19 and 8..23.
        QuadWith(draw, 0, 0, 16, 16, 0x80FF0000u);
        QuadWith(draw, 4, 4, 16, 16, 0x8000FF00u);
        QuadWith(draw, 8, 8, 16, 16, 0x800000FFu);
    });
    EXPECT_EQ(three, threeSingly);
    // The expected result is computed in floating point: start from white and lay each quad over
    // it with a = 128/255 ≈ 0.502.
    double r = 1, g = 1, b = 1;
    const double a = 128.0 / 255.0;
    auto over = [&](double sr, double sg, double sb) {
        r = sr * a + r * (1 - a);
        g = sg * a + g * (1 - a);
        b = sb * a + b * (1 - a);
    };
    // After red the colour is (1, 0.498, 0.498); after green (0.498, 0.750, 0.248); after blue
    // (0.248, 0.374, 0.626). Times 255, that is about 0x3F, 0x5F, 0xA0.
    over(1, 0, 0);
    over(0, 1, 0);
    over(0, 0, 1);
    const auto want = 0xFF000000u | static_cast<std::uint32_t>(r * 255 + 0.5) << 16 |
                      static_cast<std::uint32_t>(g * 255 + 0.5) << 8 |
                      static_cast<std::uint32_t>(b * 255 + 0.5);
    // A tolerance of 3 covers the GPU's 8-bit blending against the double-precision result.
    ExpectNear(At(three, 10, 10), want, 3);

    // Many quads of many colours, switching texture now and then, as a board is drawn.
    IDirect3DTexture9* white = SolidTexture(device_, 4, 4, kWhite);
    IDirect3DTexture9* half = SolidTexture(device_, 4, 4, 0x80FFFFFFu);
    const auto [many, manySingly] = Both(device_, kBlack, [&](const DrawFn& draw) {
        // The seed is reset inside scene, so the collected pass and the single pass draw the same
        // 300 quads.
        std::uint32_t seed = 7;
        for (int i = 0; i < 300; ++i) {
            // x is 0..55 and y is 0..39. Each colour takes its alpha from the seed's top byte and
            // its RGB from a multiplied copy of the seed. Blending is still on from above.
            seed = seed * 1103515245u + 12345u;
            const auto x = static_cast<float>((seed >> 8) % 56);
            const auto y = static_cast<float>((seed >> 16) % 40);
            const D3DCOLOR c = (seed & 0xFF000000u) | ((seed * 2654435761u) & 0x00FFFFFFu);
            // Quads 0–9, 30–39 and so on use the half-alpha texture; the rest use white. The bound
            // texture changes around every quad, but its contents change only every ten quads.
            device_->SetTexture(0, (i / 10) % 3 == 0 ? half : white);
            QuadWith(draw, x, y, 8, 8, c);
            // Unbinding after each quad also leaves no texture bound for the second run of scene.
            device_->SetTexture(0, nullptr);
        }
    });
    EXPECT_EQ(many, manySingly);
    // More than 1000 lit pixels shows that the scene actually drew, so the equality above is not
    // between two blank pictures.
    EXPECT_GT(Lit(many, kBlack).size(), 1000u);
    half->Release();
    white->Release();
}

TEST_F(GpuLazy, CollectedStripsKeepWindingAndFlatShading) {
    CreateDevice();
    Setup2D();
    // With flat shading, the checks below expect each triangle in the strip to take its first
    // vertex's colour.
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // A strip of four triangles with a different colour at every vertex, and a triangle list.
    const ScreenVertex strip[] = {V(0, 16, kRed),   V(0, 0, kGreen),        V(16, 16, kBlue),
                                  V(16, 0, kWhite), V(32, 16, 0xFFFFFF00u), V(32, 0, 0xFF00FFFFu)};
    // The list holds two triangles: (40,0), (56,0), (40,16) and (56,0), (56,16), (40,16).
    const ScreenVertex list[] = {V(40, 0, kRed),   V(56, 0, kGreen), V(40, 16, kBlue),
                                 V(56, 0, kWhite), V(56, 16, kRed),  V(40, 16, kGreen)};
    const ScreenVertex quad[] = {V(0, 40, kRed), V(0, 24, kGreen), V(16, 40, kBlue),
                                 V(16, 24, kWhite)};
    for (const DWORD cull : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}) {
        SCOPED_TRACE(cull);
        device_->SetRenderState(D3DRS_CULLMODE, cull);
        // The collected path must keep each triangle's vertex order when it joins these three
        // calls. Otherwise winding and the flat colour would differ from the single calls.
        const auto [collected, single] = Both(device_, kBlack, [&](const DrawFn& draw) {
            draw(D3DPT_TRIANGLESTRIP, 4, strip);
            draw(D3DPT_TRIANGLELIST, 2, list);
            draw(D3DPT_TRIANGLESTRIP, 2, quad);
        });
        EXPECT_EQ(collected, single);
        // The engine's strips are clockwise on the screen.
        if (cull == D3DCULL_CW) {
            // Clockwise culling removes every triangle of all three draws, the list included.
            EXPECT_TRUE(Lit(collected, kBlack).empty());
        } else {
            // Each triangle takes its first vertex's colour, the second one of a pair included.
            EXPECT_EQ(At(collected, 2, 13), kRed);     // first triangle: left-bottom
            EXPECT_EQ(At(collected, 13, 2), kGreen);   // second: left-top
            EXPECT_EQ(At(collected, 18, 13), kBlue);   // third
            EXPECT_EQ(At(collected, 29, 2), kWhite);   // fourth
            EXPECT_EQ(At(collected, 13, 26), kGreen);  // the separate quad's second triangle
        }
    }
}

TEST_F(GpuLazy, ClearTargetChangeAndPresentComeBetweenCollectedDraws) {
    CreateDevice();
    Setup2D();
    ClearTo(kBlack);
    // The red quad may still be collected when the rect clear arrives, so it must be drawn before
    // the clear covers it.
    Quad(device_, 0, 0, 8, 8, kRed);
    const D3DRECT corner{0, 0, 8, 8};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    Quad(device_, 4, 4, 8, 8, kGreen);
    auto p = Pixels();
    EXPECT_EQ(At(p, 1, 1), kBlue);
    // (2,6) is inside the cleared rect but outside the green quad's columns 4..11.
    EXPECT_EQ(At(p, 2, 6), kBlue);
    EXPECT_EQ(At(p, 6, 6), kGreen);
    EXPECT_EQ(At(p, 10, 10), kGreen);

    IDirect3DTexture9* rt = nullptr;
    // A 16 × 16 render target, used first as a target and then as a texture.
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(device_->GetRenderTarget(0, &back), D3D_OK);
    ClearTo(kBlack);
    Quad(device_, 0, 0, 8, 8, kRed);
    // The red quad goes to the back buffer, the green quad (0..3) to the texture, and the blue
    // quad back at columns 8..15. Each must reach the target bound when it was issued.
    ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
    Quad(device_, 0, 0, 4, 4, kGreen);
    ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
    Quad(device_, 8, 0, 8, 8, kBlue);
    // The target's picture, drawn as a texture onto the back buffer.
    device_->SetTexture(0, rt);
    // Drawn 16 × 16 at x 32, texel (i, j) lands at (32 + i, j). So (33,1) is texel (1,1), green,
    // and (38,6) is texel (6,6), outside the green.
    Quad(device_, 32, 0, 16, 16, kWhite);
    device_->SetTexture(0, nullptr);
    p = Pixels();
    EXPECT_EQ(At(p, 2, 2), kRed);
    EXPECT_EQ(At(p, 10, 2), kBlue);
    EXPECT_EQ(At(p, 33, 1), kGreen);
    // Only the colour bits are compared here; alpha is masked off.
    EXPECT_EQ(At(p, 38, 6) & 0x00FFFFFFu, 0u);
    const auto target = ReadSurfacePixels(device_, surface);
    // 256 = 16 × 16 pixels, read from the target itself.
    ASSERT_EQ(target.size(), 256u);
    EXPECT_EQ(target[1 * 16 + 1], kGreen);
    EXPECT_EQ(target[6 * 16 + 6], 0u);
    surface->Release();
    back->Release();
    rt->Release();

    // What Present shows includes the draws just before it.
    ClearTo(kBlack);
    Quad(device_, 0, 0, 8, 8, kGreen);
    // The green quad may still be collected when Present is called.
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Clearing after Present leaves green only in what Present showed.
    ClearTo(kBlack);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    // GetFrontBufferData copies what is on screen, so the comparison is made only when the window
    // sits at the screen origin.
    if (wx == 0 && wy == 0) {
        IDirect3DSurface9* front = nullptr;
        ASSERT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM, &front, nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->GetFrontBufferData(0, front), D3D_OK);
        const auto shown = ReadSurfacePixels(device_, front);
        // (4,4) is inside the green quad and (12,4) is outside it.
        EXPECT_EQ(shown[4 * kWidth + 4], kGreen);
        EXPECT_EQ(shown[4 * kWidth + 12], kBlack);
        front->Release();
    }
}

// A target's depth buffer is attached only while drawing tests depth: a depth clear made while
// testing is off must still be what a later tested draw compares with, and an untested draw
// leaves depth alone. Run in the back buffer's texture and in a render-target texture.
TEST_F(GpuLazy, DepthClearedWhileUntestedIsWhatALaterTestedDrawSees) {
    for (const bool renderTarget : {false, true}) {
        SCOPED_TRACE(renderTarget ? "render target" : "back buffer texture");
        SetWindowDrawing(false);
        // A fresh device is created for each pass and released at the end of it.
        CreateDevice();
        Setup2D();
        IDirect3DTexture9* rt = nullptr;
        IDirect3DSurface9* surface = nullptr;
        if (renderTarget) {
            ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET,
                                             D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
                      D3D_OK);
            rt->GetSurfaceLevel(0, &surface);
            device_->SetRenderTarget(0, surface);
        }
        // V gives no depth, so z is set on every vertex afterwards. Each quad covers 8 columns
        // from x and rows 8..15.
        auto quad = [&](float x, float z, D3DCOLOR c) {
            ScreenVertex q[4] = {V(x, 8, c), V(x + 8, 8, c), V(x, 16, c), V(x + 8, 16, c)};
            for (auto& v : q) v.z = z;
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
        };
        // Depth starts at 1.0 together with the black target.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0),
                  D3D_OK);
        quad(0, 0.9f, kRed);  // drawn without a test; must not write depth
        // This depth clear happens while testing is off and must still reach the target's depth
        // buffer.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
        // If this untested red quad wrote its 0.2, the blue quad at 0.4 would fail the test and
        // red would remain.
        quad(8, 0.2f, kRed);
        // Green at 0.6 must fail against the cleared 0.5 and blue at 0.4 must pass. With no ZFUNC
        // set, the test uses the default comparison.
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        quad(0, 0.6f, kGreen);  // behind the cleared 0.5: hidden
        quad(8, 0.4f, kBlue);   // in front of it, though behind the untested red
        // Green at 0.7 is hidden as well, so columns 16..23 stay empty until the untested blue
        // quad.
        quad(16, 0.7f, kGreen);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        quad(16, 0.9f, kBlue);  // untested again: drawn over
        const auto p = renderTarget ? ReadSurfacePixels(device_, surface) : Pixels();
        ASSERT_EQ(p.size(), static_cast<std::size_t>(kWidth) * kHeight);
        EXPECT_EQ(At(p, 4, 12), kRed);
        EXPECT_EQ(At(p, 12, 12), kBlue);
        EXPECT_EQ(At(p, 20, 12), kBlue);
        // Column 30 is never drawn, so it keeps the black clear.
        EXPECT_EQ(At(p, 30, 12), kBlack);
        if (surface) surface->Release();
        if (rt) rt->Release();
        // device_ is released and set to null before the next pass creates another device.
        device_->Release();
        device_ = nullptr;
        SetWindowDrawing(true);
    }
}

}  // namespace
}  // namespace vemtrax::gputest
