// Device life cycle, resources, adapter queries and the recording wrapper.
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "tests/platform/test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

using GpuDevice = GpuFixture;

// A full-screen device gets non-default states and a written texel before the minimise, so after
// the reset the test can tell what was restored and what survived.
TEST_F(GpuDevice, FullScreenDeviceIsLostWhileMinimizedAndResetRestoresDefaults) {
    CreateDevice(false);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
        D3D_OK);
    D3DLOCKED_RECT lr;
    managed->LockRect(0, &lr, nullptr, 0);
    // A marker at texel 5 of the managed texture, read again after the reset.
    static_cast<std::uint32_t*>(lr.pBits)[5] = 0x12345678u;
    managed->UnlockRect(0);
    IDirect3DTexture9* target = nullptr;
    // A default-pool render target kept alive so that the first reset is refused.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    device_->SetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

    NotifyWindowMinimized(window_, true);
    // While minimised, TestCooperativeLevel, Present and Reset all report the device as lost.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = Params(false);
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);

    NotifyWindowMinimized(window_, false);
    // Once restored, the device is no longer lost but needs a Reset before use.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A default-pool texture still alive blocks the reset.
    EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // With the last default-pool resource gone, the same parameters reset successfully.
    target->Release();
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

    DWORD v = 0;
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    // Each state changed before the loss reads back its creation default: blending off, stage 0
    // modulating, stage 1 point-filtered, and an identity view matrix with no translation in _41.
    EXPECT_EQ(v, 0u);
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    device_->GetSamplerState(1, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    D3DMATRIX got;
    device_->GetTransform(D3DTS_VIEW, &got);
    EXPECT_EQ(got._41, 0.0f);
    EXPECT_EQ(got._11, 1.0f);
    // Managed textures come through untouched.
    managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(static_cast<std::uint32_t*>(lr.pBits)[5], 0x12345678u);
    managed->UnlockRect(0);
    managed->Release();
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GpuDevice, WindowedDeviceIsNeverLost) {
    CreateDevice(true);
    NotifyWindowMinimized(window_, true);
    // Minimising a windowed device never loses it, so no Reset is needed.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    NotifyWindowMinimized(window_, false);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GpuDevice, CreationDefaultsAnswerTheGetters) {
    CreateDevice();
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // Expected values are the raw DWORDs the getters must report right after creation.
    const Case cases[] = {{D3DRS_ZENABLE, 1},           {D3DRS_FILLMODE, 3},
                          {D3DRS_SRCBLEND, 2},          {D3DRS_DESTBLEND, 1},
                          {D3DRS_CULLMODE, 3},          {D3DRS_ZFUNC, 4},
                          {D3DRS_ALPHAFUNC, 8},         {D3DRS_LIGHTING, 1},
                          {D3DRS_COLORWRITEENABLE, 15}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
                          {D3DRS_FOGEND, 0x3F800000u}};
    for (const auto& c : cases) {
        // Preset so that a getter which succeeds without writing still fails the check.
        DWORD v = 0xDEAD;
        ASSERT_EQ(device_->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << c.state;
    }
    // States without a GL meaning are kept and answered.
    ASSERT_EQ(device_->SetRenderState(D3DRS_PATCHEDGESTYLE, 7), D3D_OK);
    DWORD v = 0;
    device_->GetRenderState(D3DRS_PATCHEDGESTYLE, &v);
    EXPECT_EQ(v, 7u);
    // Unlike PATCHEDGESTYLE, state number 210 is not stored but refused.
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(210), 1), D3DERR_INVALIDCALL);
    DWORD stage1 = 0;
    device_->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &stage1);
    // Stage 1 starts with texture-coordinate index 1, not 0.
    EXPECT_EQ(stage1, 1u);
    D3DVIEWPORT9 vp;
    device_->GetViewport(&vp);
    // The default viewport covers the whole back buffer.
    EXPECT_EQ(vp.Width, kWidth);
    EXPECT_EQ(vp.Height, kHeight);
}

