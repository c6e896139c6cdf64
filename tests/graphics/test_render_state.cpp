// The scene bracket and the render, texture-stage and sampler state caches, checked through the
// device calls they make.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target.h"
#include "platform/clock/clock.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "tests/graphics/test_device_recording.h"

namespace vemtrax {
namespace {

// Fixture whose recorder `rec` collects the device calls the engine makes. The tests call
// rec->clear() before a step whose calls they count, so that the checks see only that step's
// calls.
class RenderStateTest : public RecordedModeTest {
  protected:
    // Sampler changes as (sampler, type, value), in order.
    std::vector<std::vector<DWORD>> SamplerCalls() const {
        // Each sampler call becomes a (stage, state, value) triple. A whole sequence can then be
        // compared with EXPECT_EQ against a brace list, in the order the calls were made.
        std::vector<std::vector<DWORD>> out;
        for (const RecordedCall& c : rec->callsOf(CallKind::SetSamplerState))
            out.push_back({c.stage, c.state, c.value});
        return out;
    }
};

// The cap sleeps each frame up to its slot on the engine clock; slow frames don't sleep and a
// frame more than a slot late restarts the schedule instead of hurrying the next ones.
TEST_F(RenderStateTest, FrameRateCapSleepsToTheNextSlot) {
    // The manual clock moves only when the test advances it or the cap sleeps on it, so sleep
    // lengths come out exact. The scoped object makes this clock the engine's clock for this test.
    platform::ManualTimeSource clock;
    platform::ScopedTimeSource scoped(&clock);
    // One simulated frame: workMs of work, then a scene and EndFrame. The clock difference across
    // EndFrame is the time the cap slept, in whole milliseconds.
    const auto frame = [&clock](std::int64_t workMs) {
        clock.AdvanceMilliseconds(workMs);
        OpenScene();
        const std::int64_t before = clock.NowNanoseconds();
        EndFrame();
        return (clock.NowNanoseconds() - before) / 1'000'000;  // milliseconds slept
    };
    EXPECT_EQ(GetFrameRateCap(), 0);
    EXPECT_EQ(frame(1), 0) << "no cap: no sleep";
    SetFrameRateCap(50);  // 20 ms slots
    EXPECT_EQ(GetFrameRateCap(), 50);
    // This frame fixes the schedule, and slot deadlines fall every 20 ms after it.
    EXPECT_EQ(frame(0), 0) << "the first frame starts the schedule";
    const std::int64_t start = clock.NowNanoseconds();
    // Each frame does 5 ms of work and sleeps the remaining 15 ms of its 20 ms slot, so ten frames
    // take exactly 200 ms.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(5), 15) << i;
    EXPECT_EQ(clock.NowNanoseconds() - start, 200'000'000);
    // Trace: the loop ends on a slot boundary T. This frame's 30 ms of work ends at T+30, 10 ms
    // past its T+20 deadline, which is less than a slot late, so it does not sleep. The next frame
    // then ends its work at T+35 and sleeps to T+40.
    EXPECT_EQ(frame(30), 0) << "a slow frame waits for nothing";
    EXPECT_EQ(frame(5), 5) << "and the next one catches up with the schedule";
    // 100 ms of work ends at T+140, 80 ms past the T+60 deadline and more than a slot late. The
    // schedule restarts there, so the next frame sleeps from T+145 to T+160.
    EXPECT_EQ(frame(100), 0);
    EXPECT_EQ(frame(5), 15) << "a frame far behind restarts the schedule";
    // A cap of 0 turns the sleep off, and a negative cap is stored as 0.
    SetFrameRateCap(0);
    EXPECT_EQ(frame(0), 0);
    SetFrameRateCap(-5);
    EXPECT_EQ(GetFrameRateCap(), 0);
}

// What the presents ask the display for; Xvfb's display has no swap control and keeps its pace.
TEST_F(RenderStateTest, VSyncSetsTheSwapIntervalOfTheNextPresents) {
    EXPECT_FALSE(GetVSync());
    OpenScene();
    EndFrame();
    // With vsync off, the present asks for swap interval 0.
    EXPECT_EQ(LastRequestedSwapInterval(), 0) << "a window shows its pictures at once";
    for (const bool on : {true, false, true}) {
        SetVSync(on);
        EXPECT_EQ(GetVSync(), on);
        OpenScene();
        EndFrame();
        EXPECT_EQ(LastRequestedSwapInterval(), on ? 1 : 0) << on;
    }
    // Vsync goes back off so that the following tests start with it off.
    SetVSync(false);
    SetSwapIntervalOverride(-1);
}

// Filter kinds as the samplers show them: kind 0 is point min and mag (1) with no mip filter (0);
// kind 1 is linear min and mag (2); kind 2 adds a linear mip filter. Both samplers 0 and 1 get
// every change, sampler 0 first.
TEST_F(RenderStateTest, TextureFilterKinds) {
    using Calls = std::vector<std::vector<DWORD>>;
    const DWORD MIN = D3DSAMP_MINFILTER, MAG = D3DSAMP_MAGFILTER, MIP = D3DSAMP_MIPFILTER;
    // The 2D set-up left point filtering and kind 0 in force.
    ASSERT_EQ(GetTextureFilter(), 0);

    SetTextureFilter(0);
    EXPECT_TRUE(SamplerCalls().empty()) << "kind 0 is already remembered";

    // An unknown kind is still remembered as the current kind, but it sends no sampler change.
    SetTextureFilter(5);
    EXPECT_TRUE(SamplerCalls().empty()) << "unknown kinds change no sampler";
    EXPECT_EQ(GetTextureFilter(), 5);
    SetTextureFilter(5);
    EXPECT_TRUE(SamplerCalls().empty());

    // The kind differs from the remembered 5, so the call goes on, but every sampler value already
    // matches the point values in the cache, so the cached setters send nothing.
    SetTextureFilter(0);  // point filtering is cached already: nothing to send
    EXPECT_TRUE(SamplerCalls().empty());
    EXPECT_EQ(GetTextureFilter(), 0);

    // Min filters go out for both samplers, then mag filters. The mip filter is already none and
    // is not sent.
    SetTextureFilter(1);
    EXPECT_EQ(SamplerCalls(),
              (Calls{{0, MIN, 2}, {1, MIN, 2}, {0, MAG, 2}, {1, MAG, 2}}));  // mip stays none
    rec->clear();

    // Kinds 1 and 2 differ only in the mip filter, so only the two mip calls are made.
    SetTextureFilter(2);
    EXPECT_EQ(SamplerCalls(), (Calls{{0, MIP, 2}, {1, MIP, 2}}));
    rec->clear();

    SetTextureFilter(0);
    EXPECT_EQ(
        SamplerCalls(),
        (Calls{{0, MIN, 1}, {1, MIN, 1}, {0, MAG, 1}, {1, MAG, 1}, {0, MIP, 0}, {1, MIP, 0}}));
}

TEST_F(RenderStateTest, FilterSetAfterAnUnknownKindIsSent) {
    // Kind 7 sends nothing, so the samplers keep kind 1's linear filters. The switch to 0 then
    // finds a different kind and different cached values, and sends all four point calls.
    SetTextureFilter(1);
    SetTextureFilter(7);
    rec->clear();
    SetTextureFilter(0);
    EXPECT_EQ(rec->count(CallKind::SetSamplerState), 4u);  // MIN and MAG to point, both samplers
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_MINFILTER), 1u);
}

