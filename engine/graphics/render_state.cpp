/*
 * Keeps a process-wide shadow of Direct3D render, texture-stage and sampler states, so that
 * setting a value already held sends nothing to the device. It also tracks whether a scene is
 * open, the clear colour and the texture filter kind. Cached setters compare against the shadow
 * and forward only changes; forced setters always send and overwrite it. The Restore functions
 * re-send shadowed values through the forced path, and the Reset functions apply engine defaults
 * through the cached path. OpenScene and EndFrame pair BeginScene with EndScene and Present, and
 * g_sceneOpen stops a scene being begun or ended twice.
 */
#include "engine/graphics/render_state.h"

#include <array>
#include <cstddef>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target.h"
#include "engine/shell/checking.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

// The render states the engine manages, with their start values (Direct3D's creation defaults)
// and the engine's defaults set by ResetRenderStates.
struct ManagedRenderState {
    // The Direct3D render-state number, used directly as an index into the cache.
    DWORD state;
    // The value the cache starts with before anything has been sent.
    DWORD start;
    // The value ResetRenderStates applies.
    DWORD reset;
};

// Builds an entry whose start and reset values are the same.
constexpr ManagedRenderState Same(DWORD state, DWORD value) {
    return {state, value, value};
}

// The list of states that Caches, RestoreRenderStates, ResetRenderStates and
// ManagedRenderStateNumbers walk. Only SRCBLEND, DESTBLEND, ALPHABLENDENABLE and AMBIENT differ
// between start and reset. Render states not listed stay 0 in the cache.
constexpr std::array<ManagedRenderState, 103> kManagedRenderStates = {{
    Same(7, 1),            // ZENABLE
    Same(8, 3),            // FILLMODE
    Same(9, 2),            // SHADEMODE
    Same(14, 1),           // ZWRITEENABLE
    Same(15, 0),           // ALPHATESTENABLE
    Same(16, 1),           // LASTPIXEL
    {19, 2, 5},            // SRCBLEND: one -> source alpha
    {20, 1, 6},            // DESTBLEND: zero -> inverse source alpha
    Same(22, 3),           // CULLMODE
    Same(23, 4),           // ZFUNC
    Same(24, 0),           // ALPHAREF
    Same(25, 8),           // ALPHAFUNC
    Same(26, 0),           // DITHERENABLE
    {27, 0, 1},            // ALPHABLENDENABLE
    Same(28, 0),           // FOGENABLE
    Same(29, 0),           // SPECULARENABLE
    Same(34, 0),           // FOGCOLOR
    Same(35, 0),           // FOGTABLEMODE
    Same(36, 0),           // FOGSTART
    Same(37, 1),           // FOGEND (the integer 1, not 1.0f)
    Same(38, 1),           // FOGDENSITY (likewise)
    Same(48, 0),           // RANGEFOGENABLE
    Same(52, 0),           // STENCILENABLE
    Same(53, 1),           // STENCILFAIL
    Same(54, 1),           // STENCILZFAIL
    Same(55, 1),           // STENCILPASS
    Same(56, 8),           // STENCILFUNC
    Same(57, 0),           // STENCILREF
    Same(58, 0xFFFFFFFF),  // STENCILMASK
    Same(59, 0xFFFFFFFF),  // STENCILWRITEMASK
    Same(60, 0xFFFFFFFF),  // TEXTUREFACTOR
    Same(128, 0),          // WRAP0..WRAP7
    Same(129, 0),
    Same(130, 0),
    Same(131, 0),
    Same(132, 0),
    Same(133, 0),
    Same(134, 0),
    Same(135, 0),
    Same(136, 1),           // CLIPPING
    Same(137, 1),           // LIGHTING
    {139, 0, 0xFF808080},   // AMBIENT
    Same(140, 0),           // FOGVERTEXMODE
    Same(141, 1),           // COLORVERTEX
    Same(142, 1),           // LOCALVIEWER
    Same(143, 0),           // NORMALIZENORMALS
    Same(145, 1),           // DIFFUSEMATERIALSOURCE
    Same(146, 2),           // SPECULARMATERIALSOURCE
    Same(147, 0),           // AMBIENTMATERIALSOURCE
    Same(148, 0),           // EMISSIVEMATERIALSOURCE
    Same(151, 0),           // VERTEXBLEND
    Same(152, 0),           // CLIPPLANEENABLE
    Same(154, 0),           // POINTSIZE
    Same(155, 0),           // POINTSIZE_MIN
    Same(156, 0),           // POINTSPRITEENABLE
    Same(157, 0),           // POINTSCALEENABLE
    Same(158, 0),           // POINTSCALE_A
    Same(159, 0),           // POINTSCALE_B
    Same(160, 0),           // POINTSCALE_C
    Same(161, 1),           // MULTISAMPLEANTIALIAS
    Same(162, 0xFFFFFFFF),  // MULTISAMPLEMASK
    Same(163, 0),           // PATCHEDGESTYLE
    Same(165, 0),           // DEBUGMONITORTOKEN
    Same(166, 0),           // POINTSIZE_MAX
    Same(167, 0),           // INDEXEDVERTEXBLENDENABLE
    Same(168, 15),          // COLORWRITEENABLE
    Same(170, 0),           // TWEENFACTOR
    Same(171, 1),           // BLENDOP
    Same(172, 3),           // POSITIONDEGREE
    Same(173, 1),           // NORMALDEGREE
    Same(174, 0),           // SCISSORTESTENABLE
    Same(175, 0),           // SLOPESCALEDEPTHBIAS
    Same(176, 0),           // ANTIALIASEDLINEENABLE
    Same(178, 1),           // MINTESSELLATIONLEVEL
    Same(179, 1),           // MAXTESSELLATIONLEVEL
    Same(180, 0),           // ADAPTIVETESS_X
    Same(181, 0),           // ADAPTIVETESS_Y
    Same(182, 1),           // ADAPTIVETESS_Z
    Same(183, 0),           // ADAPTIVETESS_W
    Same(184, 0),           // ENABLEADAPTIVETESSELLATION
    Same(185, 0),           // TWOSIDEDSTENCILMODE
    Same(186, 1),           // CCW_STENCILFAIL
    Same(187, 1),           // CCW_STENCILZFAIL
    Same(188, 1),           // CCW_STENCILPASS
    Same(189, 8),           // CCW_STENCILFUNC
    Same(190, 15),          // COLORWRITEENABLE1..3
    Same(191, 15),
    Same(192, 15),
    Same(193, 0xFFFFFFFF),  // BLENDFACTOR
    Same(194, 0),           // SRGBWRITEENABLE
    Same(195, 0),           // DEPTHBIAS
    Same(198, 0),           // WRAP8..WRAP15
    Same(199, 0),
    Same(200, 0),
    Same(201, 0),
    Same(202, 0),
    Same(203, 0),
    Same(204, 0),
    Same(205, 0),
    Same(206, 0),  // SEPARATEALPHABLENDENABLE
    Same(207, 2),  // SRCBLENDALPHA
    Same(208, 1),  // DESTBLENDALPHA
    Same(209, 1),  // BLENDOPALPHA
}};

