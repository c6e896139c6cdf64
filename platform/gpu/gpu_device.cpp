// The rendering device: swap chain, state, drawing, surface copies and the lost-device cycle.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"

namespace vemtrax::gpu {

namespace {

float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

constexpr GLuint kUnknownBinding = ~0u;
constexpr std::size_t kVertexRingBytes = 4u << 20;
constexpr std::size_t kIndexRingBytes = 1u << 20;
// A batch is one GL draw with 16-bit indices; a single draw bigger than this gains nothing.
constexpr UINT kBatchVertexLimit = 0xFFFF;
constexpr UINT kBatchableDrawVertices = 256;

}  // namespace

UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
    if (primitives == 0) return 0;
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
    }
    return 0;
}

namespace {

bool ValidPrimitive(D3DPRIMITIVETYPE type) {
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

GLenum GlMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST:
            return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

GLenum GlBlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum GlCompare(DWORD f) {
    // Direct3D's compare functions are GL's in the same order, one higher.
    if (f < D3DCMP_NEVER || f > D3DCMP_ALWAYS) return GL_ALWAYS;
    return GL_NEVER + (f - D3DCMP_NEVER);
}

GLint GlAddress(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE:
            return epoxy_gl_version() >= 44 ||
                           epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge")
                       ? GL_MIRROR_CLAMP_TO_EDGE
                       : GL_MIRRORED_REPEAT;
        default:
            return GL_REPEAT;
    }
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

bool ValidTransformState(DWORD s) {
    return s == D3DTS_VIEW || s == D3DTS_PROJECTION ||
           (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) || (s >= 256 && s < 512);
}

}  // namespace

VertexLayout DecodeFvf(DWORD fvf) {
    VertexLayout l;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            offset = 12;
            break;
        case D3DFVF_XYZRHW:
            l.pretransformed = true;
            l.positionSize = 4;
            offset = 16;
            break;
        case D3DFVF_XYZW:
            l.positionSize = 4;
            offset = 16;
            break;
        case D3DFVF_XYZB1:
            offset = 16;
            break;
        case D3DFVF_XYZB2:
            offset = 20;
            break;
        case D3DFVF_XYZB3:
            offset = 24;
            break;
        case D3DFVF_XYZB4:
            offset = 28;
            break;
        case D3DFVF_XYZB5:
            offset = 32;
            break;
        default:
            return l;  // no position: nothing can be drawn
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normalOffset = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.psizeOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specularOffset = static_cast<int>(offset);
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8) return l;
    static const int kSizes[4] = {2, 3, 4, 1};
    for (int i = 0; i < l.texCount; ++i) {
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = static_cast<int>(offset);
        offset += static_cast<UINT>(l.texSize[i]) * 4;
    }
    l.size = offset;
    l.valid = true;
    return l;
}

// ---------------------------------------------------------------------------------------------
// Creation and lifetime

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

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The context lives on a hidden window of the device's own, so that it stays usable when the
    // device window is destroyed before the device is released (a mode change does that).
    contextWindow_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!contextWindow_) return D3DERR_NOTAVAILABLE;
    context_ = SDL_GL_CreateContext(contextWindow_);
    if (!context_) return D3DERR_NOTAVAILABLE;
    SDL_GL_MakeCurrent(contextWindow_, context_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (static_cast<GLint>(params_.BackBufferWidth) > maxTextureSize_ ||
        static_cast<GLint>(params_.BackBufferHeight) > maxTextureSize_)
        return D3DERR_NOTAVAILABLE;
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vertexRing_.id);
    glGenBuffers(1, &indexRing_.id);
    glGenSamplers(static_cast<GLsizei>(D3D_MAX_TEXTURE_STAGES), samplers_);
    // Flat shading takes the first vertex's colours, as Direct3D does.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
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
        glDeleteBuffers(1, &vertexRing_.id);
        glDeleteBuffers(1, &indexRing_.id);
        glDeleteVertexArrays(1, &vao_);
        glDeleteFramebuffers(1, &drawFbo_);
        glDeleteFramebuffers(1, &readFbo_);
        SDL_GL_MakeCurrent(contextWindow_, nullptr);
        SDL_GL_DeleteContext(context_);
    } else {
        DestroySwapChain();
    }
    if (contextWindow_) SDL_DestroyWindow(contextWindow_);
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
    madeFullscreen_ = false;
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
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                     0, GL_BGRA, GL_UNSIGNED_BYTE, black.data());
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
        glClearDepth(1.0);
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
    // The swap interval belongs to the drawable that is presented to.
    if (MakeCurrentOn(window_))
        SDL_GL_SetSwapInterval(params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                             : 1);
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
    ReleaseBindings();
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
    samplersBound_ = false;
    attribs_.valid = false;
}

void Device::TextureUnitZeroTaken() {
    FlushBatch();
    boundTextures_[0] = kUnknownBinding;
}

void Device::ReleaseBindings() {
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
    if (!MakeCurrentOn(target)) {
        MakeCurrent();
        return D3DERR_INVALIDCALL;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(target, &dw, &dh);
    RECT dst{0, 0, dw, dh};
    if (destRect) {
        dst = *destRect;
    } else if (!params_.Windowed && dw > 0 && dh > 0) {
        // Full screen on the desktop mode: scale up with the aspect ratio kept.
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
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Our rows are top first; the window's are bottom first.
    const bool same = (src.right - src.left) == (dst.right - dst.left) &&
                      (src.bottom - src.top) == (dst.bottom - dst.top);
    glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dh - dst.top, dst.right,
                      dh - dst.bottom, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    // Keep what is on the display for GetFrontBufferData.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTexture_,
                           0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBlitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    attachedColor_ = 0;
    attachedLevel_ = -1;
    attachedDepth_ = 0;
    depthAttached_ = false;
    frontValid_ = true;
    SDL_GL_SwapWindow(target);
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
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    const GLuint color = renderTarget_->glTexture();
    const GLint level = static_cast<GLint>(renderTarget_->level());
    if (color != attachedColor_ || level != attachedLevel_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, level);
        attachedColor_ = color;
        attachedLevel_ = level;
    }
    // A depth buffer smaller than the target would clip drawing to its size: leave it off then.
    GLuint depth = 0;
    bool stencil = false;
    if (depthStencil_ && depthStencil_->desc().Width >= renderTarget_->desc().Width &&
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
    if (!PrepareFramebuffer()) return D3DERR_INVALIDCALL;
    // The masks and the scissor set here are the draw path's too.
    rasterValid_ = false;
    const bool alpha = FormatHasAlpha(renderTarget_->desc().Format);
    float c[4];
    ColorToFloats(color, c);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], alpha ? c[3] : 1.0f);
    glDepthMask(GL_TRUE);
    glClearDepth(std::clamp(static_cast<double>(z), 0.0, 1.0));
    glStencilMask(0xFF);
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && attachedDepth_) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && attachedDepth_) bits |= GL_STENCIL_BUFFER_BIT;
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
        glScissor(x0, y0, x1 - x0, y1 - y0);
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