TEST_F(RenderStateTest, ResetKeepsTheRememberedFilterKind) {
    SetTextureFilter(1);
    // The reset puts the sampler cache back to point but keeps the remembered kind at 1, so after
    // a reset the kind and the samplers can disagree.
    ResetSamplerStates();
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(GetTextureFilter(), 1) << "the kind is the last one SetTextureFilter was given";
    rec->clear();
    SetTextureFilter(1);  // already remembered: returns at once, the samplers stay point
    EXPECT_TRUE(SamplerCalls().empty());
}

TEST_F(RenderStateTest, BlendModeSendsDestinationFirst) {
    // The destination factor is sent before the source factor.
    SetBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    const std::vector<RecordedCall> calls = rec->callsOf(CallKind::SetRenderState);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].state, static_cast<DWORD>(D3DRS_DESTBLEND));
    EXPECT_EQ(calls[0].value, static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(calls[1].state, static_cast<DWORD>(D3DRS_SRCBLEND));
    EXPECT_EQ(calls[1].value, static_cast<DWORD>(D3DBLEND_ONE));
    // Puts back the alpha blending that the 2D set-up leaves in force.
    SetBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

TEST_F(RenderStateTest, CachedSettersSkipUnchangedValuesForcedOnesDoNot) {
    // The second call with the same value is skipped, while the forced setter sends the value even
    // though it is unchanged.
    SetRenderStateCached(D3DRS_FOGCOLOR, 0x123456);
    SetRenderStateCached(D3DRS_FOGCOLOR, 0x123456);
    EXPECT_EQ(rec->renderStateValues(D3DRS_FOGCOLOR), (std::vector<DWORD>{0x123456}));
    SetRenderStateForced(D3DRS_FOGCOLOR, 0x123456);
    EXPECT_EQ(rec->renderStateValues(D3DRS_FOGCOLOR), (std::vector<DWORD>{0x123456, 0x123456}));
    SetRenderStateCached(D3DRS_FOGCOLOR, 0);
    rec->clear();

    SetTextureStageStateCached(1, D3DTSS_CONSTANT, 9);
    SetTextureStageStateCached(1, D3DTSS_CONSTANT, 9);
    EXPECT_EQ(rec->count(CallKind::SetTextureStageState), 1u);
    SetTextureStageStateForced(1, D3DTSS_CONSTANT, 0);
    EXPECT_EQ(rec->count(CallKind::SetTextureStageState), 2u);
    rec->clear();

    // Each sampler setter writes to samplers 0 and 1, so one change makes two calls and a forced
    // one makes two more.
    SetSamplerStateCached(D3DSAMP_BORDERCOLOR, 5);
    SetSamplerStateCached(D3DSAMP_BORDERCOLOR, 5);
    EXPECT_EQ(rec->count(CallKind::SetSamplerState), 2u);  // samplers 0 and 1, once
    SetSamplerStateForced(D3DSAMP_BORDERCOLOR, 0);
    EXPECT_EQ(rec->count(CallKind::SetSamplerState), 4u);
    rec->clear();

    // Numbers outside the caches and unmanaged stages are ignored, not written out of bounds.
    SetRenderStateCached(210, 1);
    // Every call below falls outside the caches: a state number past the last one, stage 2 when
    // only stages 0 and 1 are managed, stage type 33, and sampler type 14. No device call results.
    SetRenderStateForced(0xFFFFFFFF, 1);
    SetTextureStageStateCached(2, D3DTSS_COLOROP, 1);
    SetTextureStageStateForced(0, 33, 1);
    SetSamplerStateCached(14, 1);
    EXPECT_TRUE(rec->calls().empty());
    // Reading a state number the cache does not hold gives 0.
    EXPECT_EQ(GetCachedRenderState(210), 0u);
}

TEST_F(RenderStateTest, RestoreSendsEveryManagedStateInOrder) {
    // Restore sends the 103 managed render states from 7 to 209 in ascending order, each with its
    // cached value, and skips unmanaged numbers such as 138, 153 and 196.
    RestoreRenderStates();
    const std::vector<RecordedCall> calls = rec->callsOf(CallKind::SetRenderState);
    ASSERT_EQ(calls.size(), 103u);
    EXPECT_EQ(calls.front().state, 7u);
    EXPECT_EQ(calls.back().state, 209u);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LT(calls[i - 1].state, calls[i].state);
    for (const RecordedCall& c : calls) EXPECT_EQ(c.value, GetCachedRenderState(c.state));
    // A few states the list skips.
    for (const RecordedCall& c : calls) {
        EXPECT_NE(c.state, 138u);
        EXPECT_NE(c.state, 153u);
        EXPECT_NE(c.state, 196u);
    }
    rec->clear();

    RestoreTextureStageStates();
    const std::vector<RecordedCall> stages = rec->callsOf(CallKind::SetTextureStageState);
    // The 18 managed stage types. All of stage 0 is sent before all of stage 1.
    const std::vector<DWORD> types = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                      10, 11, 22, 23, 24, 26, 27, 28, 32};
    ASSERT_EQ(stages.size(), 2 * types.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].stage, i < types.size() ? 0u : 1u);
        EXPECT_EQ(stages[i].state, types[i % types.size()]);
    }
    rec->clear();

    // Samplers interleave by type instead: for each of the types 1 to 13, sampler 0 then sampler
    // 1. That makes 26 calls, and index 2*(type-1) is sampler 0's call.
    RestoreSamplerStates();
    const std::vector<std::vector<DWORD>> samplers = SamplerCalls();
    ASSERT_EQ(samplers.size(), 26u);
    for (DWORD type = 1; type <= 13; ++type) {
        EXPECT_EQ(samplers[2 * (type - 1)],
                  (std::vector<DWORD>{0, type, GetCachedSamplerState(type)}));
        EXPECT_EQ(samplers[2 * (type - 1) + 1][0], 1u);
    }
}

