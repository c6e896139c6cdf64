// The GPU module on an OpenGL ES 3.0 context, the browser's paths run natively: each scene is
// drawn on a core context and on an ES context (VEMTRAX_GL_ES=1), and the pixels read back must
// match each other and what the scene should show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/font/d3dx_font.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gl_api.h"
#include "platform/gpu/gpu_log.h"
#include "test_gpu_support.h"

namespace vemtrax {
namespace {

using gputest::kScreenFvf;
using gputest::ScreenVertex;
using gputest::V;

constexpr int kW = 64, kH = 48;
constexpr D3DCOLOR kBlack = 0xFF000000u;

using Image = std::vector<std::uint32_t>;

std::uint32_t At(const Image& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)];
}

int Channel(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// Each colour channel within `tolerance` of the expected one (alpha is the window's, opaque).
::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "got 0x" << got << ", want 0x" << want;
    return ::testing::AssertionSuccess();
}

int LitCount(const Image& p) {
    int n = 0;
    for (std::uint32_t c : p) n += (c & 0xFFFFFF) != 0;
    return n;
}

void Setup2D(IDirect3DDevice9* d) {
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_ZENABLE, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetFVF(kScreenFvf);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
}

void Quad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, D3DCOLOR c) {
    const ScreenVertex v[] = {V(x0, y0, c, 0, 0), V(x1, y0, c, 1, 0), V(x0, y1, c, 0, 1),
                              V(x1, y1, c, 1, 1)};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

// A texture of this format filled from ARGB pixels through a lock.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* d, UINT w, UINT h, D3DFORMAT format,
                               const std::function<std::uint32_t(UINT, UINT)>& argb) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(d->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const UINT bpp = FormatBytesPerPixel(format);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            FormatArgbToPixel(
                format, argb(x, y),
                static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * bpp);
    t->UnlockRect(0);
    return t;
}

void DrawTextured(IDirect3DDevice9* d, IDirect3DTexture9* t, float x0, float y0, float x1, float y1,
                  D3DCOLOR tint = 0xFFFFFFFFu) {
    d->SetTexture(0, t);
    Quad(d, x0, y0, x1, y1, tint);
    d->SetTexture(0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The scenes

void BgraTexture(IDirect3DDevice9* d) {
    Setup2D(d);
    // Four texels, one per quadrant: red, green, blue and yellow, tinted by a yellow vertex
    // colour (a texel with red and blue swapped would come out another colour).
    const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    IDirect3DTexture9* t =
        MakeTexture(d, 2, 2, D3DFMT_A8R8G8B8, [&](UINT x, UINT y) { return texels[y * 2 + x]; });
    DrawTextured(d, t, 0, 0, 32, 32, 0xFFFFFF00u);
    t->Release();
}

void CheckBgraTexture(const Image& p) {
    EXPECT_TRUE(Near(At(p, 8, 8), 0xFF0000u));
    EXPECT_TRUE(Near(At(p, 24, 8), 0x00FF00u));
    EXPECT_TRUE(Near(At(p, 8, 24), 0x000000u));
    EXPECT_TRUE(Near(At(p, 24, 24), 0xFFFF00u));
    EXPECT_TRUE(Near(At(p, 40, 40), 0));
}

// X8R8G8B8's fourth byte means nothing: a texel whose byte is 0 still blends as opaque.
void OpaqueWithoutAlpha(IDirect3DDevice9* d) {
    Setup2D(d);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t raw = 0x00FF8000u;  // orange, "alpha" byte 0
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &raw,
                        4);
        }
    t->UnlockRect(0);
    Quad(d, 0, 0, 64, 48, 0xFF0000FFu);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawTextured(d, t, 0, 0, 32, 32);
    t->Release();
}

void CheckOpaqueWithoutAlpha(const Image& p) {
    EXPECT_TRUE(Near(At(p, 10, 10), 0xFF8000u));
    EXPECT_TRUE(Near(At(p, 50, 40), 0x0000FFu));
}

// 16-bit texels, in a texture big enough to be a GL texture of its own (small ones share arrays).
void SixteenBit(IDirect3DDevice9* d) {
    Setup2D(d);
    IDirect3DTexture9* big = MakeTexture(d, 256, 256, D3DFMT_R5G6B5, [](UINT x, UINT) {
        return x < 128 ? 0xFFFF0000u : 0xFF0000FFu;
    });
    IDirect3DTexture9* small = MakeTexture(
        d, 2, 2, D3DFMT_A4R4G4B4, [](UINT, UINT y) { return y == 0 ? 0xFF00FF00u : 0xFFFFFFFFu; });
    DrawTextured(d, big, 0, 0, 32, 16);
    DrawTextured(d, small, 32, 0, 48, 32);
    big->Release();
    small->Release();
}