// Only stages 0 and 1 are shadowed; setters ignore higher stages and getters return 0 for them.
constexpr DWORD kStages = 2;

// Texture-stage types re-sent by RestoreTextureStageStates, in order.
constexpr std::array<DWORD, 18> kRestoredStageTypes = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                       10, 11, 22, 23, 24, 26, 27, 28, 32};

// Arrays indexed directly by state number; any entry not seeded by the constructor starts at 0.
struct Caches {
    std::array<DWORD, D3DRS_COUNT> render{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, kStages> stage{};
    std::array<DWORD, D3DSAMP_COUNT> sampler{};

    // Each pair is {type, value}. Stages 0 and 1 differ only for types 1, 4 and 11. The samplers
    // seed types 1 to 13, the range RestoreSamplerStates re-sends.
    Caches() {
        for (const auto& s : kManagedRenderStates) render[s.state] = s.start;
        const DWORD stage0[][2] = {{1, 4}, {2, 2},  {3, 1},  {4, 2},  {5, 2},
                                   {6, 1}, {11, 0}, {26, 1}, {27, 1}, {28, 1}};
        const DWORD stage1[][2] = {{1, 1}, {2, 2},  {3, 1},  {4, 1},  {5, 2},
                                   {6, 1}, {11, 1}, {26, 1}, {27, 1}, {28, 1}};
        for (const auto& e : stage0) stage[0][e[0]] = e[1];
        for (const auto& e : stage1) stage[1][e[0]] = e[1];
        const DWORD samplers[][2] = {{1, 1}, {2, 1}, {3, 1},  {4, 0},  {5, 1},  {6, 1}, {7, 0},
                                     {8, 0}, {9, 0}, {10, 1}, {11, 0}, {12, 0}, {13, 0}};
        for (const auto& e : samplers) sampler[e[0]] = e[1];
    }
};

// The caches outlive every device, like the process.
Caches& TheCaches() {
    // A function-local static, built on first use.
    static Caches caches;
    return caches;
}

// True from OpenScene's BeginScene until EndFrame or Setup2DView ends the scene.
bool g_sceneOpen = false;
// The colour ClearScreen uses; it starts as opaque black.
DWORD g_clearColor = 0xFF000000u;
// The last kind given to SetTextureFilter, including kinds it does not know.
int g_textureFilter = 0;

void SendRenderState(DWORD state, DWORD value) {
    // Without a device nothing is sent, but callers still update the cache, so the cache can hold
    // values the device never got.
    if (IDirect3DDevice9* device = GetDevice())
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void SendStageState(DWORD stage, DWORD type, DWORD value) {
    if (IDirect3DDevice9* device = GetDevice())
        device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}

void SendSamplerState(DWORD type, DWORD value) {
    if (IDirect3DDevice9* device = GetDevice()) {
        // Each sampler state goes to samplers 0 and 1 alike, so one cache entry covers both.
        device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(type), value);
        device->SetSamplerState(1, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    }
}

}  // namespace

void OpenScene() {
    // No scene is begun while a render target is active or a scene is already open.
    if (IsRenderTargetActive() || g_sceneOpen) return;
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    device->BeginScene();
    g_sceneOpen = true;
}

std::int32_t EndFrame() {
    if (!g_sceneOpen) return 0;
    IDirect3DDevice9* device = GetDevice();
    // The flag is cleared before the device check, so a missing device still ends the scene flag.
    g_sceneOpen = false;
    if (device == nullptr) return 0;
    device->EndScene();
    // Returns Present's result; with no open scene or no device, EndFrame presents nothing and
    // returns 0.
    const std::int32_t result = device->Present(nullptr, nullptr, nullptr, nullptr);
    PaceFrame();
    return result;
}

std::int32_t ClearScreen() {
    VEMTRAX_CHECK_CALL(DeviceFault());
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return D3DERR_INVALIDCALL;
    // Clears the colour to g_clearColor and the depth buffer to 1.0.
    return device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, g_clearColor, 1.0f, 0);
}

void SetClearColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Always opaque: (255, 128, 0) gives 0xFFFF8000.
    g_clearColor = 0xFF000000u | static_cast<DWORD>(red) << 16 | static_cast<DWORD>(green) << 8 |
                   static_cast<DWORD>(blue);
}

void SetClearColorARGB(std::uint32_t color) {
    g_clearColor = color;
}
std::uint32_t GetClearColor() {
    return g_clearColor;
}

bool IsSceneOpen() {
    return g_sceneOpen;
}
void SetSceneOpen(bool open) {
    // Only changes the flag; no BeginScene or EndScene is issued.
    g_sceneOpen = open;
}

// Counts every forced set, every cached set that changed a value, and every change of filter kind.
std::uint64_t g_stateCacheChanges = 0;

void SetRenderStateCached(std::uint32_t state, std::uint32_t value) {
    // Out-of-range states are ignored. The cache updates even when no device is present to receive
    // the value.
    if (state >= D3DRS_COUNT) return;
    DWORD& cached = TheCaches().render[state];
    if (cached == value) return;
    SendRenderState(state, value);
    cached = value;
    ++g_stateCacheChanges;
}

void SetRenderStateForced(std::uint32_t state, std::uint32_t value) {
    if (state >= D3DRS_COUNT) return;
    // Sends the value even when the cache already holds it.
    SendRenderState(state, value);
    TheCaches().render[state] = value;
    ++g_stateCacheChanges;
}

