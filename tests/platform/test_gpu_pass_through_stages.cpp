// Texture stages past the first with no texture bound: those that hand the current colour on
// unchanged are left out of the generated shader, the others still combine. Each case draws a
// tinted, textured quad and compares with the same quad under stage 1 disabled.
#include <cstdint>
#include <vector>

#include "test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

// One setting for texture stage 1 and the outcome it must give: sameAsDisabled true means the
// frame must match the stage-1-disabled reference pixel for pixel, false means it must differ.
struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg1, alphaArg2;
    bool sameAsDisabled;
};

// The first three cases only hand the current colour and alpha on, as texture times current,
// current times texture or a plain select of current, and must match the reference. The other four
// combine something beyond current, so they must change the picture: squaring current, for
// example, turns a channel of 0x80 into about 0x40.
const StageCase kCases[] = {
    {"modulate texture by current", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
     D3DTA_TEXTURE, D3DTA_CURRENT, true},
    {"modulate current by texture", D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_DISABLE,
     D3DTA_TEXTURE, D3DTA_CURRENT, true},
    {"select current", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
     D3DTA_CURRENT, D3DTA_TEXTURE, true},
    {"current squared", D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_MODULATE,
     D3DTA_CURRENT, D3DTA_CURRENT, false},
    {"white added", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
     D3DTA_CURRENT, false},
    {"complemented white", D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT,
     D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, false},
    {"select white", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
     D3DTA_TEXTURE, D3DTA_CURRENT, false},
};

class GpuPassThroughStages : public GpuFixture {
  protected:
    // Blending with source alpha means the alpha each stage produces shows in the read-back
    // pixels, so alpha ops are tested as well as colour ops.
    void SetUp() override {
        GpuFixture::SetUp();
        CreateDevice();
        Setup2D();
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_,
                                         nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(texture_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 8; ++x) {
                // Rows start Pitch bytes apart, which may be more than 8 * 4. For texel (3, 2) the
                // formula gives alpha 0x60 + 60 = 0x9C, red 96, green 64 and blue 80, which is
                // 0x9C604050. Each channel stays below 256 for x and y up to 7.
                auto* row = static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch;
                reinterpret_cast<std::uint32_t*>(row)[x] =
                    (0x60u + x * 20) << 24 | (x * 32) << 16 | (y * 32) << 8 | ((x + y) * 16);
            }
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    }

    void TearDown() override {
        if (texture_) texture_->Release();
        GpuFixture::TearDown();
    }

    // Two tinted quads, one of them drawn after an untinted one in the same frame.
    std::vector<std::uint32_t> Draw() {
        // The clear colour is the background that the test passes to Lit.
        ClearTo(0xFF204060u);
        device_->BeginScene();
        device_->SetTexture(0, texture_);
        // Three 16-by-16 quads at x 4, 24 and 40, spanning y 8 to 24, which makes 768 covered
        // pixels; the white middle quad is untinted, so the last tinted quad follows an untinted
        // draw.
        for (const auto& [x, color] : {std::pair{4.0f, 0xC080FF40u}, std::pair{24.0f, 0xFFFFFFFFu},
                                       std::pair{40.0f, 0x80FF8020u}}) {
            // Strip order bottom-left, top-left, bottom-right, top-right covers the quad with two
            // triangles and maps the whole texture from u, v 0 to 1.
            const ScreenVertex q[4] = {V(x, 24, color, 0, 1), V(x, 8, color, 0, 0),
                                       V(x + 16, 24, color, 1, 1), V(x + 16, 8, color, 1, 0)};
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)),
                      D3D_OK);
        }
        device_->SetTexture(0, nullptr);
        device_->EndScene();
        return Pixels();
    }

    // All six states are written, so a case leaves nothing of the case before it on that stage.
    void SetStage(DWORD stage, const StageCase& c) {
        device_->SetTextureStageState(stage, D3DTSS_COLOROP, c.colorOp);
        device_->SetTextureStageState(stage, D3DTSS_COLORARG1, c.colorArg1);
        device_->SetTextureStageState(stage, D3DTSS_COLORARG2, c.colorArg2);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, c.alphaOp);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, c.alphaArg1);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, c.alphaArg2);
    }

    // Created in SetUp and released in TearDown; it stays bound to stage 0 only during Draw.
    IDirect3DTexture9* texture_ = nullptr;
};

TEST_F(GpuPassThroughStages, StagesThatKeepTheCurrentColourMatchADisabledStage) {
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const auto reference = Draw();
    // Guards against an empty reference: of the 768 quad pixels, more than 600 must differ from
    // the clear colour.
    ASSERT_GT(Lit(reference, 0xFF204060u).size(), 600u);
    for (const StageCase& c : kCases) {
        SetStage(1, c);
        const auto pixels = Draw();
        if (c.sameAsDisabled)
            EXPECT_EQ(pixels, reference) << c.name;
        else
            EXPECT_NE(pixels, reference) << c.name;
    }
}

// Two stages that hand the colour on behind stage 0 give the same as one.
TEST_F(GpuPassThroughStages, SeveralPassThroughStagesMatchADisabledStage) {
    // Stage 1 multiplies texture by current and stage 2 selects current. Stage 3 is disabled so
    // the chain stops there.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const auto reference = Draw();
    SetStage(1, kCases[0]);
    SetStage(2, kCases[2]);
    device_->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    EXPECT_EQ(Draw(), reference);
}

}  // namespace
}  // namespace vemtrax::gputest
