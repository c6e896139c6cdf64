// Batched drawing against unbatched drawing: one script of draws, interleaved with state and
// texture changes, locks, read-backs, render-target switches and textures going away, runs once
// with batching and array textures and once with every draw on its own and plain 2D textures.
// Every pixel must come out the same.
#include <cstdint>
#include <utility>
#include <vector>

#include "test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

class GpuBatchPixels : public GpuFixture {
  protected:
    void TearDown() override {
        SetDrawBatching(true);
        SetTextureArrays(true);
        GpuFixture::TearDown();
    }

    IDirect3DTexture9* MakeTexture(UINT size, D3DFORMAT format, UINT levels, std::uint32_t seed) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(
            device_->CreateTexture(size, size, levels, 0, format, D3DPOOL_MANAGED, &t, nullptr),
            D3D_OK);
        for (UINT level = 0; t && level < levels; ++level) Fill(t, level, seed + level);
        return t;
    }

    // A pattern with opaque, translucent and fully transparent texels.
    static void Fill(IDirect3DTexture9* t, UINT level, std::uint32_t seed) {
        D3DSURFACE_DESC d{};
        t->GetLevelDesc(level, &d);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x) {
                const std::uint32_t a = (x + y + seed) % 4 == 0 ? 0 : (x * 53 + y * 29 + seed * 71);
                const std::uint32_t c = (a & 0xFF) << 24 | ((seed * 97 + x * 31) & 0xFF) << 16 |
                                        ((seed * 13 + y * 41) & 0xFF) << 8 | ((x * y * 7) & 0xFF);
                auto* row = static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch;
                reinterpret_cast<std::uint32_t*>(row)[x] = c;
            }
        ASSERT_EQ(t->UnlockRect(level), D3D_OK);
    }

    void Quad(IDirect3DTexture9* t, float x, float y, float size, D3DCOLOR color) {
        device_->SetTexture(0, t);
        const ScreenVertex q[4] = {V(x, y + size, color, 0, 1), V(x, y, color, 0, 0),
                                   V(x + size, y + size, color, 1, 1), V(x + size, y, color, 1, 0)};
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)),
                  D3D_OK);
        device_->SetTexture(0, nullptr);
    }

    // A new device in the engine's 2D set-up with alpha blending, cleared, in a scene.
    void BeginBlendedFrame(D3DCOLOR background) {
        CreateDevice();
        Setup2D();
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ClearTo(background);
        device_->BeginScene();
    }

    // The script; returns the pixels read back along the way and at its end.
    std::vector<std::vector<std::uint32_t>> Script() {
        std::vector<std::vector<std::uint32_t>> shots;
        BeginBlendedFrame(0xFF102030u);
        std::vector<IDirect3DTexture9*> t;
        for (std::uint32_t i = 0; i < 6; ++i) t.push_back(MakeTexture(8, D3DFMT_A8R8G8B8, 1, i));
        t.push_back(MakeTexture(4, D3DFMT_A8R8G8B8, 1, 6));
        t.push_back(MakeTexture(8, D3DFMT_X8R8G8B8, 1, 7));
        t.push_back(MakeTexture(16, D3DFMT_A8R8G8B8, 5, 8));
        // Frames of a sheet: every quad a different texture of the same size, overlapping.
        for (int i = 0; i < 24; ++i)
            Quad(t[static_cast<std::size_t>(i % 8)], static_cast<float>((i * 5) % 56),
                 static_cast<float>((i * 7) % 40), 8,
                 0xFFFFFFFFu - static_cast<D3DCOLOR>(i) * 0x09000000u);
        // A blend state changed for two draws and changed back.
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        Quad(t[1], 3, 3, 8, 0x80FF8040u);
        Quad(t[2], 6, 4, 8, 0x80FF8040u);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        Quad(t[3], 9, 5, 8, 0xC0FFFFFFu);
        // A stage state changed and changed back with no draw between.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Quad(t[4], 12, 6, 8, 0xC080FF80u);
        // Linear filtering of a magnified quad, then point sampling again.
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        Quad(t[5], 20, 20, 20, 0xFFFFFFFFu);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        Quad(t[0], 22, 22, 8, 0xFFFFFFFFu);
        // A texture changed in memory before a batch starts on another layer of its array.
        Fill(t[1], 0, 40);
        Quad(t[0], 30, 2, 8, 0xFFFFFFFFu);
        Quad(t[1], 33, 4, 8, 0xFFFFFFFFu);
        // Changed while its old contents are still waiting in a batch.
        Quad(t[2], 40, 2, 8, 0xFFFFFFFFu);
        Fill(t[2], 0, 41);
        Quad(t[2], 44, 4, 8, 0xFFFFFFFFu);
        // A read-back in the middle of the frame.
        shots.push_back(Pixels());
        Quad(t[3], 50, 30, 8, 0xFFFFFFFFu);
        // Drawing into a render-target texture and back, then drawing that texture.
        IDirect3DTexture9* rt = nullptr;
        EXPECT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &rt, nullptr),
                  D3D_OK);
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* rtSurface = nullptr;
        device_->GetRenderTarget(0, &back);
        rt->GetSurfaceLevel(0, &rtSurface);
        Quad(t[4], 1, 30, 8, 0xFFFFFFFFu);
        device_->SetRenderTarget(0, rtSurface);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40000000u, 1.0f, 0);
        Quad(t[5], 0, 0, 8, 0xFFFFFFFFu);
        Quad(t[0], 6, 6, 8, 0xFFFFFFFFu);
        device_->SetRenderTarget(0, back);
        D3DVIEWPORT9 vp{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device_->SetViewport(&vp);
        Quad(t[1], 4, 34, 8, 0xFFFFFFFFu);
        Quad(rt, 10, 28, 16, 0xFFFFFFFFu);
        Quad(t[2], 14, 32, 8, 0xFFFFFFFFu);
        rtSurface->Release();
        back->Release();
        rt->Release();
        // A texture released after its draw; a new one may take its layer.
        Quad(t[3], 26, 36, 8, 0xFFFFFFFFu);
        t[3]->Release();
        t[3] = MakeTexture(8, D3DFMT_A8R8G8B8, 1, 30);
        Quad(t[3], 28, 38, 8, 0xFFFFFFFFu);
        Quad(t[0], 30, 40, 8, 0xFFFFFFFFu);
        // Two stages, each with a texture that may be a layer.
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device_->SetTexture(1, t[4]);
        Quad(t[5], 40, 12, 8, 0xFFFFFFFFu);
        Quad(t[0], 44, 14, 8, 0xFFFFFFFFu);
        device_->SetTexture(1, t[1]);
        Quad(t[0], 48, 16, 8, 0xFFFFFFFFu);
        device_->SetTexture(1, nullptr);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // A mipmapped texture drawn small, with mip filtering.
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        Quad(t[8], 56, 2, 4, 0xFFFFFFFFu);
        Quad(t[8], 56, 8, 8, 0xFFFFFFFFu);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        Quad(t[6], 56, 20, 4, 0xFFFFFFFFu);
        Quad(t[7], 52, 24, 8, 0x80FFFFFFu);
        device_->EndScene();
        shots.push_back(Pixels());
        for (auto* texture : t) texture->Release();
        device_->Release();
        device_ = nullptr;
        return shots;
    }

    // Runs a script drawing each quad on its own with plain 2D textures, then batched with
    // array textures.
    template <typename Script>
    static auto UnbatchedThenBatched(Script script) {
        SetDrawBatching(false);
        SetTextureArrays(false);
        auto plain = script();
        SetDrawBatching(true);
        SetTextureArrays(true);
        auto batched = script();
        return std::make_pair(std::move(plain), std::move(batched));
    }

    // Reports the first few pixels that differ; returns how many do.
    static int Differing(const std::vector<std::uint32_t>& plain,
                         const std::vector<std::uint32_t>& batched, std::size_t shot) {
        int differing = 0;
        for (std::size_t i = 0; i < plain.size() && i < batched.size(); ++i)
            if (plain[i] != batched[i] && differing++ < 5)
                ADD_FAILURE() << "shot " << shot << " pixel (" << i % kWidth << ", " << i / kWidth
                              << "): " << std::hex << plain[i] << " unbatched, " << batched[i]
                              << " batched";
        return differing;
    }

    // A sprite scene bigger than one GL draw of a batch: sheets of frames drawn at whole and
    // fractional positions, scaled, tinted and translucent, with lone triangles that put the
    // following quads out of step with the draw's six-vertex pairs.
    std::vector<std::uint32_t> ManySprites() {
        BeginBlendedFrame(0xFF000000u);
        std::vector<IDirect3DTexture9*> t;
        for (std::uint32_t i = 0; i < 8; ++i) t.push_back(MakeTexture(8, D3DFMT_A8R8G8B8, 1, i));
        std::uint32_t random = 12345;
        auto next = [&](std::uint32_t n) {
            random = random * 1103515245u + 12345u;
            return (random >> 8) % n;
        };
        for (int i = 0; i < 1500; ++i) {
            if (i == 300) {
                device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
                device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            }
            if (i % 250 == 7) {
                device_->SetTexture(0, t[0]);
                const ScreenVertex tri[3] = {V(5, 5, 0xFFFFFFFFu, 0, 0),
                                             V(20, 9, 0xFFFFFFFFu, 1, 0),
                                             V(9, 20, 0xFFFFFFFFu, 0, 1)};
                EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof tri[0]),
                          D3D_OK);
            }
            const float x = static_cast<float>(next(60)) + (i % 3 == 0 ? 0.25f : 0.0f);
            const float y = static_cast<float>(next(44)) + (i % 5 == 0 ? 0.5f : 0.0f);
            const float size = i % 4 == 0 ? 12.0f : 8.0f;
            const D3DCOLOR tint = i % 2 ? 0xFFFFFFFFu : 0xC0FF8040u;
            Quad(t[next(8)], x, y, size, tint);
        }
        device_->EndScene();
        auto pixels = Pixels();
        for (auto* texture : t) texture->Release();
        device_->Release();
        device_ = nullptr;
        return pixels;
    }
};