TEST_F(GpuDevice, TextureLockRoundTripAndBounds) {
    CreateDevice();
    IDirect3DTexture9* tex = nullptr;
    // 0 levels asks for the full chain down to 1×1.
    ASSERT_EQ(device_->CreateTexture(8, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 4u);  // 8×4, 4×2, 2×1, 1×1
    D3DSURFACE_DESC d;
    ASSERT_EQ(tex->GetLevelDesc(2, &d), D3D_OK);
    EXPECT_EQ(d.Width, 2u);
    EXPECT_EQ(d.Height, 1u);
    D3DLOCKED_RECT lr;
    const RECT r{2, 1, 5, 3};
    // RECT is left, top, right, bottom: a 3×2 area starting at pixel (2, 1).
    ASSERT_EQ(tex->LockRect(0, &lr, &r, 0), D3D_OK);
    // The pitch is that of the whole level, 8 R5G6B5 pixels × 2 bytes = 16, even for a locked
    // rectangle; pBits points at the rectangle's first pixel.
    EXPECT_EQ(lr.Pitch, 16);
    *static_cast<std::uint16_t*>(lr.pBits) = 0xF800;                   // pixel (2, 1): pure red
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    // A second unlock with nothing locked is refused.
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level0 = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level0), D3D_OK);
    const auto pixels = ReadSurfacePixels(device_, level0);
    ASSERT_EQ(pixels.size(), 32u);
    // Pixel (2, 1) is index 1 × 8 + 2 = 10 of the 8×4 read-back, expanded to opaque 32-bit ARGB.
    EXPECT_EQ(pixels[1 * 8 + 2], 0xFFFF0000u);
    level0->Release();
    // Rectangles outside the level, or empty, are refused.
    const RECT bad[] = {{0, 0, 9, 4}, {-1, 0, 2, 2}, {3, 3, 3, 4}, {0, 0, 8, 5}};
    // Refused in turn: right edge 9 past width 8, left edge -1, zero width, bottom edge 5 past
    // height 4.
    for (const auto& b : bad) EXPECT_EQ(tex->LockRect(0, &lr, &b, 0), D3DERR_INVALIDCALL);
    // Level 4 does not exist; the chain has levels 0 to 3.
    EXPECT_EQ(tex->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    tex->Release();
    IDirect3DTexture9* none = nullptr;
    EXPECT_EQ(device_->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    // A zero-width request fails and leaves the out pointer null.
    EXPECT_EQ(none, nullptr);
}

TEST_F(GpuDevice, FormatConversionsRoundTrip) {
    struct Case {
        D3DFORMAT format;
        DWORD argb;
        DWORD back;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x80112233u, 0x80112233u}, {D3DFMT_X8R8G8B8, 0x00112233u, 0xFF112233u},
        {D3DFMT_A4R4G4B4, 0x8FF0F00Fu, 0x88FFFF00u}, {D3DFMT_A1R5G5B5, 0x80FF0000u, 0xFFFF0000u},
        {D3DFMT_A1R5G5B5, 0x7FFF0000u, 0x00FF0000u}, {D3DFMT_X1R5G5B5, 0x0000FF00u, 0xFF00FF00u},
        {D3DFMT_R5G6B5, 0x00FFFFFFu, 0xFFFFFFFFu},   {D3DFMT_L8, 0xFF808080u, 0xFF808080u}};
    // Each colour goes into one pixel of the format and back. A4R4G4B4 keeps the top nibble of
    // each channel of 0x8FF0F00F (8, F, F, 0) and repeats it to give 0x88FFFF00; one-bit alpha
    // turns 0x80 into FF and 0x7F into 00; formats without alpha read back FF.
    for (const auto& c : cases) {
        std::uint8_t pixel[4] = {};
        FormatArgbToPixel(c.format, c.argb, pixel);
        EXPECT_EQ(FormatPixelToArgb(c.format, pixel), c.back) << c.format;
    }
}

