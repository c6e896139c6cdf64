// Drawing straight into the window against drawing into the back buffer's texture: one script of
// frames runs both ways and every pixel read along the way (back buffer mid-frame and after
// Present, front buffer after Present, a depth-tested draw, sub-viewports, clears of rectangles,
// culling, lines and points, device resets and a window resize) must be the same.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

using Shots = std::vector<std::vector<std::uint32_t>>;

class GpuWindowDrawing : public GpuFixture {
  protected:
    void TearDown() override {
        SetWindowDrawing(true);
        GpuFixture::TearDown();
    }

    std::vector<std::uint32_t> Front() {
        IDirect3DSurface9* front = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM, &front, nullptr),
                  D3D_OK);
        if (!front) return {};
        EXPECT_EQ(device_->GetFrontBufferData(0, front), D3D_OK);
        auto p = ReadSurfacePixels(device_, front);
        front->Release();
        return p;
    }

    void Draw(D3DPRIMITIVETYPE type, UINT count, const ScreenVertex* v) {
        EXPECT_EQ(device_->DrawPrimitiveUP(type, count, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // Textured quads with translucent texels, a clockwise and a counter-clockwise triangle under
    // culling, a line strip and points: each frame moves them by k.
    void Scene(IDirect3DTexture9* t, float k) {
        device_->SetTexture(0, t);
        for (int i = 0; i < 6; ++i) {
            const float x = k + static_cast<float>(i * 9 % 50),
                        y = k / 2 + static_cast<float>(i * 5);
            const ScreenVertex q[4] = {V(x, y + 12, 0xFFFFFFFF, 0, 1), V(x, y, 0xC0FFFFFF, 0, 0),
                                       V(x + 12, y + 12, 0xFFFF80FF, 1, 1),
                                       V(x + 12, y, 0xFFFFFFFF, 1, 0)};
            Draw(D3DPT_TRIANGLESTRIP, 2, q);
        }
        device_->SetTexture(0, nullptr);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        const ScreenVertex cw[3] = {V(2, 30, 0xFF00FF00), V(20, 34, 0xFF00FF00),
                                    V(6 + k, 46, 0xFF00FF00)};
        const ScreenVertex ccw[3] = {V(30, 30, 0xFFFF0000), V(36 + k, 46, 0xFFFF0000),
                                     V(50, 33, 0xFFFF0000)};
        Draw(D3DPT_TRIANGLELIST, 1, cw);
        Draw(D3DPT_TRIANGLELIST, 1, ccw);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const ScreenVertex strip[4] = {V(1, 1, 0xFFFFFF00), V(40 + k, 3, 0xFFFFFF00),
                                       V(60, 40 - k, 0xFFFFFF00), V(5, 44, 0xFFFFFF00)};
        Draw(D3DPT_LINESTRIP, 3, strip);
        const ScreenVertex points[3] = {V(0, 0, 0xFF00FFFF), V(63, 47, 0xFF00FFFF),
                                        V(10 + k, 20, 0xFF00FFFF)};
        Draw(D3DPT_POINTLIST, 3, points);
    }

    Shots Script(bool window) {
        SetWindowDrawing(window);
        Shots shots;
        CreateDevice();
        Setup2D();
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) +
                                                 y * lr.Pitch)[x] =
                    static_cast<std::uint32_t>((x + y) % 3 == 0 ? 0x40 : 0xFF) << 24 |
                    static_cast<std::uint32_t>(x * 60) << 16 | static_cast<std::uint32_t>(y * 70);
        t->UnlockRect(0);

        // Frame 1, drawn whole in the window (when allowed): only the front is read.
        ClearTo(0xFF102030u);
        EXPECT_EQ(DrawsInWindow(device_), window);
        Scene(t, 0);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shots.push_back(Front());

        // Frame 2: a depth-tested draw after 2D drawing moves the frame into the texture.
        ClearTo(0xFF000000u);
        EXPECT_EQ(DrawsInWindow(device_), window);
        Scene(t, 7);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        const ScreenVertex deep[3] = {V(0, 0, 0xFF0000FF), V(64, 0, 0xFF0000FF),
                                      V(0, 48, 0xFF0000FF)};
        Draw(D3DPT_TRIANGLELIST, 1, deep);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        EXPECT_FALSE(DrawsInWindow(device_));
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shots.push_back(Front());
        shots.push_back(Pixels());

        // After a reset, frame 3: a sub-viewport, a cleared rectangle, a read-back mid-frame, more
        // drawing.
        {
            D3DPRESENT_PARAMETERS p = Params(true);
            EXPECT_EQ(device_->Reset(&p), D3D_OK);
            Setup2D();
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        ClearTo(0xFF203040u);
        EXPECT_EQ(DrawsInWindow(device_), window);
        // A pass into a smaller target with its own smaller depth buffer, then back; both stay
        // alive (and the depth buffer attached where GL left it) until the frame is read.
        IDirect3DTexture9* rt = nullptr;
        IDirect3DSurface9 *level = nullptr, *depth = nullptr, *back = nullptr, *autoDepth = nullptr;
        EXPECT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                         D3DPOOL_DEFAULT, &rt, nullptr),
                  D3D_OK);
        EXPECT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1,
                                                     &depth, nullptr),
                  D3D_OK);
        rt->GetSurfaceLevel(0, &level);
        device_->GetRenderTarget(0, &back);
        device_->GetDepthStencilSurface(&autoDepth);
        device_->SetRenderTarget(0, level);
        device_->SetDepthStencilSurface(depth);
        EXPECT_EQ(
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 1.0f, 0),
            D3D_OK);
        Scene(t, 1);
        device_->SetRenderTarget(0, back);
        device_->SetDepthStencilSurface(autoDepth);
        const D3DVIEWPORT9 part{8, 4, 40, 30, 0.0f, 1.0f};
        device_->SetViewport(&part);
        Scene(t, 3);
        const D3DRECT rect{20, 10, 30, 40};
        EXPECT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF808000u, 1.0f, 0), D3D_OK);
        const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device_->SetViewport(&whole);
        shots.push_back(Pixels());
        EXPECT_FALSE(DrawsInWindow(device_));  // the read moved the frame into the texture
        Scene(t, 5);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shots.push_back(Front());
        for (IUnknown* u : std::initializer_list<IUnknown*>{level, depth, back, autoDepth, rt})
            u->Release();

        // A reset starts afresh; the frame after it is drawn in the window again.
        t->Release();
        D3DPRESENT_PARAMETERS p = Params(true);
        EXPECT_EQ(device_->Reset(&p), D3D_OK);
        Setup2D();
        ClearTo(0xFF304050u);
        EXPECT_EQ(DrawsInWindow(device_), window);
        const ScreenVertex bar[4] = {V(4, 40, 0xFFFF00FF), V(4, 8, 0xFFFF00FF),
                                     V(12, 40, 0xFFFF00FF), V(12, 8, 0xFFFF00FF)};
        Draw(D3DPT_TRIANGLESTRIP, 2, bar);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shots.push_back(Front());
        shots.push_back(Pixels());  // the back buffer after Present

        // The window grows: the next frame is drawn in the texture and scaled at Present.
        SDL_SetWindowSize(window_, kWidth * 2, kHeight * 2);
        ClearTo(0xFF405060u);
        EXPECT_FALSE(DrawsInWindow(device_));
        Draw(D3DPT_TRIANGLESTRIP, 2, bar);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shots.push_back(Front());
        shots.push_back(Pixels());
        SDL_SetWindowSize(window_, kWidth, kHeight);
        device_->Release();
        device_ = nullptr;
        return shots;
    }
};