TEST_F(RenderStateTest, ResetBringsTheEngineDefaults) {
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetRenderStateCached(D3DRS_AMBIENT, 0);
    SetRenderStateCached(D3DRS_FOGENABLE, 1);
    SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, 0);
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSamplerStateCached(D3DSAMP_MAXANISOTROPY, 4);
    // The three resets put both the caches and the device back to the engine defaults. Each case
    // below is checked in the cache and read back from the device.
    ResetSamplerStates();
    ResetTextureStageStates();
    ResetRenderStates();

    struct RenderCase {
        DWORD state;
        DWORD value;
    };
    for (const RenderCase& c :
         {RenderCase{D3DRS_ALPHABLENDENABLE, 1}, RenderCase{D3DRS_SRCBLEND, 5},
          RenderCase{D3DRS_DESTBLEND, 6}, RenderCase{D3DRS_AMBIENT, 0xFF808080},
          RenderCase{D3DRS_FOGENABLE, 0}, RenderCase{D3DRS_FOGEND, 1},
          RenderCase{D3DRS_COLORWRITEENABLE, 15}, RenderCase{D3DRS_STENCILMASK, 0xFFFFFFFF}}) {
        EXPECT_EQ(GetCachedRenderState(c.state), c.value) << c.state;
        DWORD onDevice = 0;
        GetDevice()->GetRenderState(static_cast<D3DRENDERSTATETYPE>(c.state), &onDevice);
        EXPECT_EQ(onDevice, c.value) << c.state;
    }
    EXPECT_EQ(GetCachedTextureStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(GetCachedTextureStageState(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(GetCachedTextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(GetCachedTextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_MAXANISOTROPY), 1u);
    rec->clear();

    // Everything is at the defaults now: a second reset sends nothing.
    ResetSamplerStates();
    // The reset only sends values that differ from the cache, so a second reset sends nothing.
    ResetTextureStageStates();
    ResetRenderStates();
    EXPECT_TRUE(rec->calls().empty());
}

TEST_F(RenderStateTest, SceneBracket) {
    EXPECT_FALSE(IsSceneOpen());
    // With no open scene, EndFrame sends no EndScene and presents nothing.
    EXPECT_EQ(EndFrame(), 0);
    EXPECT_EQ(rec->count(CallKind::Present), 0u) << "no scene, nothing presented";

    OpenScene();
    // A second OpenScene while a scene is open does not begin another scene.
    OpenScene();
    EXPECT_EQ(rec->count(CallKind::BeginScene), 1u);
    EXPECT_TRUE(IsSceneOpen());
    EXPECT_EQ(EndFrame(), D3D_OK);
    // The second EndFrame adds neither an EndScene nor a present, as the counts below show.
    EXPECT_EQ(EndFrame(), 0);
    EXPECT_EQ(rec->count(CallKind::EndScene), 1u);
    EXPECT_EQ(rec->count(CallKind::Present), 1u);
    EXPECT_FALSE(IsSceneOpen());
}

TEST_F(RenderStateTest, ClearScreenUsesTheClearColour) {
    struct Case {
        int r, g, b;
        DWORD expected;
    };
    for (const Case& c :
         {Case{0, 117, 0, 0xFF007500u}, Case{255, 0, 0, 0xFFFF0000u}, Case{1, 2, 3, 0xFF010203u}}) {
        SetClearColor(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                      static_cast<std::uint8_t>(c.b));
        EXPECT_EQ(GetClearColor(), c.expected);
    }
    SetClearColorARGB(0x12345678u);
    rec->clear();
    // ClearScreen clears the target and the depth buffer together, depth to 1.0 and stencil to 0.
    // It passes the ARGB colour as given, including its 0x12 alpha.
    EXPECT_EQ(ClearScreen(), D3D_OK);
    const std::vector<RecordedCall> clears = rec->callsOf(CallKind::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].clearFlags, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    EXPECT_EQ(clears[0].clearColor, 0x12345678u);
    EXPECT_EQ(clears[0].clearZ, 1.0f);
    EXPECT_EQ(clears[0].clearStencil, 0u);
    // Puts back the black clear colour.
    SetClearColorARGB(0xFF000000u);
}

TEST_F(RenderStateTest, ZWriteAndViewport) {
    SetZWrite(0);
    // Any nonzero value is sent as 1. Both calls reach the device because 0 and 1 differ.
    SetZWrite(7);
    EXPECT_EQ(rec->renderStateValues(D3DRS_ZWRITEENABLE), (std::vector<DWORD>{0, 1}));

    // The viewport takes its position and size from the rectangle, with a depth range of 0 to 1,
    // and the width and height become the reported screen size.
    SetViewportRect(10, 20, 300, 200);
    EXPECT_EQ(GetScreenWidth(), 300u);
    EXPECT_EQ(GetScreenHeight(), 200u);
    const std::vector<RecordedCall> vps = rec->callsOf(CallKind::SetViewport);
    ASSERT_EQ(vps.size(), 1u);
    EXPECT_EQ(vps[0].viewport.X, 10u);
    EXPECT_EQ(vps[0].viewport.Y, 20u);
    EXPECT_EQ(vps[0].viewport.MinZ, 0.0f);
    EXPECT_EQ(vps[0].viewport.MaxZ, 1.0f);
    // Puts back the full 640 x 480 viewport.
    SetViewportRect(0, 0, 640, 480);
}

TEST_F(RenderStateTest, Setup2DViewStates) {
    EXPECT_EQ(GetCachedRenderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(GetCachedRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(GetCachedRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(GetCachedSamplerState(D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(GetCachedTextureStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);

    // The set-up itself, on a fresh mode: transforms first, then blend factors destination first.
    ShutdownDevice();
    rec = SetRecordedMode();
    ASSERT_NE(rec, nullptr);
    const std::vector<RecordedCall> transforms = rec->callsOf(CallKind::SetTransform);
    ASSERT_EQ(transforms.size(), 3u);
    EXPECT_EQ(transforms[0].state, static_cast<DWORD>(D3DTS_WORLD));
    EXPECT_EQ(transforms[1].state, static_cast<DWORD>(D3DTS_VIEW));
    EXPECT_EQ(transforms[2].state, static_cast<DWORD>(D3DTS_PROJECTION));
    // The orthographic scale 2/width and 2/height maps the 640 x 480 pixel range onto the clip
    // range of -1 to 1.
    EXPECT_FLOAT_EQ(transforms[2].matrix._11, 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(transforms[2].matrix._22, 2.0f / 480.0f);
}

TEST_F(RenderStateTest, ScreenIsTheRenderTarget) {
    EXPECT_FALSE(IsRenderTargetActive());
    EXPECT_EQ(CurrentRenderImage(), SCREEN_IMAGE);
    IDirect3DSurface9* backBuffer = nullptr;
    // GetBackBuffer adds a reference to the surface, which is released after the loop.
    ASSERT_EQ(GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // Both the screen handle and the front buffer handle make the back buffer render target 0.
    for (const int screen : {SCREEN_IMAGE, FRONT_IMAGE}) {
        rec->clear();
        SetRenderImage(screen);
        const std::vector<RecordedCall> targets = rec->callsOf(CallKind::SetRenderTarget);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].stage, 0u);
        EXPECT_EQ(targets[0].object, backBuffer);
        EXPECT_FALSE(IsRenderTargetActive());
    }
    backBuffer->Release();

    // An ordinary image, or a handle naming nothing, leaves the target alone.
    const int image = CreateImage(8, 8, 1);
    rec->clear();
    // A plain image, 0, 999 and -5 have no render target, so none of them changes the target.
    for (const int h : {image, 0, 999, -5}) SetRenderImage(h);
    EXPECT_EQ(rec->count(CallKind::SetRenderTarget), 0u);
    EXPECT_EQ(CurrentRenderImage(), SCREEN_IMAGE);
    FreeImage(image);
}

}  // namespace
}  // namespace vemtrax