void CheckSixteenBit(const Image& p) {
    EXPECT_TRUE(Near(At(p, 4, 8), 0xFF0000u));
    EXPECT_TRUE(Near(At(p, 28, 8), 0x0000FFu));
    EXPECT_TRUE(Near(At(p, 40, 4), 0x00FF00u));
    EXPECT_TRUE(Near(At(p, 40, 28), 0xFFFFFFu));
}

// A lit triangle in perspective with depth, drawn twice from a vertex and an index buffer: once
// at a base vertex past the buffer's start, once at a negative one.
void LitTriangle(IDirect3DDevice9* d) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DXMATRIX world, view, proj;
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.8f, static_cast<float>(kW) / kH, 1.0f, 100.0f);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL9 mat{};
    mat.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    mat.Ambient = {0.0f, 0.0f, 1.0f, 1.0f};
    d->SetMaterial(&mat);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.3f, 1.0f};
    d->SetLight(0, &light);
    d->LightEnable(0, 1);
    d->SetRenderState(D3DRS_LIGHTING, 1);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    // Filler, the left triangle (vertices 4 to 6), the right one (7 to 9).
    const LitVertex v[10] = {{9, 9, 9, 0, 0, -1},          {9, 9, 9, 0, 0, -1},
                             {9, 9, 9, 0, 0, -1},          {9, 9, 9, 0, 0, -1},
                             {-2.0f, -1, 0, 0, 0, -1},     {-1.0f, 1.2f, 0, 0, 0, -1},
                             {-0.2f, -1, 0, 0, 0, -1},     {0.2f, -1, 1, 0.3f, 0, -1},
                             {1.0f, 1.2f, 1, 0.3f, 0, -1}, {2.0f, -1, 1, 0.3f, 0, -1}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, D3DFVF_XYZ | D3DFVF_NORMAL, D3DPOOL_MANAGED, &vb,
                                    nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    const std::uint16_t indices[6] = {0, 1, 2, 10, 11, 12};
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(
        d->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
        D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    d->SetStreamSource(0, vb, 0, sizeof(LitVertex));
    d->SetIndices(ib);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 0, 1), D3D_OK);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -3, 7, 3, 3, 1), D3D_OK);
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

void CheckLitTriangle(const Image& p) {
    // Facing the light: diffuse (1, 0.5, 0.25) × cos + ambient 0x40 × (0, 0, 1).
    const std::uint32_t left = At(p, 16, 26), right = At(p, 46, 26);
    EXPECT_GT(Channel(left, 16), 200) << std::hex << left;
    EXPECT_GT(Channel(left, 0), Channel(left, 8) / 2) << std::hex << left;
    EXPECT_GT(Channel(right, 16), 150) << std::hex << right;
    EXPECT_TRUE(Near(At(p, 32, 4), 0));
    EXPECT_TRUE(Near(At(p, 2, 46), 0));
}

// Vertex colours and blending: half-transparent red over blue.
void AlphaBlend(IDirect3DDevice9* d) {
    Setup2D(d);
    Quad(d, 0, 0, 64, 48, 0xFF0000FFu);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(d, 16, 8, 48, 40, 0x80FF0000u);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Quad(d, 0, 40, 8, 48, 0xFF00FF00u);
}

void CheckAlphaBlend(const Image& p) {
    EXPECT_TRUE(Near(At(p, 32, 24), 0x80007Fu));
    EXPECT_TRUE(Near(At(p, 4, 4), 0x0000FFu));
    EXPECT_TRUE(Near(At(p, 4, 44), 0x00FFFFu));
}

