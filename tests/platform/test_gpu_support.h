// Shared set-up for the GPU tests: a hidden GL window and a device on it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/gpu/gpu.h"

namespace vemtrax::gputest {

// The 2D vertex the engine draws with: pre-transformed, coloured, textured.
struct ScreenVertex {
    // V always gives z 0 and rhw 1, so positions are in screen pixels.
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// These flags match the field order of ScreenVertex: position with rhw, a diffuse colour, then one
// u, v pair.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline ScreenVertex V(float x, float y, D3DCOLOR c, float u = 0, float v = 0) {
    return {x, y, 0.0f, 1.0f, c, u, v};
}

class GpuFixture : public ::testing::Test {
  protected:
    // The window and back buffer both have this size, so a full read is 64 * 48 = 3072 pixels.
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;

    // A failed ASSERT returns from SetUp early; TearDown checks each pointer for null, so a
    // partial set-up is still undone.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // As the engine's windows: no depth or stencil of their own.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        window_ = SDL_CreateWindow("gpu test", 0, 0, kWidth, kHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
    }

    // Releases in reverse order of creation, device before d3d before the window. It then sets the
    // device wrapper factory and display mode source back to null and calls ResetFormatSupport
    // before SDL_Quit.
    void TearDown() override {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) SDL_DestroyWindow(window_);
        SetDeviceWrapperFactory(nullptr);
        ResetFormatSupport();
        SetDisplayModeSource(nullptr);
        SDL_Quit();
    }

    // Windowed changes only the Windowed flag and the presentation interval. The device asks for a
    // D16 auto depth buffer even though the window has none.
    D3DPRESENT_PARAMETERS Params(bool windowed) const {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = windowed ? D3DFMT_X8R8G8B8 : D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window_;
        p.Windowed = windowed ? 1 : 0;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.PresentationInterval =
            windowed ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;
        return p;
    }

    // A failed ASSERT here returns only from this helper, so the calling test keeps running with
    // device_ possibly null.
    void CreateDevice(bool windowed = true) {
        D3DPRESENT_PARAMETERS p = Params(windowed);
        ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
                  D3D_OK);
        ASSERT_NE(device_, nullptr);
    }

    // The engine's 2D configuration: untextured or textured-modulate stage 0, no lighting, no
    // depth, point sampling.
    void Setup2D() {
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetRenderState(D3DRS_ZENABLE, 0);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Clamping stops texels at u or v of 1 from wrapping to the opposite edge.
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetFVF(kScreenFvf);
    }

    void ClearTo(D3DCOLOR color) {
        // The Z buffer is cleared too, since Params always requests an auto depth buffer.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0),
                  D3D_OK);
    }

    std::vector<std::uint32_t> Pixels() {
        auto p = ReadBackBufferPixels(device_);
        // This is EXPECT rather than ASSERT, so a short read is still returned and compared.
        EXPECT_EQ(p.size(), static_cast<std::size_t>(kWidth) * kHeight);
        return p;
    }

    // Pixels are row-major with kWidth per row; (32, 47) is index 47 * 64 + 32 = 3040. Coordinates
    // are not checked.
    static std::uint32_t At(const std::vector<std::uint32_t>& p, int x, int y) {
        return p[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    }

    // The set of pixels whose colour differs from the background.
    static std::set<std::pair<int, int>> Lit(const std::vector<std::uint32_t>& p,
                                             std::uint32_t background) {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < static_cast<int>(kHeight); ++y)
            for (int x = 0; x < static_cast<int>(kWidth); ++x)
                if (At(p, x, y) != background) lit.insert({x, y});
        return lit;
    }

    // Raw pointers owned by the fixture and released in TearDown; a test that releases one itself
    // must set it to null.
    SDL_Window* window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace vemtrax::gputest
