// The rendering device: creation, the swap chain, the lost-device cycle and presentation.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_log.h"
#include "platform/gpu/gpu_translate.h"

#ifdef __EMSCRIPTEN__
#include "platform/clock/clock.h"
#endif

namespace vemtrax {

namespace {
int g_swapIntervalOverride = -1;
int g_lastSwapInterval = 0;
bool g_windowedLetterbox = false;
}  // namespace

void SetWindowedLetterbox(bool on) {
    g_windowedLetterbox = on;
}

bool GetWindowedLetterbox() {
    return g_windowedLetterbox;
}

void SetSwapIntervalOverride(int interval) {
    g_swapIntervalOverride = interval < 0 ? -1 : (interval == 0 ? 0 : 1);
}

int GetSwapIntervalOverride() {
    return g_swapIntervalOverride;
}

int LastRequestedSwapInterval() {
    return g_lastSwapInterval;
}

}  // namespace vemtrax

namespace vemtrax::gpu {

namespace {
// Applies the override, if any, to the context current on the window about to be swapped. A
// display without swap control (Xvfb's, for one) keeps its own pace: said once per interval.
void ApplySwapIntervalOverride(int deviceInterval) {
    g_lastSwapInterval = g_swapIntervalOverride >= 0 ? g_swapIntervalOverride : deviceInterval;
#ifdef __EMSCRIPTEN__
    // The browser shows frames at its own pace; SDL's swap interval there steers a main loop,
    // which the engine's blocking loops do not have.
    return;
#endif
    if (g_swapIntervalOverride < 0 || SDL_GL_GetSwapInterval() == g_swapIntervalOverride) return;
    static int refused = -1;
    if (SDL_GL_SetSwapInterval(g_swapIntervalOverride) != 0 && refused != g_swapIntervalOverride) {
        refused = g_swapIntervalOverride;
        GpuLog("swap interval %d refused by the display: %s", g_swapIntervalOverride,
               SDL_GetError());
    }
}

// Mesa's software rasterizer takes a window's size when the window is made current or swapped,
// not when the desktop resizes it: a frame that touched the window before a resize would be
// drawn and presented at the old size. On a size not seen before, the context leaves the window,
// so that the next MakeCurrentOn takes the window's size anew.
void FollowDrawableSize(SDL_Window* window, SDL_Window* contextWindow, SDL_GLContext context) {
    static SDL_Window* seenWindow = nullptr;
    static int seenWidth = 0, seenHeight = 0;
    if (!window) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (window == seenWindow && w == seenWidth && h == seenHeight) return;
    seenWindow = window;
    seenWidth = w;
    seenHeight = h;
    if (context && contextWindow && SDL_GL_GetCurrentWindow() == window)
        SDL_GL_MakeCurrent(contextWindow, context);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and lifetime

bool RequestGlContext() {
#ifdef __EMSCRIPTEN__
    const bool es = true;  // WebGL 2
#else
    // VEMTRAX_GL_ES=1: an OpenGL ES 3.0 context natively, which takes the browser's paths.
    const char* choice = std::getenv("VEMTRAX_GL_ES");
    const bool es = choice && std::strcmp(choice, "1") == 0;
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    return es;
}

Device::Device(Direct3D* d3d, HWND window, DWORD behaviorFlags)
    : d3d_(d3d), window_(window), behavior_(behaviorFlags) {
    d3d_->AddRef();
    created_ = std::chrono::steady_clock::now();
}

HRESULT Device::Initialize(const D3DPRESENT_PARAMETERS& params) {
    params_ = params;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    if (params_.Windowed) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
        if (params_.BackBufferFormat == D3DFMT_UNKNOWN)
            params_.BackBufferFormat = DesktopMode().Format;
    }
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0 ||
        !IsFormatSupported(FormatUse::RenderTarget, params_.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (params_.EnableAutoDepthStencil &&
        !IsFormatSupported(FormatUse::DepthStencil, params_.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;

    const bool es = RequestGlContext();
    // Like the device windows (platform/window): depth and stencil are the module's own buffers.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
#ifdef __EMSCRIPTEN__
    // The page's one canvas is the only window there is; a blit to a multisampled canvas would
    // fail, so it has none.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    contextWindow_ = window_;
#else
    // The context lives on a hidden window of the device's own, so that it stays usable when the
    // device window is destroyed before the device is released (a mode change does that).
    contextWindow_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
#endif
    if (!contextWindow_) {
        LogPlatformFailure("the GL context window");
        return D3DERR_NOTAVAILABLE;
    }
    context_ = SDL_GL_CreateContext(contextWindow_);
    if (!context_) {
        LogPlatformFailure(es ? "OpenGL ES 3.0 context creation"
                              : "OpenGL 3.3 core context creation");
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(contextWindow_, context_);
    gl_ = DetectGlFeatures();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (static_cast<GLint>(params_.BackBufferWidth) > maxTextureSize_ ||
        static_cast<GLint>(params_.BackBufferHeight) > maxTextureSize_)
        return D3DERR_NOTAVAILABLE;
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &depthFbo_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    CreateStreamRing(vertexRing_);
    CreateStreamRing(indexRing_);
    glGenSamplers(static_cast<GLsizei>(D3D_MAX_TEXTURE_STAGES), samplers_);
    // Flat shading takes the first vertex's colours, as Direct3D does. ES has neither switch: its
    // shaders always set the point size.
    if (!gl_.es) {
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glEnable(GL_PROGRAM_POINT_SIZE);
    }
    const HRESULT hr = CreateSwapChain();
    if (FAILED(hr)) return hr;
    ApplyWindowMode();
    ResetStates();
    RegisterDevice(this);
    return D3D_OK;
}

Device::~Device() {
    UnregisterDevice(this);
    if (context_) {
        MakeCurrent();
        batch_.active = false;
        for (auto& p : programs_)
            if (p.second) glDeleteProgram(p.second->id);
        programs_.clear();
        DestroySwapChain();
        glDeleteSamplers(static_cast<GLsizei>(D3D_MAX_TEXTURE_STAGES), samplers_);
        DestroyStreamRing(vertexRing_);
        DestroyStreamRing(indexRing_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteFramebuffers(1, &drawFbo_);
        glDeleteFramebuffers(1, &readFbo_);
        glDeleteFramebuffers(1, &depthFbo_);
        if (contextWindow_) SDL_GL_MakeCurrent(contextWindow_, nullptr);
        SDL_GL_DeleteContext(context_);
    } else {
        DestroySwapChain();
    }
#ifndef __EMSCRIPTEN__
    if (contextWindow_) SDL_DestroyWindow(contextWindow_);
#endif
    if (madeFullscreen_ && window_) SDL_SetWindowFullscreen(window_, 0);
    d3d_->Release();
}

ULONG Device::AddRef() {
    return ++refs_;
}

ULONG Device::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

void Device::MakeCurrent() {
    // Drawing goes to our own framebuffers, so the device window serves as well as the hidden
    // one: staying on it after a Present saves switching drawables twice a frame.
    if (context_ && SDL_GL_GetCurrentContext() == context_ &&
        (SDL_GL_GetCurrentWindow() == contextWindow_ ||
         (window_ && SDL_GL_GetCurrentWindow() == window_)))
        return;
    MakeCurrentOn(contextWindow_);
}

bool Device::MakeCurrentOn(SDL_Window* drawable) {
    if (!context_ || !drawable) return false;
    if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == drawable)
        return true;
    return SDL_GL_MakeCurrent(drawable, context_) == 0;
}

void Device::WindowDestroyed() {
    // Nothing may touch the window from now on; presenting to it fails.
    if (context_ && window_ && SDL_GL_GetCurrentContext() == context_ &&
        SDL_GL_GetCurrentWindow() == window_)
        SDL_GL_MakeCurrent(contextWindow_, context_);
    // What was drawn into the window went with it.
    if (backInWindow_) dirty_ |= kDirtyFramebuffer;
    backInWindow_ = false;
    if (frontOnDisplay_) frontValid_ = false;
    frontOnDisplay_ = false;
    windowCheck_ = -1;
    madeFullscreen_ = false;
#ifdef __EMSCRIPTEN__
    contextWindow_ = nullptr;  // it was the device window
#endif
    window_ = nullptr;
}

void Device::ResourceCreated(D3DPOOL pool, UINT bytes) {
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolObjects_;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) allocatedBytes_ += bytes;
}

void Device::ResourceDestroyed(D3DPOOL pool, UINT bytes) {
    if (pool == D3DPOOL_DEFAULT && defaultPoolObjects_ > 0) --defaultPoolObjects_;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED)
        allocatedBytes_ = allocatedBytes_ > bytes ? allocatedBytes_ - bytes : 0;
}

void Device::Forget(const void* object) {
    FlushBatch();
    // GL may hand the object's names to the next resource: nothing cached about them can stay.
    InvalidateGlCache();
    if (renderTarget_ == object) {
        renderTarget_ = backBuffer_;
        viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
        Bump(kViewportUniforms);
    }
    if (depthStencil_ == object) depthStencil_ = nullptr;
    if (pendingDepth_ == object) pendingDepth_ = nullptr;
    for (auto& t : textures_)
        if (t == object) t = nullptr;
    for (auto& s : streams_)
        if (s.buffer == object) s = StreamSource{};
    if (indices_ == object) indices_ = nullptr;
}

HRESULT Device::CreateSwapChain() {
    MakeCurrent();
    const UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
    D3DSURFACE_DESC desc{params_.BackBufferFormat,
                         D3DRTYPE_SURFACE,
                         D3DUSAGE_RENDERTARGET,
                         D3DPOOL_DEFAULT,
                         D3DMULTISAMPLE_NONE,
                         0,
                         w,
                         h};
    backBuffer_ = new Surface(this, nullptr, 0, desc, Backing::GlTexture);
    backBuffer_->owned_by_device = true;
    GLuint textures[2];
    glGenTextures(2, textures);
    std::vector<std::uint32_t> black(static_cast<std::size_t>(w) * h, 0xFF000000u);
    for (GLuint t : textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        // Opaque black reads the same as RGBA bytes.
        glTexImage2D(GL_TEXTURE_2D, 0, TextureInternalFormat(gl_), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, TransferFormat(gl_), GL_UNSIGNED_BYTE,
                     black.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    backBuffer_->setGlTexture(textures[0]);
    frontTexture_ = textures[1];
    frontValid_ = false;
    if (params_.EnableAutoDepthStencil) {
        D3DSURFACE_DESC dd{params_.AutoDepthStencilFormat,
                           D3DRTYPE_SURFACE,
                           D3DUSAGE_DEPTHSTENCIL,
                           D3DPOOL_DEFAULT,
                           D3DMULTISAMPLE_NONE,
                           0,
                           w,
                           h};
        autoDepth_ = new Surface(this, nullptr, 0, dd, Backing::GlDepth);
        autoDepth_->owned_by_device = true;
        GLuint rb;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        const GLenum internal = params_.AutoDepthStencilFormat == D3DFMT_D24S8
                                    ? GL_DEPTH24_STENCIL8
                                    : (params_.AutoDepthStencilFormat == D3DFMT_D16 ||
                                               params_.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE
                                           ? GL_DEPTH_COMPONENT16
                                           : GL_DEPTH_COMPONENT24);
        glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(w),
                              static_cast<GLsizei>(h));
        autoDepth_->setRenderbuffer(rb);
        // Depth starts cleared to the far plane.
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
        glDepthMask(GL_TRUE);
        GlClearDepth(gl_, 1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    attachedColor_ = 0;
    attachedLevel_ = -1;
    attachedDepth_ = 0;
    depthAttached_ = false;
    renderTarget_ = backBuffer_;
    depthStencil_ = autoDepth_;
    return D3D_OK;
}

void Device::DestroySwapChain() {
    backInWindow_ = false;
    frontOnDisplay_ = false;
    windowCheck_ = -1;
    windowHoldoff_ = 0;
    depthFboAttached_ = 0;
    pendingDepth_ = nullptr;
    renderTarget_ = nullptr;
    depthStencil_ = nullptr;
    delete backBuffer_;  // owned: deletes its GL texture
    backBuffer_ = nullptr;
    delete autoDepth_;
    autoDepth_ = nullptr;
    if (frontTexture_ && context_) {
        MakeCurrent();
        glDeleteTextures(1, &frontTexture_);
    }
    frontTexture_ = 0;
}

void Device::ApplyWindowMode() {
    if (!window_) return;
    if (!params_.Windowed) {
        // Full screen keeps the desktop mode and scales the picture into it (see Present).
        if (!madeFullscreen_ &&
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
            madeFullscreen_ = true;
    } else if (madeFullscreen_) {
        SDL_SetWindowFullscreen(window_, 0);
        madeFullscreen_ = false;
    }
    // The swap interval belongs to the drawable that is presented to (none in a browser, see
    // ApplySwapIntervalOverride).
#ifndef __EMSCRIPTEN__
    if (MakeCurrentOn(window_))
        SDL_GL_SetSwapInterval(params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                             : 1);
#endif
    MakeCurrent();
}

void Device::ResetStates() {
    for (DWORD s = 0; s < D3DRS_COUNT; ++s)
        renderStates_[s] = DefaultRenderState(static_cast<D3DRENDERSTATETYPE>(s));
    renderStates_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (DWORD st = 0; st < D3D_MAX_TEXTURE_STAGES; ++st)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
            stageStates_[st][t] =
                DefaultTextureStageState(st, static_cast<D3DTEXTURESTAGESTATETYPE>(t));
    for (DWORD sm = 0; sm < D3D_MAX_SAMPLERS; ++sm)
        for (DWORD t = 0; t < D3DSAMP_COUNT; ++t)
            samplerStates_[sm][t] = DefaultSamplerState(static_cast<D3DSAMPLERSTATETYPE>(t));
    for (bool& d : samplersDirty_) d = true;
    for (unsigned g = 0; g < kUniformGroupCount; ++g) Bump(static_cast<UniformGroup>(g));
    InvalidateGlCache();
    transforms_.clear();
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    material_ = D3DMATERIAL9{};
    lights_.clear();
    fvf_ = 0;
    fvfLayout_ = DecodeFvf(0);
    ForgetBindings();
    renderTarget_ = backBuffer_;
    depthStencil_ = autoDepth_;
    inScene_ = false;
}

void Device::InvalidateGlCache() {
    dirty_ = kDirtyAll;
    program_ = nullptr;
    usedProgram_ = 0;
    rasterValid_ = false;
    viewportValid_ = false;
    framebufferOk_ = false;
    attachedColor_ = 0;
    attachedLevel_ = -1;
    attachedDepth_ = 0;
    depthAttached_ = false;
    for (GLuint& t : boundTextures_) t = kUnknownBinding;
    for (GLuint& t : boundArrays_) t = kUnknownBinding;
    layerAttribsValid_ = false;
    samplersBound_ = false;
    depthFboAttached_ = 0;
    attribs_.valid = false;
}

void Device::TextureUnitZeroTaken() {
    FlushBatch();
    boundTextures_[0] = kUnknownBinding;
    boundArrays_[0] = kUnknownBinding;
}

void Device::ForgetBindings() {
    for (auto& t : textures_) t = nullptr;
    for (auto& s : streams_) s = StreamSource{};
    indices_ = nullptr;
}

void Device::WindowMinimized(bool minimized) {
    minimized_ = minimized;
    if (minimized && !params_.Windowed) needsReset_ = true;
}

// ---------------------------------------------------------------------------------------------
// Status, reset and present

HRESULT Device::TestCooperativeLevel() {
    if (!params_.Windowed && minimized_) return D3DERR_DEVICELOST;
    if (needsReset_) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

UINT Device::GetAvailableTextureMem() {
    const UINT budget = GetTextureMemoryBudget();
    return budget > allocatedBytes_ ? budget - allocatedBytes_ : 0;
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps, maxTextureSize_);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
    const D3DDISPLAYMODE desktop = DesktopMode();
    if (params_.Windowed) {
        *mode = desktop;
    } else {
        *mode = {params_.BackBufferWidth, params_.BackBufferHeight,
                 params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz
                                                    : desktop.RefreshRate,
                 params_.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    if (!params_.Windowed && minimized_) return D3DERR_DEVICELOST;
    // As on Direct3D, every default-pool resource must be released first.
    if (defaultPoolObjects_ > 0) {
        needsReset_ = true;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS p = *params;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.Windowed) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = DesktopMode().Format;
    }
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
        static_cast<GLint>(p.BackBufferWidth) > maxTextureSize_ ||
        static_cast<GLint>(p.BackBufferHeight) > maxTextureSize_ ||
        !IsFormatSupported(FormatUse::RenderTarget, p.BackBufferFormat) ||
        (p.EnableAutoDepthStencil &&
         !IsFormatSupported(FormatUse::DepthStencil, p.AutoDepthStencilFormat))) {
        needsReset_ = true;
        return D3DERR_INVALIDCALL;
    }
    MakeCurrent();
    FlushBatch();
    DestroySwapChain();
    params_ = p;
    const HRESULT hr = CreateSwapChain();
    if (FAILED(hr)) return hr;
    ApplyWindowMode();
    ResetStates();
    *params = params_;
    needsReset_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const void*) {
    if (!params_.Windowed && minimized_) return D3DERR_DEVICELOST;
    if (needsReset_) return D3DERR_DEVICELOST;
    if (windowHoldoff_ > 0) --windowHoldoff_;
    if (backInWindow_) {
        int dw = 0, dh = 0;
        if (window_) SDL_GL_GetDrawableSize(window_, &dw, &dh);
        if (!sourceRect && !destRect && (!destWindowOverride || destWindowOverride == window_) &&
            static_cast<UINT>(dw) == params_.BackBufferWidth &&
            static_cast<UINT>(dh) == params_.BackBufferHeight && MakeCurrentOn(window_)) {
            // The picture is already in the window: show it. The back buffer stays there, as
            // the window keeps its back buffer's pixels across the swap. What is shown is what
            // GetFrontBufferData gives: read back from the display when the window is on it
            // whole, else from a copy taken here.
            FlushBatch();
            frontOnDisplay_ = WindowOnDisplay();
            if (!frontOnDisplay_) {
                const auto bw = static_cast<GLint>(params_.BackBufferWidth),
                           bh = static_cast<GLint>(params_.BackBufferHeight);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       frontTexture_, 0);
                glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_RENDERBUFFER, 0);
                attachedColor_ = 0;
                attachedLevel_ = -1;
                attachedDepth_ = 0;
                depthAttached_ = false;
                dirty_ |= kDirtyFramebuffer;
                rasterValid_ = false;
                glDisable(GL_SCISSOR_TEST);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glBlitFramebuffer(0, 0, bw, bh, 0, bh, bw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            frontValid_ = true;
            CheckGlErrors("Present");
            ApplySwapIntervalOverride(
                params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
            SDL_GL_SwapWindow(window_);
#ifdef __EMSCRIPTEN__
            platform::FramePresented();
#endif
            FenceLeftStreamBuffers();
            return D3D_OK;
        }
        BackBufferToTexture();  // a part, another window or a new size: the copy below
    }
    FlushBatch();
    MakeCurrent();
    // The blits below move the draw framebuffer, the scissor and the colour mask.
    dirty_ |= kDirtyFramebuffer;
    rasterValid_ = false;
    const LONG bw = static_cast<LONG>(params_.BackBufferWidth),
               bh = static_cast<LONG>(params_.BackBufferHeight);
    RECT src{0, 0, bw, bh};
    if (sourceRect) {
        src.left = std::clamp(sourceRect->left, 0, bw);
        src.right = std::clamp(sourceRect->right, 0, bw);
        src.top = std::clamp(sourceRect->top, 0, bh);
        src.bottom = std::clamp(sourceRect->bottom, 0, bh);
        if (src.left >= src.right || src.top >= src.bottom) return D3DERR_INVALIDCALL;
    }
    HWND target = destWindowOverride ? destWindowOverride : window_;
    FollowDrawableSize(target, contextWindow_, context_);
    if (!MakeCurrentOn(target)) {
        MakeCurrent();
        return D3DERR_INVALIDCALL;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(target, &dw, &dh);
    RECT dst{0, 0, dw, dh};
    if (destRect) {
        dst = *destRect;
    } else if ((!params_.Windowed || g_windowedLetterbox) && dw > 0 && dh > 0) {
        // Full screen on the desktop mode, or a window of another size that asked for it: scale
        // with the aspect ratio kept.
        const double scale = std::min(static_cast<double>(dw) / bw, static_cast<double>(dh) / bh);
        const LONG sw = static_cast<LONG>(bw * scale), sh = static_cast<LONG>(bh * scale);
        dst = {(dw - sw) / 2, (dh - sh) / 2, (dw - sw) / 2 + sw, (dh - sh) / 2 + sh};
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           backBuffer_->glTexture(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Only a picture that leaves part of the window uncovered needs the black border.
    if (dst.left > 0 || dst.top > 0 || dst.right < dw || dst.bottom < dh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Our rows are top first; the window's are bottom first.
    const bool same = (src.right - src.left) == (dst.right - dst.left) &&
                      (src.bottom - src.top) == (dst.bottom - dst.top);
    glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dh - dst.top, dst.right,
                      dh - dst.bottom, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    // Keep what is on the display for GetFrontBufferData: a plain copy where GL has one (no
    // draw through the pipeline), a blit otherwise.
    if (gl_.copyImage) {
        glCopyImageSubData(backBuffer_->glTexture(), GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture_,
                           GL_TEXTURE_2D, 0, 0, 0, 0, bw, bh, 1);
    } else {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               frontTexture_, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glBlitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    attachedColor_ = 0;
    attachedLevel_ = -1;
    attachedDepth_ = 0;
    depthAttached_ = false;
    frontValid_ = true;
    frontOnDisplay_ = false;
    CheckGlErrors("Present");
    ApplySwapIntervalOverride(params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                            : 1);
    SDL_GL_SwapWindow(target);
#ifdef __EMSCRIPTEN__
    // The browser shows the canvas only while the program waits: a presented frame waits here.
    platform::FramePresented();
#endif
    FenceLeftStreamBuffers();
    MakeCurrent();
    return D3D_OK;
}

HRESULT Device::GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) {
    if (!status || swapChain != 0) return D3DERR_INVALIDCALL;
    // Emulated from the refresh rate: a frame is the visible lines plus a 5% blanking interval.
    const D3DDISPLAYMODE desktop = DesktopMode();
    const UINT refresh = !params_.Windowed && params_.FullScreen_RefreshRateInHz
                             ? params_.FullScreen_RefreshRateInHz
                             : (desktop.RefreshRate ? desktop.RefreshRate : 60);
    const UINT height = params_.Windowed ? desktop.Height : params_.BackBufferHeight;
    const std::uint64_t total = height + std::max<UINT>(1, height / 20);
    const std::uint64_t period = 1000000000ull / refresh;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - created_)
                             .count();
    const std::uint64_t phase = static_cast<std::uint64_t>(elapsed) % period;
    const std::uint64_t line = phase * total / period;
    status->InVBlank = line >= height ? 1 : 0;
    status->ScanLine = status->InVBlank ? 0 : static_cast<UINT>(line);
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
#ifdef __EMSCRIPTEN__
    // Until the frame is presented, waits do not hand the browser a half-drawn canvas.
    platform::FrameDrawingStarted();
#endif
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Framebuffer

bool Device::PrepareFramebuffer() {
    if (!renderTarget_) return false;
    if (!(dirty_ & kDirtyFramebuffer)) return framebufferOk_;
    MakeCurrent();
    if (InWindow(renderTarget_)) {
        if (MakeCurrentOn(window_)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            SetUpperLeft(true);
            // Nothing of ours is attached now: the next texture target attaches afresh.
            attachedColor_ = 0;
            attachedLevel_ = -1;
            attachedDepth_ = 0;
            depthAttached_ = false;
            framebufferOk_ = true;
            dirty_ &= ~kDirtyFramebuffer;
            dirty_ |= kDirtyRaster;
            return true;
        }
        BackBufferToTexture();
        MakeCurrent();
    }
    SetUpperLeft(false);
    ApplyPendingDepthClear();
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    const GLuint color = renderTarget_->glTexture();
    const GLint level = static_cast<GLint>(renderTarget_->level());
    if (color != attachedColor_ || level != attachedLevel_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, level);
        attachedColor_ = color;
        attachedLevel_ = level;
    }
    // A depth buffer smaller than the target would clip drawing to its size: leave it off then.
    // It is attached only while drawing tests depth or a clear writes it: like the window, a
    // target without one lets Mesa's software rasterizer take its rectangle path, and clips
    // primitives the same way as in the window.
    GLuint depth = 0;
    bool stencil = false;
    const bool wantDepth = depthForClear_ || renderStates_[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (wantDepth && depthStencil_ && depthStencil_->desc().Width >= renderTarget_->desc().Width &&
        depthStencil_->desc().Height >= renderTarget_->desc().Height) {
        depth = depthStencil_->glRenderbuffer();
        stencil = depthStencil_->desc().Format == D3DFMT_D24S8;
    }
    if (depth != attachedDepth_ || !depthAttached_) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                      stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, depth);
        attachedDepth_ = depth;
        depthAttached_ = true;
    }
    framebufferOk_ =
        color != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    dirty_ &= ~kDirtyFramebuffer;
    // Depth testing follows the depth attachment and the colour mask the target's format.
    dirty_ |= kDirtyRaster;
    return framebufferOk_;
}

bool Device::BindForRead(Surface* surface) {
    const GLuint tex = surface->glTexture();
    if (!tex) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex,
                           static_cast<GLint>(surface->level()));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    const bool hasDepth = depthStencil_ != nullptr;
    const bool hasStencil = hasDepth && depthStencil_->desc().Format == D3DFMT_D24S8;
    if ((flags & D3DCLEAR_ZBUFFER) && !hasDepth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !hasStencil) return D3DERR_INVALIDCALL;
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const bool wholeTarget = viewport_.X == 0 && viewport_.Y == 0 &&
                             viewport_.Width == params_.BackBufferWidth &&
                             viewport_.Height == params_.BackBufferHeight;
    // A clear of the whole back buffer starts a frame: in the window if it suits (the window
    // may have changed size since the last one), else in the texture, with nothing to copy.
    if (count == 0 && (flags & D3DCLEAR_TARGET) && wholeTarget && renderTarget_ == backBuffer_) {
        FollowDrawableSize(window_, contextWindow_, context_);
        const bool window = CanDrawInWindow();
        if (window != backInWindow_) {
            backInWindow_ = window;
            dirty_ |= kDirtyFramebuffer;
        }
    }
    depthForClear_ = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    if (depthForClear_) dirty_ |= kDirtyFramebuffer;
    const bool prepared = PrepareFramebuffer();
    if (depthForClear_) {
        depthForClear_ = false;
        dirty_ |= kDirtyFramebuffer;  // the next draw attaches depth only if it tests it
    }
    if (!prepared) return D3DERR_INVALIDCALL;
    // The masks and the scissor set here are the draw path's too.
    rasterValid_ = false;
    const bool inWindow = InWindow(renderTarget_);
    // The window has no depth buffer of ours: clear the device's own beside it.
    GLuint windowDepth = 0;
    if (inWindow && depthStencil_ && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) &&
        depthStencil_->desc().Width >= renderTarget_->desc().Width &&
        depthStencil_->desc().Height >= renderTarget_->desc().Height)
        windowDepth = depthStencil_->glRenderbuffer();
    const GLsizei targetHeight = static_cast<GLsizei>(renderTarget_->desc().Height);
    const bool alpha = FormatHasAlpha(renderTarget_->desc().Format);
    float c[4];
    ColorToFloats(color, c);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], alpha ? c[3] : 1.0f);
    glDepthMask(GL_TRUE);
    GlClearDepth(gl_, std::clamp(static_cast<double>(z), 0.0, 1.0));
    glStencilMask(0xFF);
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    GLbitfield bits = 0, depthBits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && (attachedDepth_ || windowDepth))
        depthBits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && (attachedDepth_ || windowDepth) &&
        depthStencil_->desc().Format == D3DFMT_D24S8)
        depthBits |= GL_STENCIL_BUFFER_BIT;
    if (windowDepth && count == 0 && wholeTarget) {
        // An earlier pending clear this one does not cover goes first.
        if (pendingDepth_ && (pendingDepth_ != depthStencil_ || (pendingDepthBits_ & ~depthBits))) {
            ApplyPendingDepthClear();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        pendingDepth_ = depthStencil_;
        pendingDepthBits_ = depthBits;
        pendingDepthValue_ = std::clamp(static_cast<double>(z), 0.0, 1.0);
        pendingStencil_ = static_cast<GLint>(stencil & 0xFF);
        windowDepth = 0;
        depthBits = 0;
    } else if (windowDepth) {
        ApplyPendingDepthClear();
        glDepthMask(GL_TRUE);
        GlClearDepth(gl_, std::clamp(static_cast<double>(z), 0.0, 1.0));
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
    }
    if (!windowDepth) bits |= depthBits;
    // Clears cover the viewport, cut down to the rectangles when there are some.
    const LONG vx0 = static_cast<LONG>(viewport_.X), vy0 = static_cast<LONG>(viewport_.Y);
    const LONG vx1 = vx0 + static_cast<LONG>(viewport_.Width),
               vy1 = vy0 + static_cast<LONG>(viewport_.Height);
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x0 >= x1 || y0 >= y1) return;
        if (windowDepth) {
            glScissor(x0, y0, x1 - x0, y1 - y0);
            ClearDepthAlone(depthStencil_, depthBits);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (!bits) return;
        // The window's rows count from the bottom.
        glScissor(x0, inWindow ? targetHeight - y1 : y0, x1 - x0, y1 - y0);
        glClear(bits);
    };
    if (count == 0) {
        clearRect(vx0, vy0, vx1, vy1);
    } else {
        for (DWORD i = 0; i < count; ++i)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

}  // namespace vemtrax::gpu