// Drawing into a render-target texture, reading it back, and drawing it onto the back buffer.
void RenderTarget(IDirect3DDevice9* d) {
    Setup2D(d);
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                               &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9 *back = nullptr, *level = nullptr, *copy = nullptr;
    d->GetRenderTarget(0, &back);
    rt->GetSurfaceLevel(0, &level);
    d->SetRenderTarget(0, level);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    Quad(d, 0, 0, 16, 8, 0xFFFF0000u);
    ASSERT_EQ(
        d->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    ASSERT_EQ(d->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4,
                    4);
        return v;
    };
    EXPECT_EQ(texel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(texel(20, 20), 0xFF00FF00u);
    copy->UnlockRect();
    d->SetRenderTarget(0, back);
    DrawTextured(d, rt, 0, 0, 32, 32);
    copy->Release();
    level->Release();
    back->Release();
    rt->Release();
}

void CheckRenderTarget(const Image& p) {
    EXPECT_TRUE(Near(At(p, 4, 4), 0xFF0000u));
    EXPECT_TRUE(Near(At(p, 20, 20), 0x00FF00u));
    EXPECT_TRUE(Near(At(p, 40, 20), 0));
}

// Pixels written into the back buffer through a lock, next to drawn ones.
void LockedWrite(IDirect3DDevice9* d) {
    Setup2D(d);
    Quad(d, 0, 0, 8, 8, 0xFF336699u);
    IDirect3DSurface9* back = nullptr;
    d->GetRenderTarget(0, &back);
    D3DLOCKED_RECT locked;
    const RECT r{10, 10, 14, 12};
    ASSERT_EQ(back->LockRect(&locked, &r, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t v = 0xFF123456u;
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &v, 4);
        }
    back->UnlockRect();
    back->Release();
}

void CheckLockedWrite(const Image& p) {
    EXPECT_EQ(At(p, 4, 4), 0xFF336699u);
    EXPECT_EQ(At(p, 11, 11), 0xFF123456u);
    EXPECT_EQ(At(p, 14, 11), kBlack);
}

// What was presented, read back from the front buffer's copy and put into the back buffer.
void FrontBuffer(IDirect3DDevice9* d) {
    Setup2D(d);
    Quad(d, 0, 0, 64, 48, 0xFF2040C0u);
    Quad(d, 8, 8, 24, 24, 0xFFE0A010u);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    IDirect3DSurface9 *front = nullptr, *back = nullptr;
    ASSERT_EQ(
        d->CreateOffscreenPlainSurface(kW, kH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
        D3D_OK);
    EXPECT_EQ(d->GetFrontBufferData(0, front), D3D_OK);
    d->GetRenderTarget(0, &back);
    EXPECT_EQ(d->UpdateSurface(front, nullptr, back, nullptr), D3D_OK);
    back->Release();
    front->Release();
}

void CheckFrontBuffer(const Image& p) {
    // The window sits at the desktop's corner; allow for a frame moving it a little.
    int orange = 0, blue = 0;
    for (std::uint32_t c : p) {
        orange += Near(c, 0xE0A010u) ? 1 : 0;
        blue += Near(c, 0x2040C0u) ? 1 : 0;
    }
    EXPECT_GE(orange, 200);
    EXPECT_GE(blue, 1500);
}

const ScreenVertex kTriangle[] = {V(10, 10, 0xFFFFFFFFu), V(30, 10, 0xFFFFFFFFu),
                                  V(10, 30, 0xFFFFFFFFu)};

void Wireframe(IDirect3DDevice9* d) {
    Setup2D(d);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex));
}

void CheckWireframe(const Image& p) {
    EXPECT_NE(At(p, 20, 10), kBlack);  // top edge
    EXPECT_NE(At(p, 10, 20), kBlack);  // left edge
    EXPECT_NE(At(p, 20, 20), kBlack);  // the long edge
    EXPECT_EQ(At(p, 15, 15), kBlack);  // inside stays empty
    EXPECT_LT(LitCount(p), 80);
}

void PointFill(IDirect3DDevice9* d) {
    Setup2D(d);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex));
}

void CheckPointFill(const Image& p) {
    EXPECT_EQ(LitCount(p), 3);
    EXPECT_NE(At(p, 10, 10), kBlack);
    EXPECT_NE(At(p, 30, 10), kBlack);
    EXPECT_NE(At(p, 10, 30), kBlack);
}

// Flat shading: each triangle takes its first vertex's colour (a fan's second), from a list, a
// strip and a fan.
void FlatShading(IDirect3DDevice9* d) {
    Setup2D(d);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const D3DCOLOR r = 0xFFFF0000u, g = 0xFF00FF00u, b = 0xFF0000FFu;
    const ScreenVertex list[] = {V(2, 2, r), V(20, 2, g), V(2, 14, b)};
    const ScreenVertex strip[] = {V(24, 2, g), V(44, 2, b), V(24, 14, r), V(44, 14, g)};
    const ScreenVertex fan[] = {V(2, 20, r), V(2, 44, g), V(30, 44, b), V(30, 20, r)};
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, list, sizeof(ScreenVertex));
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex));
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(ScreenVertex));
}

void CheckFlatShading(const Image& p) {
    EXPECT_TRUE(Near(At(p, 6, 5), 0xFF0000u));    // the list's first vertex
    EXPECT_TRUE(Near(At(p, 28, 5), 0x00FF00u));   // the strip's first triangle
    EXPECT_TRUE(Near(At(p, 40, 12), 0x0000FFu));  // its second, from vertex 1
    EXPECT_TRUE(Near(At(p, 8, 40), 0x00FF00u));   // the fan's first triangle, from vertex 1
    EXPECT_TRUE(Near(At(p, 26, 30), 0x0000FFu));  // its second, from vertex 2
}