void SetTextureStageStateCached(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kStages || type >= D3DTSS_COUNT) return;
    DWORD& cached = TheCaches().stage[stage][type];
    if (cached == value) return;
    SendStageState(stage, type, value);
    cached = value;
    ++g_stateCacheChanges;
}

void SetTextureStageStateForced(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kStages || type >= D3DTSS_COUNT) return;
    SendStageState(stage, type, value);
    TheCaches().stage[stage][type] = value;
    ++g_stateCacheChanges;
}

void SetSamplerStateCached(std::uint32_t type, std::uint32_t value) {
    if (type >= D3DSAMP_COUNT) return;
    DWORD& cached = TheCaches().sampler[type];
    if (cached == value) return;
    SendSamplerState(type, value);
    cached = value;
    ++g_stateCacheChanges;
}

void SetSamplerStateForced(std::uint32_t type, std::uint32_t value) {
    if (type >= D3DSAMP_COUNT) return;
    SendSamplerState(type, value);
    TheCaches().sampler[type] = value;
    ++g_stateCacheChanges;
}

std::uint32_t GetCachedRenderState(std::uint32_t state) {
    // Out-of-range numbers read as 0, the same as a state that has never been set.
    return state < D3DRS_COUNT ? TheCaches().render[state] : 0;
}

std::uint32_t GetCachedTextureStageState(std::uint32_t stage, std::uint32_t type) {
    return stage < kStages && type < D3DTSS_COUNT ? TheCaches().stage[stage][type] : 0;
}

std::uint32_t GetCachedSamplerState(std::uint32_t type) {
    return type < D3DSAMP_COUNT ? TheCaches().sampler[type] : 0;
}

// The managed state numbers, in table order.
std::vector<std::uint32_t> ManagedRenderStateNumbers() {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(kManagedRenderStates.size());
    for (const ManagedRenderState& managed : kManagedRenderStates) numbers.push_back(managed.state);
    return numbers;
}

void RestoreRenderStates() {
    // Re-sends the cached value of every managed state, not its start or reset value; unmanaged
    // states are not sent.
    for (const auto& s : kManagedRenderStates)
        SetRenderStateForced(s.state, TheCaches().render[s.state]);
}

void RestoreTextureStageStates() {
    // Both stages, but only the 18 listed types.
    for (DWORD stage = 0; stage < kStages; ++stage)
        for (DWORD type : kRestoredStageTypes)
            SetTextureStageStateForced(stage, type, TheCaches().stage[stage][type]);
}

void RestoreSamplerStates() {
    // Sampler types 1 to 13, for samplers 0 and 1.
    for (DWORD type = 1; type <= 13; ++type) SetSamplerStateForced(type, TheCaches().sampler[type]);
}

void ResetRenderStates() {
    // Goes through the cached setter, so states already at their default send nothing.
    for (const auto& s : kManagedRenderStates) SetRenderStateCached(s.state, s.reset);
}