// ---------------------------------------------------------------------------------------------
// State

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix || !ValidTransformState(state)) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        Bump(kTexMatUniforms);
    } else {
        Bump(kTransformUniforms);
        // Lights are moved into camera space by the view matrix.
        if (state == D3DTS_VIEW) Bump(kLightUniforms);
    }
    return D3D_OK;
}

D3DMATRIX Device::TransformOf(DWORD state) const {
    auto it = transforms_.find(state);
    if (it != transforms_.end()) return it->second;
    return Identity();
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || !ValidTransformState(state)) return D3DERR_INVALIDCALL;
    *matrix = TransformOf(state);
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport || !renderTarget_) return D3DERR_INVALIDCALL;
    const auto& d = renderTarget_->desc();
    if (viewport->Width == 0 || viewport->Height == 0 ||
        static_cast<std::uint64_t>(viewport->X) + viewport->Width > d.Width ||
        static_cast<std::uint64_t>(viewport->Y) + viewport->Height > d.Height ||
        !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    dirty_ |= kDirtyViewport;
    Bump(kViewportUniforms);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    if (renderStates_[state] == value) return D3D_OK;
    renderStates_[state] = value;
    RenderStateChanged(state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    if (stageStates_[stage][type] == value) return D3D_OK;
    stageStates_[stage][type] = value;
    if (type == D3DTSS_CONSTANT)
        Bump(kStageConstUniforms);
    else
        dirty_ |= kDirtyShader;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    if (samplerStates_[sampler][type] == value) return D3D_OK;
    samplerStates_[sampler][type] = value;
    if (sampler < D3D_MAX_TEXTURE_STAGES) samplersDirty_[sampler] = true;
    dirty_ |= kDirtySamplers;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    auto* t = dynamic_cast<Texture*>(texture);
    if (texture && !t) return D3DERR_INVALIDCALL;
    // Bindings are weak: a texture released while bound simply unbinds itself.
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    Bump(kMaterialUniforms);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights_[index].light = *light;
    dirty_ |= kDirtyShader;
    Bump(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default one: white, directional, along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        it = lights_.emplace(index, slot).first;
    }
    it->second.enabled = enable != 0;
    dirty_ |= kDirtyShader;
    Bump(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 1 : 0;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Drawing

ShaderConfig Device::BuildConfig(const VertexLayout& layout) const {
    ShaderConfig c{};
    const DWORD* rs = renderStates_;
    c.pretransformed = layout.pretransformed;
    c.positionW = !layout.pretransformed && layout.positionSize == 4;
    c.lighting = !layout.pretransformed && rs[D3DRS_LIGHTING] != 0;
    c.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
    c.fogEnable = rs[D3DRS_FOGENABLE] != 0;
    if (c.fogEnable) {
        c.fogMode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                          : rs[D3DRS_FOGVERTEXMODE];
        if (c.fogMode > D3DFOG_LINEAR) c.fogMode = D3DFOG_NONE;
        c.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    }
    c.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    c.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    c.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    c.hasDiffuse = layout.diffuseOffset >= 0;
    c.hasSpecular = layout.specularOffset >= 0;
    c.hasNormal = layout.normalOffset >= 0;
    c.hasPointSize = layout.psizeOffset >= 0;
    if (c.lighting) {
        c.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        const bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
        c.diffuseSource = colorVertex ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.ambientSource = colorVertex ? rs[D3DRS_AMBIENTMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.specularSource = colorVertex ? rs[D3DRS_SPECULARMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.emissiveSource = colorVertex ? rs[D3DRS_EMISSIVEMATERIALSOURCE] : D3DMCS_MATERIAL;
        for (const auto& [index, slot] : lights_) {
            if (!slot.enabled || c.lightCount >= 8) continue;
            c.lightTypes[c.lightCount++] = slot.light.Type;
        }
    }
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        const DWORD* ts = stageStates_[i];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] == 0 ||
            ts[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        StageConfig& st = c.stages[i];
        st.colorOp = ts[D3DTSS_COLOROP];
        st.colorArg0 = ts[D3DTSS_COLORARG0];
        st.colorArg1 = ts[D3DTSS_COLORARG1];
        st.colorArg2 = ts[D3DTSS_COLORARG2];
        st.alphaOp = ts[D3DTSS_ALPHAOP];
        st.alphaArg0 = ts[D3DTSS_ALPHAARG0];
        st.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        st.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        st.resultArg = ts[D3DTSS_RESULTARG];
        st.texCoordSet = std::min<DWORD>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7);
        st.texGen = layout.pretransformed ? 0 : ((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
        st.texCoordSize = static_cast<int>(st.texCoordSet) < layout.texCount
                              ? static_cast<std::uint32_t>(layout.texSize[st.texCoordSet])
                              : 0;
        st.transformFlags = ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 0x1FF;
        st.textureBound = textures_[i] != nullptr;
        c.stageCount = i + 1;
    }
    return c;
}

Program* Device::ProgramFor(const ShaderConfig& config) {
    const ShaderKey key = KeyOf(config);
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        it = programs_.emplace(key, BuildProgram(config)).first;
        usedProgram_ = 0;  // building leaves the new program in use
    }
    return it->second.get();
}

void Device::RenderStateChanged(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ZENABLE:
        case D3DRS_ZFUNC:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_BLENDOP:
        case D3DRS_SEPARATEALPHABLENDENABLE:
        case D3DRS_SRCBLENDALPHA:
        case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOPALPHA:
        case D3DRS_BLENDFACTOR:
        case D3DRS_CULLMODE:
        case D3DRS_FILLMODE:
        case D3DRS_COLORWRITEENABLE:
            dirty_ |= kDirtyRaster;
            break;
        case D3DRS_LIGHTING:
        case D3DRS_SPECULARENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
        case D3DRS_RANGEFOGENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_SHADEMODE:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_LOCALVIEWER:
        case D3DRS_COLORVERTEX:
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE:
            dirty_ |= kDirtyShader;
            break;
        case D3DRS_POINTSIZE:
        case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSIZE_MAX:
            Bump(kPointSizeUniforms);
            break;
        case D3DRS_AMBIENT:
            Bump(kMaterialUniforms);
            break;
        case D3DRS_TEXTUREFACTOR:
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
            Bump(kPixelUniforms);
            break;
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
            Bump(kFogUniforms);
            break;
        case D3DRS_LASTPIXEL:
            break;  // read by each line draw, which is never batched
        default:
            // Not read by drawing today; should that change, it is still applied.
            dirty_ |= kDirtyAll;
            for (unsigned g = 0; g < kUniformGroupCount; ++g) Bump(static_cast<UniformGroup>(g));
            break;
    }
}

void Device::ApplyRasterState() {
    const DWORD* rs = renderStates_;
    GlRaster r;
    r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && attachedDepth_;
    r.depthFunc = GlCompare(rs[D3DRS_ZFUNC]);
    r.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    auto factors = [](DWORD src, DWORD dst, GLenum& s, GLenum& d) {
        if (src == D3DBLEND_BOTHSRCALPHA) {
            s = GL_SRC_ALPHA;
            d = GL_ONE_MINUS_SRC_ALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            s = GL_ONE_MINUS_SRC_ALPHA;
            d = GL_SRC_ALPHA;
        } else {
            s = GlBlend(src);
            d = GlBlend(dst);
        }
    };
    factors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], r.blendSrc, r.blendDst);
    r.blendOp = r.blendOpAlpha = GlBlendOp(rs[D3DRS_BLENDOP]);
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        factors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], r.blendSrcAlpha,
                r.blendDstAlpha);
        r.blendOpAlpha = GlBlendOp(rs[D3DRS_BLENDOPALPHA]);
    } else {
        r.blendSrcAlpha = r.blendSrc;
        r.blendDstAlpha = r.blendDst;
    }
    r.blendFactor = rs[D3DRS_BLENDFACTOR];
    // Our targets hold Direct3D's rows top first, so a triangle clockwise on the screen is
    // counter-clockwise in GL's window coordinates.
    r.cull = rs[D3DRS_CULLMODE] == D3DCULL_CCW  ? GL_BACK
             : rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT
                                                : GL_NONE;
    r.polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                    : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                              : GL_FILL;
    const bool alpha = FormatHasAlpha(renderTarget_->desc().Format);
    r.colorMask = rs[D3DRS_COLORWRITEENABLE] & (alpha ? 0xF : 0x7);

    const bool all = !rasterValid_;
    GlRaster& a = raster_;
    if (all || r.depthTest != a.depthTest) {
        if (r.depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (r.depthTest && (all || !a.depthTest || r.depthFunc != a.depthFunc))
        glDepthFunc(r.depthFunc);
    if (r.depthTest && (all || !a.depthTest || r.depthWrite != a.depthWrite))
        glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || r.blend != a.blend) {
        if (r.blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    if (r.blend) {
        if (all || !a.blend || r.blendSrc != a.blendSrc || r.blendDst != a.blendDst ||
            r.blendSrcAlpha != a.blendSrcAlpha || r.blendDstAlpha != a.blendDstAlpha)
            glBlendFuncSeparate(r.blendSrc, r.blendDst, r.blendSrcAlpha, r.blendDstAlpha);
        if (all || !a.blend || r.blendOp != a.blendOp || r.blendOpAlpha != a.blendOpAlpha)
            glBlendEquationSeparate(r.blendOp, r.blendOpAlpha);
        if (all || !a.blend || r.blendFactor != a.blendFactor) {
            float bf[4];
            ColorToFloats(r.blendFactor, bf);
            glBlendColor(bf[0], bf[1], bf[2], bf[3]);
        }
    }
    if (all || r.cull != a.cull) {
        if (r.cull == GL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.cull);
        }
    }
    if (all || r.polygonMode != a.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
    if (all || r.colorMask != a.colorMask)
        glColorMask((r.colorMask & 1) != 0, (r.colorMask & 2) != 0, (r.colorMask & 4) != 0,
                    (r.colorMask & 8) != 0);
    if (all) {
        glFrontFace(GL_CCW);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
    }
    // What is not applied while a test or blend is off is applied when it comes back on.
    if (!r.depthTest) {
        r.depthFunc = a.depthFunc;
        r.depthWrite = a.depthWrite;
    }
    if (!r.blend) {
        r.blendSrc = a.blendSrc;
        r.blendDst = a.blendDst;
        r.blendSrcAlpha = a.blendSrcAlpha;
        r.blendDstAlpha = a.blendDstAlpha;
        r.blendOp = a.blendOp;
        r.blendOpAlpha = a.blendOpAlpha;
        r.blendFactor = a.blendFactor;
    }
    raster_ = r;
    rasterValid_ = true;
}

void Device::ApplyViewport(bool pretransformed) {
    const GLint vp[4] = {static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                         static_cast<GLsizei>(viewport_.Width),
                         static_cast<GLsizei>(viewport_.Height)};
    const double range[2] = {pretransformed ? 0.0 : viewport_.MinZ,
                             pretransformed ? 1.0 : viewport_.MaxZ};
    if (!viewportValid_ || std::memcmp(vp, glViewport_, sizeof vp) != 0)
        glViewport(vp[0], vp[1], vp[2], vp[3]);
    if (!viewportValid_ || range[0] != glDepthRange_[0] || range[1] != glDepthRange_[1])
        glDepthRange(range[0], range[1]);
    std::memcpy(glViewport_, vp, sizeof vp);
    glDepthRange_[0] = range[0];
    glDepthRange_[1] = range[1];
    viewportValid_ = true;
}

void Device::UploadUniforms(Program& p, const ShaderConfig& c, bool shift) {
    const DWORD* rs = renderStates_;
    const Program::Locations& loc = p.loc;
    // True once per group and program until the group's state changes again.
    auto stale = [&](UniformGroup g) {
        if (p.uploaded[g] == versions_[g]) return false;
        p.uploaded[g] = versions_[g];
        return true;
    };
    if (stale(kViewportUniforms))
        glUniform4f(loc.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                    static_cast<float>(std::max<DWORD>(viewport_.Width, 1)),
                    static_cast<float>(std::max<DWORD>(viewport_.Height, 1)));
    // Half a pixel moves Direct3D's integer pixel centres onto GL's; the 1/64 less keeps line ends
    // off the exact centres, where rasterizers break the diamond-exit tie differently.
    const float half = shift ? 0.5f - 1.0f / 64.0f : 0.0f;
    if (p.shift != half) {
        glUniform2f(loc.shift, half, half);
        p.shift = half;
    }
    if (stale(kPointSizeUniforms)) {
        float size = AsFloat(rs[D3DRS_POINTSIZE]);
        const float minSize = AsFloat(rs[D3DRS_POINTSIZE_MIN]),
                    maxSize = AsFloat(rs[D3DRS_POINTSIZE_MAX]);
        if (!(size >= minSize)) size = minSize;
        if (maxSize > 0 && size > maxSize) size = maxSize;
        if (!(size >= 1.0f)) size = 1.0f;
        glUniform1f(loc.pointSize, size);
    }
    if (!c.pretransformed && stale(kTransformUniforms)) {
        const D3DXMATRIX world = TransformOf(D3DTS_WORLD), view = TransformOf(D3DTS_VIEW),
                         proj = TransformOf(D3DTS_PROJECTION);
        const D3DXMATRIX wv = world * view;
        const D3DXMATRIX wvp = wv * proj;
        glUniformMatrix4fv(loc.wvp, 1, GL_FALSE, &wvp.m[0][0]);
        glUniformMatrix4fv(loc.wv, 1, GL_FALSE, &wv.m[0][0]);
        D3DXMATRIX inv;
        D3DXMATRIX normal = wv;
        if (D3DXMatrixInverse(&inv, nullptr, &wv)) D3DXMatrixTranspose(&normal, &inv);
        float n3[9];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) n3[r * 3 + col] = normal.m[r][col];
        glUniformMatrix3fv(loc.normalMat, 1, GL_FALSE, n3);
    }
    if (stale(kTexMatUniforms)) {
        for (unsigned i = 0; i < c.stageCount; ++i) {
            if ((c.stages[i].transformFlags & 0xFF) == 0) continue;
            const D3DXMATRIX t = TransformOf(D3DTS_TEXTURE0 + i);
            glUniformMatrix4fv(loc.texMat[i], 1, GL_FALSE, &t.m[0][0]);
        }
    }
    if (stale(kStageConstUniforms)) {
        for (unsigned i = 0; i < c.stageCount; ++i) {
            float k[4];
            ColorToFloats(stageStates_[i][D3DTSS_CONSTANT], k);
            glUniform4fv(loc.stageConst[i], 1, k);
        }
    }
    if (c.lighting && stale(kMaterialUniforms)) {
        glUniform4fv(loc.matDiffuse, 1, &material_.Diffuse.r);
        glUniform4fv(loc.matAmbient, 1, &material_.Ambient.r);
        glUniform4fv(loc.matSpecular, 1, &material_.Specular.r);
        glUniform4fv(loc.matEmissive, 1, &material_.Emissive.r);
        glUniform1f(loc.matPower, material_.Power);
        float amb[4];
        ColorToFloats(rs[D3DRS_AMBIENT], amb);
        glUniform4fv(loc.globalAmbient, 1, amb);
    }
    if (c.lighting && stale(kLightUniforms)) {
        const D3DXMATRIX view = TransformOf(D3DTS_VIEW);
        unsigned n = 0;
        for (const auto& [index, slot] : lights_) {
            if (!slot.enabled || n >= c.lightCount) continue;
            const D3DLIGHT9& l = slot.light;
            glUniform4fv(loc.lightDiffuse[n], 1, &l.Diffuse.r);
            glUniform4fv(loc.lightSpecular[n], 1, &l.Specular.r);
            glUniform4fv(loc.lightAmbient[n], 1, &l.Ambient.r);
            // Lights are given in world space; the shader lights in camera space.
            D3DXVECTOR3 pos(l.Position), dir(l.Direction);
            D3DXVec3TransformCoord(&pos, &pos, &view);
            D3DXVec3TransformNormal(&dir, &dir, &view);
            glUniform3f(loc.lightPos[n], pos.x, pos.y, pos.z);
            glUniform3f(loc.lightDir[n], dir.x, dir.y, dir.z);
            glUniform1f(loc.lightRange[n], l.Range > 0 ? l.Range : 1e30f);
            glUniform3f(loc.lightAtten[n], l.Attenuation0, l.Attenuation1, l.Attenuation2);
            glUniform3f(loc.lightSpot[n], std::cos(l.Theta / 2), std::cos(l.Phi / 2), l.Falloff);
            ++n;
        }
    }
    if (stale(kPixelUniforms)) {
        float tf[4];
        ColorToFloats(rs[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(loc.tFactor, 1, tf);
        glUniform1f(loc.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
        glUniform1i(loc.alphaFunc, static_cast<GLint>(rs[D3DRS_ALPHAFUNC]));
    }
    if (c.fogEnable && stale(kFogUniforms)) {
        float fc[4];
        ColorToFloats(rs[D3DRS_FOGCOLOR], fc);
        glUniform4fv(loc.fogColor, 1, fc);
        glUniform3f(loc.fogParams, AsFloat(rs[D3DRS_FOGSTART]), AsFloat(rs[D3DRS_FOGEND]),
                    AsFloat(rs[D3DRS_FOGDENSITY]));
    }
}

void Device::BindTextures(const ShaderConfig& c) {
    GLuint ids[D3D_MAX_TEXTURE_STAGES] = {};
    // Uploads first: they use unit 0 and leave it holding the uploaded texture.
    for (unsigned i = 0; i < c.stageCount; ++i)
        if (c.stages[i].textureBound) ids[i] = static_cast<Texture*>(textures_[i])->Prepare();
    if (!samplersBound_) {
        for (GLuint i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) glBindSampler(i, samplers_[i]);
        samplersBound_ = true;
    }
    bool unitMoved = false;
    for (unsigned i = 0; i < c.stageCount; ++i) {
        if (!ids[i]) continue;
        if (boundTextures_[i] != ids[i]) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, ids[i]);
            boundTextures_[i] = ids[i];
            unitMoved = unitMoved || i != 0;
        }
        if (!samplersDirty_[i]) continue;
        const DWORD* ss = samplerStates_[i];
        const GLuint s = samplers_[i];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW]));
        float border[4];
        ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        const bool magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        GLint minFilter;
        switch (ss[D3DSAMP_MIPFILTER]) {
            case D3DTEXF_NONE:
                minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
                break;
            case D3DTEXF_POINT:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
                break;
            default:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
                break;
        }
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
        samplersDirty_[i] = false;
    }
    // The resource code binds on unit 0 and expects to find it active.
    if (unitMoved) glActiveTexture(GL_TEXTURE0);
}