TEST_F(GpuWindowDrawing, WindowAndTextureGiveTheSamePixels) {
    const Shots texture = Script(false);
    const Shots window = Script(true);
    ASSERT_EQ(texture.size(), window.size());
    for (std::size_t shot = 0; shot < texture.size(); ++shot) {
        ASSERT_EQ(texture[shot].size(), static_cast<std::size_t>(kWidth) * kHeight);
        ASSERT_EQ(window[shot].size(), texture[shot].size());
        // Each shot shows a drawing, not an empty picture.
        EXPECT_GT(Lit(texture[shot], At(texture[shot], 32, 47)).size(), 40u) << "shot " << shot;
        int differing = 0;
        for (std::size_t i = 0; i < texture[shot].size(); ++i)
            if (texture[shot][i] != window[shot][i] && differing++ < 5)
                ADD_FAILURE() << "shot " << shot << " pixel (" << i % kWidth << ", " << i / kWidth
                              << "): " << std::hex << texture[shot][i] << " in the texture, "
                              << window[shot][i] << " in the window";
        EXPECT_EQ(differing, 0) << "shot " << shot;
    }
}

// A shown window: the front buffer comes back from the display, and still shows the presented
// frame after the next one has started drawing over the window's back buffer.
TEST_F(GpuWindowDrawing, ShownWindowGivesBackThePresentedFrame) {
    SDL_ShowWindow(window_);
    Shots ways[2];
    for (const bool window : {false, true}) {
        SetWindowDrawing(window);
        CreateDevice();
        Setup2D();
        device_->SetTexture(0, nullptr);
        ClearTo(0xFF182838u);
        EXPECT_EQ(DrawsInWindow(device_), window);
        Scene(nullptr, 2);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ways[window].push_back(Front());
        ClearTo(0xFF000000u);
        const ScreenVertex q[4] = {V(0, 48, 0xFFFFFFFF), V(0, 0, 0xFFFFFFFF), V(64, 48, 0xFFFFFFFF),
                                   V(64, 0, 0xFFFFFFFF)};
        Draw(D3DPT_TRIANGLESTRIP, 2, q);
        ways[window].push_back(Front());
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        device_->Release();
        device_ = nullptr;
    }
    ASSERT_EQ(ways[0].size(), 2u);
    ASSERT_EQ(ways[1].size(), 2u);
    EXPECT_GT(Lit(ways[0][0], 0xFF182838u).size(), 40u);
    EXPECT_EQ(ways[0][1], ways[0][0]);
    EXPECT_EQ(ways[1][0], ways[0][0]);
    EXPECT_EQ(ways[1][1], ways[0][0]);
}

}  // namespace
}  // namespace vemtrax::gputest
