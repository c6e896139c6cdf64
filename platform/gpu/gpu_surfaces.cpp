// Textures, surfaces, render targets and the copies between them.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_translate.h"
#include "platform/window/window.h"

namespace vemtrax::gpu {

// ---------------------------------------------------------------------------------------------
// Textures and surfaces

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, void*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Zero sizes, sizes above the GL limit and any pool value beyond D3DPOOL_SCRATCH are rejected
    // before the format is checked.
    if (width == 0 || height == 0 || static_cast<GLint>(width) > maxTextureSize_ ||
        static_cast<GLint>(height) > maxTextureSize_ || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (!IsFormatSupported(FormatUse::Texture, format)) return D3DERR_INVALIDCALL;
    // A render-target texture must be in the default pool and have a format that GL can render to.
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (pool != D3DPOOL_DEFAULT || !IsFormatSupported(FormatUse::RenderTarget, format))
            return D3DERR_INVALIDCALL;
    }
    // full is the length of the complete mip chain. For 640×480, m halves from 640 down to 1 nine
    // times, so full is 10. A request for 0 levels takes the whole chain.
    UINT full = 1;
    for (UINT m = std::max(width, height); m > 1; m /= 2) ++full;
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    // Example: 4×2 with three levels sums 8 + 2 + 1 = 11 pixels, each at the format's byte size.
    std::uint64_t bytes = 0;
    for (UINT i = 0, w = width, h = height; i < levels;
         ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        bytes += static_cast<std::uint64_t>(w) * h * FormatBytesPerPixel(format);
    // Only default and managed textures are checked against the available memory; system-memory
    // and scratch textures are not.
    if ((pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) && bytes > GetAvailableTextureMem())
        return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // This takes any color format up to 16384 pixels on a side, in any known pool, and the surface
    // is backed by memory rather than GL.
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
    // The GL context must be current before the renderbuffer calls below.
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
    // D24S8 gets a packed depth-stencil buffer, and the two 16-bit formats get 16-bit depth. Every
    // other accepted format gets 24-bit depth without stencil. The multisample arguments are
    // ignored.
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
    // The dynamic_cast rejects null and surfaces of any other implementation, and the device check
    // rejects surfaces made by another Device.
    auto* ours = dynamic_cast<Surface*>(s);
    return ours && ours->device() == this;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // Indices other than 0 accept only null, so clearing an extra target succeeds while setting
    // one fails.
    if (index != 0) return surface ? D3DERR_INVALIDCALL : D3D_OK;
    if (!ValidSurface(surface)) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(surface);
    // Only surfaces backed by a GL texture can be drawn into.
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
    // The framebuffer is marked dirty before validation, so it is rebuilt even when the call is
    // then rejected.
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

namespace {

// The client area's top left corner relative to the desktop's.
void ClientOrigin(HWND window, int* x, int* y) {
    RECT outer{};
    RECT desktop{};
    // AdjustWindowRect on an empty rect gives the frame's offsets. With outer.left 100, frame.left
    // -8 and the desktop at 0, the client area starts at x 108.
    if (GetWindowRect(window, &outer) && GetWindowRect(GetDesktopWindow(), &desktop)) {
        RECT frame{0, 0, 0, 0};
        AdjustWindowRect(&frame, GetWindowStyle(window), 0);
        *x = outer.left - frame.left - desktop.left;
        *y = outer.top - frame.top - desktop.top;
        return;
    }
    // A window the window module does not know: where the desktop put it.
    SDL_GetWindowPosition(window, x, y);
}

}  // namespace

HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
    if (swapChain != 0 || !ValidSurface(destination)) return D3DERR_INVALIDCALL;
    auto* dst = static_cast<Surface*>(destination);
    // The destination must be an unlocked A8R8G8B8 surface in memory, because the pixels are
    // written as ARGB words.
    if (dst->backing() != Backing::Memory || dst->desc().Format != D3DFMT_A8R8G8B8 || dst->locked())
        return D3DERR_INVALIDCALL;
    const LONG dw = static_cast<LONG>(dst->desc().Width),
               dh = static_cast<LONG>(dst->desc().Height);
    // Everything outside the window's picture stays opaque black, and all of it stays black when
    // no frame has been presented.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh, 0xFF000000u);
    // The surface stands for the whole display: the picture sits where the window's client area
    // is, as the window module places it (the frame arithmetic of a capture must land on it).
    int wx = 0, wy = 0;
    // In full screen the picture starts at the surface's corner.
    if (params_.Windowed) ClientOrigin(window_, &wx, &wy);
    if (frontValid_) {
        MakeCurrent();
        const LONG bw = static_cast<LONG>(params_.BackBufferWidth),
                   bh = static_cast<LONG>(params_.BackBufferHeight);
        std::vector<std::uint32_t> front(static_cast<std::size_t>(bw) * bh, 0xFF000000u);
        if (frontOnDisplay_) {
            ReadWindowFromDisplay(front, bw, bh);
        } else {
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   frontTexture_, 0);
            // Targets store their top row first, so GL's row 0 is already the picture's top row
            // and no flip is needed.
            glReadPixels(0, 0, bw, bh, TransferFormat(gl_), GL_UNSIGNED_BYTE, front.data());
            if (gl_.es) SwapForEsTransfer(front.data(), front.size());
        }
        // Without alpha in the back buffer format, the top byte of each pixel is forced to opaque.
        const bool alpha = FormatHasAlpha(params_.BackBufferFormat);
        // Example: a 640×480 picture at (100, 50) lands at rows 50 to 529 of the destination. Rows
        // or columns beyond the destination's edges are dropped one pixel at a time.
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
    // The copy is only from a GL-backed target to a memory surface of exactly the same size, with
    // no scaling.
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

// A rectangle must be non-empty and lie within the surface. {0, 0, 640, 480} fits a 640×480
// surface, while {0, 0, 0, 10} is rejected as empty.
bool RectInside(const RECT& r, const D3DSURFACE_DESC& d) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= d.Width && static_cast<UINT>(r.bottom) <= d.Height;
}

RECT Whole(const D3DSURFACE_DESC& d) {
    return {0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

// Each of the four byte channels is blended and rounded separately. 0x00 and 0xFF at t 0.5 give
// 127.5, which rounds to 128.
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
    const LONG copyW = sr.right - sr.left, copyH = sr.bottom - sr.top;
    // Between two GL surfaces of one format at the same size the copy stays on the GPU; scaling
    // and format changes go through the CPU, which gives Direct3D's sampling exactly.
    if (src->backing() == Backing::GlTexture && dst->backing() == Backing::GlTexture &&
        src->desc().Format == dst->desc().Format && copyW == dr.right - dr.left &&
        copyH == dr.bottom - dr.top && dst->glTexture() != 0) {
        FlushBatch();
        MakeCurrent();
        if (BindForRead(src)) {
            TextureUnitZeroTaken();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, dst->glTexture());
            glCopyTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(dst->level()), dr.left, dr.top,
                                sr.left, sr.top, copyW, copyH);
            return D3D_OK;
        }
    }
    std::vector<std::uint32_t> in;
    src->ReadArgb(sr, in);
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const LONG dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
    // Linear filtering applies only when the size changes. A same-size copy with a linear filter
    // is copied pixel for pixel.
    const bool linear = filter == D3DTEXF_LINEAR && (sw != dw || sh != dh);
    for (LONG y = 0; y < dh; ++y) {
        for (LONG x = 0; x < dw; ++x) {
            // Destination pixel centres are mapped into the source. With source width 2 and
            // destination width 4, x 1 maps to 0.25, which blends source pixels 0 and 1 by a
            // quarter. x 0 maps to -0.25, which the clamps turn into pixel 0.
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
                // Nearest sampling uses a 64-bit product. With source width 2 and destination
                // width 4, x 0 and 1 read pixel 0 and x 2 and 3 read pixel 1.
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
    // The source must be a memory surface. The destination may be memory or a GL texture, but not
    // depth, and neither may be locked.
    if (src->backing() != Backing::Memory || dst->backing() == Backing::GlDepth || src->locked() ||
        dst->locked())
        return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : Whole(src->desc());
    if (!RectInside(sr, src->desc())) return D3DERR_INVALIDCALL;
    const POINT p = destPoint ? *destPoint : POINT{0, 0};
    // The destination rectangle has the source's size and is placed at destPoint, or at the corner
    // when none is given. It must fit entirely, since nothing is clipped.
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
    // The whole rectangle is filled with the color as ARGB words and written through WriteArgb,
    // the same path as every CPU copy here.
    std::vector<std::uint32_t> pixels(
        static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(r.bottom - r.top),
        color);
    s->WriteArgb(r, pixels.data());
    return D3D_OK;
}

}  // namespace vemtrax::gpu