TEST_F(GpuDevice, CreateTextureHelperRoundsToPowersOfTwo) {
    CreateDevice();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 20, 10, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    D3DSURFACE_DESC d;
    tex->GetLevelDesc(0, &d);
    // 20×10 rounds up to 32×16, and the full chain then has six levels, widths 32 down to 1.
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    EXPECT_EQ(tex->GetLevelCount(), 6u);
    tex->Release();
    // Refused A8R8G8B8 falls back to the next alpha format.
    SetFormatSupported(FormatUse::Texture, D3DFMT_A8R8G8B8, false);
    ASSERT_EQ(D3DXCreateTexture(device_, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A4R4G4B4);
    tex->Release();
    // With A4R4G4B4 refused as well, the fallback moves on to A1R5G5B5.
    SetFormatSupported(FormatUse::Texture, D3DFMT_A4R4G4B4, false);
    ASSERT_EQ(D3DXCreateTexture(device_, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A1R5G5B5);
    tex->Release();
    // A size of 0 means 1.
    ASSERT_EQ(D3DXCreateTexture(device_, 0, 3, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 1u);
    // Height 3 rounds up to the next power of two, 4.
    EXPECT_EQ(d.Height, 4u);
    tex->Release();
}

TEST_F(GpuDevice, FilterTextureBoxFiltersTheChain) {
    CreateDevice();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    const std::uint32_t texels[4] = {0xFF000000u, 0xFF400000u, 0xFF800000u, 0xFFC00000u};
    std::memcpy(lr.pBits, texels, 8);
    // The second row is placed by the locked pitch, not assumed to follow the first 8 bytes.
    std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + lr.Pitch, texels + 2, 8);
    tex->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(tex, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    tex->LockRect(1, &lr, nullptr, D3DLOCK_READONLY);
    // The 1×1 level is the mean of the four texels: red (0x00 + 0x40 + 0x80 + 0xC0) / 4 = 0x60,
    // with alpha and the other channels unchanged.
    EXPECT_EQ(*static_cast<std::uint32_t*>(lr.pBits), 0xFF600000u);
    tex->UnlockRect(1);
    tex->Release();
}

TEST_F(GpuDevice, AdapterModesComeFromTheReplaceableSource) {
    // The installed source answers per format: two modes for A8R8G8B8, one for X8R8G8B8, none for
    // the rest.
    SetDisplayModeSource([](D3DFORMAT f) {
        if (f == D3DFMT_A8R8G8B8)
            return std::vector<D3DDISPLAYMODE>{{800, 600, 60, f}, {640, 480, 60, f}};
        if (f == D3DFMT_X8R8G8B8) return std::vector<D3DDISPLAYMODE>{{800, 600, 85, f}};
        return std::vector<D3DDISPLAYMODE>{};
    });
    EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 2u);
    EXPECT_EQ(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &m), D3D_OK);
    EXPECT_EQ(m.RefreshRate, 85u);
    // Index 1 is past the single X8R8G8B8 mode, so it is refused.
    EXPECT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &m), D3DERR_INVALIDCALL);
}

TEST_F(GpuDevice, CapabilityTableAnswersFormatChecks) {
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    const D3DFORMAT probe[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    // Returns the first probe format the adapter accepts as a texture over the desktop format, or
    // UNKNOWN.
    auto firstTextureFormat = [&] {
        for (D3DFORMAT f : probe)
            if (d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desktop.Format, 0, D3DRTYPE_TEXTURE,
                                        f) == D3D_OK)
                return f;
        return D3DFMT_UNKNOWN;
    };
    EXPECT_EQ(firstTextureFormat(), D3DFMT_A8R8G8B8);
    // Withdrawing each format in turn moves the answer to the next one in `probe`.
    SetFormatSupported(FormatUse::Texture, D3DFMT_A8R8G8B8, false);
    EXPECT_EQ(firstTextureFormat(), D3DFMT_A4R4G4B4);
    SetFormatSupported(FormatUse::Texture, D3DFMT_A4R4G4B4, false);
    EXPECT_EQ(firstTextureFormat(), D3DFMT_A1R5G5B5);
    // Full-screen probing: a display format never carries alpha.
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0),
              D3D_OK);
    // Once X8R8G8B8 is withdrawn as a display format, the same full-screen check fails.
    SetFormatSupported(FormatUse::Display, D3DFMT_X8R8G8B8, false);
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0),
              D3DERR_NOTAVAILABLE);
}