// Text goes through the GPU as textured quads from glyph atlases.
void Text(IDirect3DDevice9* d) {
    Setup2D(d);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(
        D3DXCreateFontA(d, -20, 0, FW_BOLD, 1, 0, 0, 0, ANTIALIASED_QUALITY, 0, "Courier", &font),
        D3D_OK);
    RECT r{2, 2, 62, 46};
    EXPECT_GT(font->DrawTextA(nullptr, "Hi", -1, &r, DT_LEFT | DT_TOP, 0xFFFF8000u), 0);
    font->Release();
}

void CheckText(const Image& p) {
    int orange = 0;
    for (std::uint32_t c : p) orange += Near(c, 0xFF8000u, 4) ? 1 : 0;
    EXPECT_GT(orange, 20);
    EXPECT_LT(LitCount(p), kW * kH / 3);
}

struct Scene {
    const char* name;
    void (*draw)(IDirect3DDevice9*);
    void (*check)(const Image&);
    int tolerance;     // per channel, between the two contexts
    int mismatches;    // pixels allowed beyond it
    const char* note;  // what debug.log says on ES, if anything
};

void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

const Scene kScenes[] = {
    {"BgraTexture", BgraTexture, CheckBgraTexture, 0, 0, "no BGRA transfers"},
    {"OpaqueWithoutAlpha", OpaqueWithoutAlpha, CheckOpaqueWithoutAlpha, 0, 0, nullptr},
    {"SixteenBit", SixteenBit, CheckSixteenBit, 0, 0, nullptr},
    {"LitTriangle", LitTriangle, CheckLitTriangle, 2, 0, nullptr},
    {"AlphaBlend", AlphaBlend, CheckAlphaBlend, 1, 0, nullptr},
    {"RenderTarget", RenderTarget, CheckRenderTarget, 0, 0, nullptr},
    {"LockedWrite", LockedWrite, CheckLockedWrite, 0, 0, nullptr},
    // Lines along the edges against GL's polygon mode: the same pixels but for a few at the
    // corners, where the two rasterize the ends differently.
    {"Wireframe", Wireframe, CheckWireframe, 0, 4, "wireframe triangles are drawn as lines"},
    {"PointFill", PointFill, CheckPointFill, 0, 0, "point-filled triangles are drawn as points"},
    {"FrontBuffer", FrontBuffer, CheckFrontBuffer, 0, 0, nullptr},
    {"FlatShading", FlatShading, CheckFlatShading, 0, 0, "no provoking-vertex choice"},
    {"Text", Text, CheckText, 2, 0, nullptr},
};

class GpuGles : public gputest::GpuFixture, public ::testing::WithParamInterface<Scene> {
  protected:
    void TearDown() override {
        unsetenv("VEMTRAX_GL_ES");
        GpuFixture::TearDown();
    }

    // Draws the scene on a new device of the chosen kind. False when that kind of context cannot
    // be made; `why` says what failed.
    bool Draw(bool es, const Scene& scene, Image* out, std::string* why) {
        if (es)
            setenv("VEMTRAX_GL_ES", "1", 1);
        else
            unsetenv("VEMTRAX_GL_ES");
        D3DPRESENT_PARAMETERS p = Params(true);
        const HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_);
        unsetenv("VEMTRAX_GL_ES");
        if (FAILED(hr) || !device_) {
            *why = gpu::LastGpuLogLine();
            device_ = nullptr;
            return false;
        }
        // The device's context is current after its creation.
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_EQ(version && std::strncmp(version, "OpenGL ES", 9) == 0, es)
            << (version ? version : "no version");
        scene.draw(device_);
        *out = ReadBackBufferPixels(device_);
        EXPECT_EQ(out->size(), static_cast<std::size_t>(kW) * kH);
        // Nothing the scene asked for was refused by GL (an enum or call ES lacks).
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        device_->Release();
        device_ = nullptr;
        return true;
    }
};

TEST_P(GpuGles, SceneMatchesTheCoreContext) {
    const Scene& scene = GetParam();
    Image core, es;
    std::string why;
    ASSERT_TRUE(Draw(false, scene, &core, &why)) << why;
    if (!Draw(true, scene, &es, &why)) GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << why;
    ASSERT_EQ(core.size(), es.size());
    {
        SCOPED_TRACE("core context");
        scene.check(core);
    }
    {
        SCOPED_TRACE("ES context");
        scene.check(es);
    }
    int differing = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < core.size(); ++i)
        if (!Near(es[i], core[i], scene.tolerance)) {
            if (differing < 8)
                first << " (" << i % kW << ", " << i / kW << ") " << std::hex << "core 0x"
                      << core[i] << " ES 0x" << es[i] << std::dec;
            ++differing;
        }
    EXPECT_LE(differing, scene.mismatches) << first.str();
    if (scene.note) {
        std::ifstream log("debug.log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find(scene.note), std::string::npos) << text.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GpuGles, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vemtrax