void Device::SetupAttributes(GLuint buffer, DWORD fvf, const VertexLayout& l, UINT stride,
                             std::size_t base) {
    if (attribs_.valid && attribs_.buffer == buffer && attribs_.fvf == fvf &&
        attribs_.stride == stride && attribs_.base == base)
        return;
    attribs_ = {true, buffer, fvf, stride, base};
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto ptr = [&](int offset) {
        return reinterpret_cast<const void*>(base + static_cast<std::size_t>(offset));
    };
    const GLsizei st = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, l.positionSize, GL_FLOAT, GL_FALSE, st, ptr(0));
    if (l.normalOffset >= 0) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, st, ptr(l.normalOffset));
    } else {
        glDisableVertexAttribArray(1);
        glVertexAttrib3f(1, 0, 0, 0);
    }
    // Colours are stored B, G, R, A in memory: GL_BGRA reads them in that order.
    if (l.diffuseOffset >= 0) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(l.diffuseOffset));
    } else {
        glDisableVertexAttribArray(2);
        glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (l.specularOffset >= 0) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(l.specularOffset));
    } else {
        glDisableVertexAttribArray(3);
        glVertexAttrib4f(3, 0, 0, 0, 0);
    }
    if (l.psizeOffset >= 0) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, st, ptr(l.psizeOffset));
    } else {
        glDisableVertexAttribArray(4);
        glVertexAttrib1f(4, 1);
    }
    for (int i = 0; i < 8; ++i) {
        const GLuint loc = static_cast<GLuint>(5 + i);
        if (i < l.texCount) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, l.texSize[i], GL_FLOAT, GL_FALSE, st, ptr(l.texOffset[i]));
        } else {
            glDisableVertexAttribArray(loc);
            glVertexAttrib4f(loc, 0, 0, 0, 1);
        }
    }
}