TEST_F(GpuBatchPixels, ManySpritesBatchedMatchEachDrawnOnItsOwn) {
    const auto [plain, batched] = UnbatchedThenBatched([this] { return ManySprites(); });
    ASSERT_EQ(plain.size(), batched.size());
    EXPECT_EQ(Differing(plain, batched, 0), 0);
}

TEST_F(GpuBatchPixels, BatchedDrawingMatchesDrawingEachQuadOnItsOwn) {
    const auto [plain, batched] = UnbatchedThenBatched([this] { return Script(); });
    ASSERT_EQ(plain.size(), batched.size());
    for (std::size_t shot = 0; shot < plain.size(); ++shot) {
        ASSERT_EQ(plain[shot].size(), batched[shot].size());
        // The script must have drawn something for the comparison to mean anything.
        EXPECT_GT(Lit(plain[shot], 0xFF102030u).size(), 300u);
        EXPECT_EQ(Differing(plain[shot], batched[shot], shot), 0);
    }
}

// Arrays alone and batching alone each give the same pixels too, so neither hides the other.
TEST_F(GpuBatchPixels, ArrayTexturesAloneAndBatchingAloneMatchPlainDrawing) {
    SetDrawBatching(false);
    SetTextureArrays(false);
    const auto plain = Script();
    for (const bool arrays : {true, false}) {
        SetTextureArrays(arrays);
        SetDrawBatching(!arrays);
        EXPECT_EQ(Script(), plain) << (arrays ? "arrays only" : "batching only");
    }
}