void ResetTextureStageStates() {
    for (DWORD stage = 0; stage < kStages; ++stage) {
        SetTextureStageStateCached(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetTextureStageStateCached(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetTextureStageStateCached(stage, D3DTSS_COLORARG2,
                                   stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        SetTextureStageStateCached(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        SetTextureStageStateCached(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        SetTextureStageStateCached(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        // Clears the four bump matrix entries, types BUMPENVMAT00 to BUMPENVMAT11.
        for (DWORD type = D3DTSS_BUMPENVMAT00; type <= D3DTSS_BUMPENVMAT11; ++type)
            SetTextureStageStateCached(stage, type, 0);
        // Each stage reads the texture-coordinate set with its own index.
        SetTextureStageStateCached(stage, D3DTSS_TEXCOORDINDEX, stage);
        SetTextureStageStateCached(stage, D3DTSS_BUMPENVLSCALE, 0);
        SetTextureStageStateCached(stage, D3DTSS_BUMPENVLOFFSET, 0);
        SetTextureStageStateCached(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        SetTextureStageStateCached(stage, D3DTSS_COLORARG0, 1);
        SetTextureStageStateCached(stage, D3DTSS_ALPHAARG0, 1);
        SetTextureStageStateCached(stage, D3DTSS_RESULTARG, 1);
        SetTextureStageStateCached(stage, D3DTSS_CONSTANT, 0);
    }
}

void ResetSamplerStates() {
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetSamplerStateCached(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SetSamplerStateCached(D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    SetSamplerStateCached(D3DSAMP_BORDERCOLOR, 0);
    SetSamplerStateCached(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    SetSamplerStateCached(D3DSAMP_MIPMAPLODBIAS, 0);
    SetSamplerStateCached(D3DSAMP_MAXMIPLEVEL, 0);
    SetSamplerStateCached(D3DSAMP_MAXANISOTROPY, 1);
    SetSamplerStateCached(D3DSAMP_SRGBTEXTURE, 0);
    SetSamplerStateCached(D3DSAMP_ELEMENTINDEX, 0);
    SetSamplerStateCached(D3DSAMP_DMAPOFFSET, 0);
    // The remembered filter kind stays: it is the last kind SetTextureFilter was given, whatever
    // set the filter states since.
}

void SetZWrite(std::uint8_t on) {
    // Any nonzero value turns z writing on.
    SetRenderStateCached(D3DRS_ZWRITEENABLE, on != 0 ? 1 : 0);
}

void SetBlendMode(std::uint32_t source, std::uint32_t destination) {
    SetRenderStateCached(D3DRS_DESTBLEND, destination);
    SetRenderStateCached(D3DRS_SRCBLEND, source);
}

void SetTextureFilter(int kind) {
    // A repeated kind returns before touching the samplers, even if other code has changed the
    // filter states since.
    if (kind == g_textureFilter) return;
    g_textureFilter = kind;
    ++g_stateCacheChanges;
    DWORD minMag = 0;
    DWORD mip = 0;
    switch (kind) {
        // Kind 0 is point filtering without mipmaps, kind 1 is linear without mipmaps, and kind 2
        // is linear with linear mipmaps.
        case 0:
            minMag = D3DTEXF_POINT;
            mip = D3DTEXF_NONE;
            break;
        case 1:
            minMag = D3DTEXF_LINEAR;
            mip = D3DTEXF_NONE;
            break;
        case 2:
            minMag = D3DTEXF_LINEAR;
            mip = D3DTEXF_LINEAR;
            break;
        default:
            return;  // unknown kinds are remembered but change nothing
    }
    SetSamplerStateCached(D3DSAMP_MINFILTER, minMag);
    SetSamplerStateCached(D3DSAMP_MAGFILTER, minMag);
    SetSamplerStateCached(D3DSAMP_MIPFILTER, mip);
}

int GetTextureFilter() {
    return g_textureFilter;
}

void SetViewportRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    D3DVIEWPORT9* viewport = GetViewportRecord();
    *viewport = D3DVIEWPORT9{x, y, width, height, 0.0f, 1.0f};
    if (IDirect3DDevice9* device = GetDevice()) device->SetViewport(viewport);
}

void Setup2DView() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;

    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 at(0.0f, 0.0f, 1.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    // The camera sits at the origin, looks down +z and has +y up.
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMATRIX projection;
    const D3DPRESENT_PARAMETERS* params = GetPresentParameters();
    // An orthographic view the size of the back buffer, with depth from 1 to 100.
    D3DXMatrixOrthoLH(&projection, static_cast<float>(params->BackBufferWidth),
                      static_cast<float>(params->BackBufferHeight), 1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // Stage 0 multiplies the texture by the vertex colour for both colour and alpha.
    SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
    SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);

    // Point filtering with clamped addressing, so pixels map without blur or wrap-around at the
    // edges.
    SetSamplerStateCached(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSamplerStateCached(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // 2D drawing with no depth test or lighting, blended by source alpha.
    SetRenderStateCached(D3DRS_DITHERENABLE, 0);
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_LIGHTING, 0);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    // Any open scene is ended first, because Direct3D 9 does not allow Present inside
    // BeginScene/EndScene.
    if (g_sceneOpen) {
        device->EndScene();
        g_sceneOpen = false;
    }
    // Clears to transparent black and presents once, without PaceFrame.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vemtrax