std::size_t Device::StreamUpload(StreamRing& ring, GLenum target, const void* data,
                                 std::size_t bytes, std::size_t align) {
    glBindBuffer(target, ring.id);
    const std::size_t floor = target == GL_ARRAY_BUFFER ? kVertexRingBytes : kIndexRingBytes;
    std::size_t at = (ring.pos + align - 1) / align * align;
    if (ring.size == 0 || at + bytes > ring.size) {
        // Orphan the storage: draws still reading the old one keep it, we write to fresh memory.
        ring.size = std::max(floor, bytes);
        glBufferData(target, static_cast<GLsizeiptr>(ring.size), nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    void* dst = glMapBufferRange(
        target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (dst) {
        std::memcpy(dst, data, bytes);
        glUnmapBuffer(target);
    } else {
        glBufferSubData(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    }
    ring.pos = at + bytes;
    return at;
}

std::uint32_t Device::TextureMask() const {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i)
        if (textures_[i]) mask |= 1u << i;
    return mask;
}

bool Device::PrepareDraw(const VertexLayout& layout, bool shift) {
    if (!PrepareFramebuffer()) return false;
    const std::uint32_t textures = TextureMask();
    if ((dirty_ & kDirtyShader) || !program_ || configFvf_ != fvf_ || configTextures_ != textures) {
        config_ = BuildConfig(layout);
        program_ = ProgramFor(config_);
        configFvf_ = fvf_;
        configTextures_ = textures;
        if (!program_) return false;
    }
    if (!rasterValid_ || (dirty_ & kDirtyRaster)) ApplyRasterState();
    ApplyViewport(layout.pretransformed);
    if (usedProgram_ != program_->id) {
        glUseProgram(program_->id);
        usedProgram_ = program_->id;
    }
    UploadUniforms(*program_, config_, shift);
    BindTextures(config_);
    dirty_ = 0;
    return true;
}

void Device::Render(D3DPRIMITIVETYPE type, const VertexLayout& layout, UINT stride, GLuint buffer,
                    std::size_t vertexBase, UINT firstVertex, UINT vertexCount, UINT indexCount,
                    GLenum indexType, std::size_t indexOffset, INT baseVertex) {
    const bool lines = type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
    // Points and lines sample pixel centres at integers in Direct3D, at half-integers in GL.
    const bool shift = lines || renderStates_[D3DRS_FILLMODE] != D3DFILL_SOLID;
    if (!PrepareDraw(layout, shift)) return;
    SetupAttributes(buffer, fvf_, layout, stride, vertexBase);
    const GLenum mode = GlMode(type);
    const std::size_t isize = indexType == GL_UNSIGNED_INT ? 4 : 2;
    if (indexCount > 0) {
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), indexType,
                                 reinterpret_cast<const void*>(indexOffset), baseVertex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
    }
    // The last pixel of a line is left out by the line rule; LASTPIXEL puts it back.
    if ((type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) && renderStates_[D3DRS_LASTPIXEL]) {
        glUniform1f(program_->loc.pointSize, 1.0f);
        program_->uploaded[kPointSizeUniforms] = 0;
        const UINT count = indexCount > 0 ? indexCount : vertexCount;
        for (UINT k = 0; k < count; ++k) {
            const bool end = type == D3DPT_LINESTRIP ? k + 1 == count : (k % 2) == 1;
            if (!end) continue;
            if (indexCount > 0)
                glDrawElementsBaseVertex(GL_POINTS, 1, indexType,
                                         reinterpret_cast<const void*>(indexOffset + k * isize),
                                         baseVertex);
            else
                glDrawArrays(GL_POINTS, static_cast<GLint>(firstVertex + k), 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Batching: consecutive small triangle draws from user memory under the same state become one
// indexed triangle list. The state is applied when a batch starts and GL is not touched again
// until it is drawn, so anything that would touch GL (a state change seen by the next draw, a
// clear, a present, a read-back, a lock, a resource going away) draws the batch first.

void Device::AddToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices) {
    const UINT n = VertexCountFor(type, primitives);
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    batch_.vertices.insert(batch_.vertices.end(), bytes,
                           bytes + static_cast<std::size_t>(n) * batch_.stride);
    const auto base = static_cast<std::uint16_t>(batch_.vertexCount);
    auto tri = [&](UINT a, UINT b, UINT c) {
        batch_.indices.push_back(static_cast<std::uint16_t>(base + a));
        batch_.indices.push_back(static_cast<std::uint16_t>(base + b));
        batch_.indices.push_back(static_cast<std::uint16_t>(base + c));
    };
    for (UINT i = 0; i < primitives; ++i) {
        if (type == D3DPT_TRIANGLELIST)
            tri(3 * i, 3 * i + 1, 3 * i + 2);
        else if (i % 2 == 0)
            tri(i, i + 1, i + 2);
        else
            // A strip's odd triangle turns the other way; this rotation of it keeps both its
            // winding and its first (flat-shading) vertex.
            tri(i, i + 2, i + 1);
    }
    batch_.vertexCount += n;
}

bool Device::AppendToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                           UINT stride) {
    if (!batch_.active || dirty_ != 0 || fvf_ != batch_.fvf || stride != batch_.stride ||
        batch_.vertexCount + VertexCountFor(type, primitives) > kBatchVertexLimit ||
        std::memcmp(batch_.textures, textures_, sizeof batch_.textures) != 0)
        return false;
    AddToBatch(type, primitives, vertices);
    return true;
}

void Device::StartBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride,
                        const VertexLayout& layout) {
    batch_.active = true;
    batch_.fvf = fvf_;
    batch_.layout = layout;
    batch_.stride = stride;
    batch_.vertexCount = 0;
    batch_.vertices.clear();
    batch_.indices.clear();
    std::memcpy(batch_.textures, textures_, sizeof batch_.textures);
    AddToBatch(type, primitives, vertices);
}

void Device::FlushBatch() {
    if (!batch_.active) return;
    batch_.active = false;
    MakeCurrent();
    const std::size_t stride = batch_.stride;
    const std::size_t at =
        StreamUpload(vertexRing_, GL_ARRAY_BUFFER, batch_.vertices.data(),
                     static_cast<std::size_t>(batch_.vertexCount) * stride, stride);
    const std::size_t indexAt =
        StreamUpload(indexRing_, GL_ELEMENT_ARRAY_BUFFER, batch_.indices.data(),
                     batch_.indices.size() * sizeof(std::uint16_t), sizeof(std::uint16_t));
    SetupAttributes(vertexRing_.id, batch_.fvf, batch_.layout, batch_.stride, 0);
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(batch_.indices.size()),
                             GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(indexAt),
                             static_cast<GLint>(at / stride));
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT stride) {
    if (!ValidPrimitive(type) || !vertexData || stride == 0) return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(fvf_);
    if (!layout.valid || stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    if (!params_.Windowed && minimized_) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const bool batchable = (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLELIST) &&
                           n <= kBatchableDrawVertices &&
                           renderStates_[D3DRS_FILLMODE] == D3DFILL_SOLID;
    if (batchable && AppendToBatch(type, primitiveCount, vertexData, stride)) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    if (batchable) {
        if (PrepareDraw(layout, false))
            StartBatch(type, primitiveCount, vertexData, stride, layout);
        return D3D_OK;
    }
    const std::size_t at = StreamUpload(vertexRing_, GL_ARRAY_BUFFER, vertexData,
                                        static_cast<std::size_t>(n) * stride, stride);
    Render(type, layout, stride, vertexRing_.id, 0, static_cast<UINT>(at / stride), n, 0,
           GL_UNSIGNED_SHORT, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData,
                                       D3DFORMAT indexFormat, const void* vertexData, UINT stride) {
    if (!ValidPrimitive(type) || !vertexData || !indexData || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(fvf_);
    if (!layout.valid || stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::size_t isize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Only the vertices the caller declared are read; an index outside them is refused.
    const std::uint64_t vertexEnd = static_cast<std::uint64_t>(minVertexIndex) + numVertices;
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t v;
        if (isize == 4) {
            std::memcpy(&v, static_cast<const std::uint8_t*>(indexData) + i * 4, 4);
        } else {
            std::uint16_t s;
            std::memcpy(&s, static_cast<const std::uint8_t*>(indexData) + i * 2, 2);
            v = s;
        }
        if (v < minVertexIndex || v >= vertexEnd) return D3DERR_INVALIDCALL;
    }
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const std::size_t at = StreamUpload(vertexRing_, GL_ARRAY_BUFFER, vertexData,
                                        static_cast<std::size_t>(vertexEnd * stride), stride);
    const std::size_t indexAt =
        StreamUpload(indexRing_, GL_ELEMENT_ARRAY_BUFFER, indexData, n * isize, isize);
    Render(type, layout, stride, vertexRing_.id, 0, 0, n, n,
           isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indexAt,
           static_cast<INT>(at / stride));
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, void*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, void*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
    if (stream >= 16) return D3DERR_INVALIDCALL;
    auto* vb = dynamic_cast<VertexBuffer*>(buffer);
    if (buffer && !vb) return D3DERR_INVALIDCALL;
    streams_[stream] = {vb, offset, stride};
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                UINT* stride) {
    if (stream >= 16 || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].buffer;
    if (*buffer) (*buffer)->AddRef();
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    auto* ib = dynamic_cast<IndexBuffer*>(buffer);
    if (buffer && !ib) return D3DERR_INVALIDCALL;
    indices_ = ib;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = indices_;
    if (*buffer) (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const StreamSource& s = streams_[0];
    if (!ValidPrimitive(type) || !s.buffer || s.stride == 0) return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(fvf_);
    if (!layout.valid || s.stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::uint64_t end = s.offset + (static_cast<std::uint64_t>(startVertex) + n) * s.stride;
    if (end > s.buffer->data().length()) return D3DERR_INVALIDCALL;
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const GLuint buffer = s.buffer->data().Prepare(GL_ARRAY_BUFFER);
    Render(type, layout, s.stride, buffer, s.offset, startVertex, n, 0, GL_UNSIGNED_SHORT, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                     UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                     UINT primitiveCount) {
    (void)minVertexIndex;
    (void)numVertices;
    const StreamSource& s = streams_[0];
    if (!ValidPrimitive(type) || !s.buffer || s.stride == 0 || !indices_) return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(fvf_);
    if (!layout.valid || s.stride < layout.size) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const UINT n = VertexCountFor(type, primitiveCount);
    const std::size_t isize = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    const auto& ib = indices_->data().bytes();
    if ((static_cast<std::uint64_t>(startIndex) + n) * isize > ib.size()) return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer.
    const std::uint64_t available = s.buffer->data().length() > s.offset
                                        ? (s.buffer->data().length() - s.offset) / s.stride
                                        : 0;
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t v;
        if (isize == 4) {
            std::memcpy(&v, ib.data() + (startIndex + i) * 4, 4);
        } else {
            std::uint16_t sv;
            std::memcpy(&sv, ib.data() + (startIndex + i) * 2, 2);
            v = sv;
        }
        const std::int64_t at = static_cast<std::int64_t>(v) + baseVertexIndex;
        if (at < 0 || static_cast<std::uint64_t>(at) >= available) return D3DERR_INVALIDCALL;
    }
    if (!params_.Windowed && minimized_) return D3D_OK;
    FlushBatch();
    MakeCurrent();
    const GLuint buffer = s.buffer->data().Prepare(GL_ARRAY_BUFFER);
    indices_->data().Prepare(GL_ELEMENT_ARRAY_BUFFER);
    Render(type, layout, s.stride, buffer, s.offset, 0, n, n,
           isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, startIndex * isize, baseVertexIndex);
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures and surfaces

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, void*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || static_cast<GLint>(width) > maxTextureSize_ ||
        static_cast<GLint>(height) > maxTextureSize_ || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (!IsFormatSupported(FormatUse::Texture, format)) return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (pool != D3DPOOL_DEFAULT || !IsFormatSupported(FormatUse::RenderTarget, format))
            return D3DERR_INVALIDCALL;
    }
    UINT full = 1;
    for (UINT m = std::max(width, height); m > 1; m /= 2) ++full;
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    std::uint64_t bytes = 0;
    for (UINT i = 0, w = width, h = height; i < levels;
         ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        bytes += static_cast<std::uint64_t>(w) * h * FormatBytesPerPixel(format);
    if ((pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) && bytes > GetAvailableTextureMem())
        return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format) ||
        pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    AddRef();
    ResourceCreated(pool, width * height * FormatBytesPerPixel(format));
    *surface = new Surface(this, nullptr, 0, desc, Backing::Memory);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                          IDirect3DSurface9** surface, void*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || static_cast<GLint>(width) > maxTextureSize_ ||
        static_cast<GLint>(height) > maxTextureSize_ ||
        !IsFormatSupported(FormatUse::DepthStencil, format))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DSURFACE_DESC desc{format,
                         D3DRTYPE_SURFACE,
                         D3DUSAGE_DEPTHSTENCIL,
                         D3DPOOL_DEFAULT,
                         D3DMULTISAMPLE_NONE,
                         0,
                         width,
                         height};
    AddRef();
    ResourceCreated(D3DPOOL_DEFAULT, width * height * FormatBytesPerPixel(format));
    auto* s = new Surface(this, nullptr, 0, desc, Backing::GlDepth);
    GLuint rb;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          format == D3DFMT_D24S8 ? GL_DEPTH24_STENCIL8
                          : (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE)
                              ? GL_DEPTH_COMPONENT16
                              : GL_DEPTH_COMPONENT24,
                          static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    s->setRenderbuffer(rb);
    *surface = s;
    return D3D_OK;
}

bool Device::ValidSurface(IDirect3DSurface9* s) const {
    auto* ours = dynamic_cast<Surface*>(s);
    return ours && ours->device() == this;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index != 0) return surface ? D3DERR_INVALIDCALL : D3D_OK;
    if (!ValidSurface(surface)) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(surface);
    if (s->backing() != Backing::GlTexture) return D3DERR_INVALIDCALL;
    renderTarget_ = s;
    // As on Direct3D, the viewport becomes the whole new target.
    viewport_ = {0, 0, s->desc().Width, s->desc().Height, 0.0f, 1.0f};
    dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    Bump(kViewportUniforms);
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0) return D3DERR_NOTFOUND;
    if (!renderTarget_) return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    dirty_ |= kDirtyFramebuffer;
    if (!surface) {
        depthStencil_ = nullptr;
        return D3D_OK;
    }
    if (!ValidSurface(surface)) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(surface);
    if (s->backing() != Backing::GlDepth) return D3DERR_INVALIDCALL;
    depthStencil_ = s;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = depthStencil_;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                              IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || index != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
    if (swapChain != 0 || !ValidSurface(destination)) return D3DERR_INVALIDCALL;
    auto* dst = static_cast<Surface*>(destination);
    if (dst->backing() != Backing::Memory || dst->desc().Format != D3DFMT_A8R8G8B8 || dst->locked())
        return D3DERR_INVALIDCALL;
    const LONG dw = static_cast<LONG>(dst->desc().Width),
               dh = static_cast<LONG>(dst->desc().Height);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh, 0xFF000000u);
    // The surface stands for the whole display: the picture sits where the window is.
    int wx = 0, wy = 0;
    if (params_.Windowed) SDL_GetWindowPosition(window_, &wx, &wy);
    if (frontValid_) {
        MakeCurrent();
        const LONG bw = static_cast<LONG>(params_.BackBufferWidth),
                   bh = static_cast<LONG>(params_.BackBufferHeight);
        std::vector<std::uint32_t> front(static_cast<std::size_t>(bw) * bh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               frontTexture_, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, bw, bh, GL_BGRA, GL_UNSIGNED_BYTE, front.data());
        const bool alpha = FormatHasAlpha(params_.BackBufferFormat);
        for (LONG y = 0; y < bh; ++y) {
            const LONG ty = y + wy;
            if (ty < 0 || ty >= dh) continue;
            for (LONG x = 0; x < bw; ++x) {
                const LONG tx = x + wx;
                if (tx < 0 || tx >= dw) continue;
                std::uint32_t p = front[static_cast<std::size_t>(y) * bw + x];
                if (!alpha) p |= 0xFF000000u;
                out[static_cast<std::size_t>(ty) * dw + tx] = p;
            }
        }
    }
    dst->WriteArgb({0, 0, dw, dh}, out.data());
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                    IDirect3DSurface9* destination) {
    if (!ValidSurface(renderTarget) || !ValidSurface(destination)) return D3DERR_INVALIDCALL;
    auto* src = static_cast<Surface*>(renderTarget);
    auto* dst = static_cast<Surface*>(destination);
    if (src->backing() != Backing::GlTexture || dst->backing() != Backing::Memory ||
        src->desc().Width != dst->desc().Width || src->desc().Height != dst->desc().Height ||
        dst->locked())
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(src->desc().Width),
                     static_cast<LONG>(src->desc().Height)};
    std::vector<std::uint32_t> argb;
    src->ReadArgb(whole, argb);
    dst->WriteArgb(whole, argb.data());
    return D3D_OK;
}

namespace {

bool RectInside(const RECT& r, const D3DSURFACE_DESC& d) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= d.Width && static_cast<UINT>(r.bottom) <= d.Height;
}

RECT Whole(const D3DSURFACE_DESC& d) {
    return {0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF),
                    cb = static_cast<float>((b >> shift) & 0xFF);
        r |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return r;
}

}  // namespace

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                            IDirect3DSurface9* destination, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
    if (!ValidSurface(source) || !ValidSurface(destination)) return D3DERR_INVALIDCALL;
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(destination);
    if (src->backing() == Backing::GlDepth || dst->backing() == Backing::GlDepth || src->locked() ||
        dst->locked())
        return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : Whole(src->desc());
    const RECT dr = destRect ? *destRect : Whole(dst->desc());
    if (!RectInside(sr, src->desc()) || !RectInside(dr, dst->desc())) return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> in;
    src->ReadArgb(sr, in);
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const LONG dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
    const bool linear = filter == D3DTEXF_LINEAR && (sw != dw || sh != dh);
    for (LONG y = 0; y < dh; ++y) {
        for (LONG x = 0; x < dw; ++x) {
            const float fx =
                (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(dw) -
                0.5f;
            const float fy =
                (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(dh) -
                0.5f;
            std::uint32_t p;
            if (linear) {
                const LONG x0 = std::clamp(static_cast<LONG>(std::floor(fx)), 0, sw - 1);
                const LONG y0 = std::clamp(static_cast<LONG>(std::floor(fy)), 0, sh - 1);
                const LONG x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                const float tx = std::clamp(fx - static_cast<float>(x0), 0.0f, 1.0f);
                const float ty = std::clamp(fy - static_cast<float>(y0), 0.0f, 1.0f);
                auto at = [&](LONG xx, LONG yy) {
                    return in[static_cast<std::size_t>(yy) * sw + xx];
                };
                p = Lerp(Lerp(at(x0, y0), at(x1, y0), tx), Lerp(at(x0, y1), at(x1, y1), tx), ty);
            } else {
                const LONG sx =
                    std::min(static_cast<LONG>(static_cast<std::int64_t>(x) * sw / dw), sw - 1);
                const LONG sy =
                    std::min(static_cast<LONG>(static_cast<std::int64_t>(y) * sh / dh), sh - 1);
                p = in[static_cast<std::size_t>(sy) * sw + sx];
            }
            out[static_cast<std::size_t>(y) * dw + x] = p;
        }
    }
    dst->WriteArgb(dr, out.data());
    return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* destination, const POINT* destPoint) {
    if (!ValidSurface(source) || !ValidSurface(destination)) return D3DERR_INVALIDCALL;
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(destination);
    if (src->backing() != Backing::Memory || dst->backing() == Backing::GlDepth || src->locked() ||
        dst->locked())
        return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : Whole(src->desc());
    if (!RectInside(sr, src->desc())) return D3DERR_INVALIDCALL;
    const POINT p = destPoint ? *destPoint : POINT{0, 0};
    const RECT dr{p.x, p.y, p.x + (sr.right - sr.left), p.y + (sr.bottom - sr.top)};
    if (!RectInside(dr, dst->desc())) return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> pixels;
    src->ReadArgb(sr, pixels);
    dst->WriteArgb(dr, pixels.data());
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    if (!ValidSurface(surface)) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(surface);
    if (s->backing() == Backing::GlDepth || s->locked()) return D3DERR_INVALIDCALL;
    const RECT r = rect ? *rect : Whole(s->desc());
    if (!RectInside(r, s->desc())) return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> pixels(
        static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(r.bottom - r.top),
        color);
    s->WriteArgb(r, pixels.data());
    return D3D_OK;
}

}  // namespace vemtrax::gpu