// Streamed vertices fill one buffer after the other and come back to the first, written over
// once no draw reads it: frames over several laps of both must each show exactly their own quads.
TEST_F(GpuBatchPixels, FramesOverManyLapsOfTheStreamBuffersShowTheirOwnQuads) {
    CreateDevice();
    Setup2D();
    device_->SetTexture(0, nullptr);
    constexpr int kQuads = 2000;  // 2 000 × 168 bytes a frame: a lap every dozen frames
    for (std::uint32_t frame = 0; frame < 40; ++frame) {
        ClearTo(0xFF000000u);
        auto color = [frame](int i) {
            return 0xFF000000u | ((frame * 37u + static_cast<std::uint32_t>(i)) & 0xFFFFFFu);
        };
        for (int i = 0; i < kQuads; ++i) {
            const float x = static_cast<float>(i % static_cast<int>(kWidth));
            const float y = static_cast<float>(i / static_cast<int>(kWidth));
            const D3DCOLOR c = color(i);
            const ScreenVertex q[4] = {V(x, y + 1, c), V(x, y, c), V(x + 1, y + 1, c),
                                       V(x + 1, y, c)};
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
        }
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const auto p = Pixels();
        int wrong = 0;
        for (int i = 0; i < kQuads; ++i)
            if (p[static_cast<std::size_t>(i)] != color(i) && wrong++ < 3)
                ADD_FAILURE() << "frame " << frame << " quad " << i << ": " << std::hex
                              << p[static_cast<std::size_t>(i)] << " instead of " << color(i);
        ASSERT_EQ(wrong, 0) << "frame " << frame;
    }
}

}  // namespace
}  // namespace vemtrax::gputest