TEST_F(GpuDevice, AdapterIdentifierCapsAndMemory) {
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS);
    CreateDevice();
    const UINT before = device_->GetAvailableTextureMem();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    // A 64×64 A8R8G8B8 texture takes 64 × 64 × 4 = 16384 bytes off the reported figure, given back
    // on release.
    EXPECT_EQ(device_->GetAvailableTextureMem(), before - 64 * 64 * 4);
    tex->Release();
    EXPECT_EQ(device_->GetAvailableTextureMem(), before);
    D3DRASTER_STATUS rs;
    ASSERT_EQ(device_->GetRasterStatus(0, &rs), D3D_OK);
    D3DDISPLAYMODE mode;
    device_->GetDisplayMode(0, &mode);
    // The reported scan line lies within the display mode's height.
    EXPECT_LT(rs.ScanLine, mode.Height);
    EXPECT_EQ(device_->GetRasterStatus(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(GpuDevice, RecordingWrapperLogsCallsInOrder) {
    RecordingDevice* recorder = nullptr;
    // CreateDevice passes the real device to this factory, and the fixture's device_ becomes the
    // recorder wrapped around it.
    SetDeviceWrapperFactory([&](IDirect3DDevice9* real) {
        recorder = new RecordingDevice(real);
        return recorder;
    });
    CreateDevice();
    ASSERT_EQ(static_cast<IDirect3DDevice9*>(recorder), device_);
    device_->BeginScene();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF007500u, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetFVF(kScreenFvf);
    const ScreenVertex v[] = {V(10, 12, 0xFFFFFFFFu), V(10, 10, 0xFFFFFFFFu),
                              V(14, 12, 0xFFFFFFFFu), V(14, 10, 0xFFFFFFFFu)};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    const auto& calls = recorder->calls();
    // One log entry per call made above, in call order.
    ASSERT_EQ(calls.size(), 7u);
    const CallKind order[] = {CallKind::BeginScene, CallKind::Clear, CallKind::SetRenderState,
                              CallKind::SetFVF,     CallKind::Draw,  CallKind::EndScene,
                              CallKind::Present};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(calls[i].kind, order[i]) << i;
    // Entry 1 is the Clear, logged with its colour and flags.
    EXPECT_EQ(calls[1].clearColor, 0xFF007500u);
    EXPECT_EQ(calls[1].clearFlags, D3DCLEAR_TARGET);
    EXPECT_EQ(calls[2].state, static_cast<DWORD>(D3DRS_LIGHTING));
    const auto draws = recorder->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    EXPECT_EQ(draws[0].vertexCount, 4u);
    EXPECT_EQ(draws[0].fvf, kScreenFvf);
    // Vertex reads the recorded vertex data back as ScreenVertex; VertexFloat(3, 1) is the second
    // float of vertex 3, its y of 10.
    const auto first = draws[0].Vertex<ScreenVertex>(0);
    EXPECT_EQ(first.x, 10.0f);
    EXPECT_EQ(first.y, 12.0f);
    EXPECT_EQ(draws[0].VertexFloat(3, 1), 10.0f);
    EXPECT_EQ(draws[0].VertexDiffuse(2), 0xFFFFFFFFu);
    // The wrapped device really drew.
    const auto p = ReadBackBufferPixels(device_);
    // The strip spans x 10 to 14 and y 10 to 12, so pixel (11, 11) is white while pixel (0, 0)
    // keeps the clear colour.
    EXPECT_EQ(p[11 * kWidth + 11], 0xFFFFFFFFu);
    EXPECT_EQ(p[0], 0xFF007500u);
    recorder->clear();
    EXPECT_TRUE(recorder->calls().empty());
}

TEST(GpuRecording, WorksWithoutAnInnerDevice) {
    // With no inner device, the recorder still keeps and answers states itself.
    auto* rec = new RecordingDevice(nullptr);
    rec->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rec->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DWORD v = 0;
    rec->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));  // creation default
    rec->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    // renderStateValues lists the values logged for one state, here the single one set above.
    EXPECT_EQ(rec->renderStateValues(D3DRS_DESTBLEND), std::vector<DWORD>{D3DBLEND_INVSRCALPHA});
    // A draw with null vertex data is refused but still logged as a draw.
    EXPECT_EQ(rec->DrawPrimitiveUP(D3DPT_POINTLIST, 1, nullptr, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(rec->count(CallKind::Draw), 1u);
    rec->Release();
}

TEST(GpuMath, MatricesFollowTheRowVectorConvention) {
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixMultiply(&m, &s, &t);  // scale first, then translate
    D3DXVECTOR3 p(1, 1, 1), out;
    // Row vectors multiply on the left: (1, 1, 1) is scaled to (2, 2, 2), then translated by (1,
    // 2, 3), giving (3, 4, 5).
    D3DXVec3TransformCoord(&out, &p, &m);
    EXPECT_EQ(out, D3DXVECTOR3(3, 4, 5));
    D3DXMATRIX inv, id;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &m), nullptr);
    D3DXMatrixMultiply(&id, &m, &inv);
    // m times its inverse must give the identity to within 1e-5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    D3DXMATRIX zero{};
    // A zero matrix has no inverse, reported by a null return.
    EXPECT_EQ(D3DXMatrixInverse(&inv, nullptr, &zero), nullptr);
    D3DXMATRIX rz;
    D3DXMatrixRotationZ(&rz, D3DX_PI / 2);
    const D3DXVECTOR3 x(1, 0, 0);
    // A quarter turn about z takes the x axis onto the y axis.
    D3DXVec3TransformCoord(&out, &x, &rz);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    const D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 100);
    // With near 1 and far 100, depth 1 maps to 0 and depth 100 to 1 after the divide by w.
    D3DXVec3TransformCoord(&out, &nearPoint, &proj);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    D3DXVec3TransformCoord(&out, &farPoint, &proj);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace vemtrax::gputest
