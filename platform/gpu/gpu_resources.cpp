// Surfaces, textures, vertex and index buffers.
#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_translate.h"

namespace vemtrax {
namespace {
// Read only in the Texture constructor, so SetTextureArrays affects only textures made afterwards.
bool g_textureArrays = true;
}  // namespace

void SetTextureArrays(bool enabled) {
    g_textureArrays = enabled;
}

namespace gpu {

namespace {

// Right and bottom are exclusive: {0,0,4,4} is valid on a 4x4 surface, {0,0,5,4} is not, and an
// empty rectangle fails.
bool ValidRect(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

// Rounds ARGB pixels through a format, so GL-held pixels read back as the format would hold them.
void Quantize(D3DFORMAT format, std::uint32_t* argb, std::size_t count) {
    // A8R8G8B8 holds ARGB exactly; formats with no byte size are left untouched.
    if (format == D3DFMT_A8R8G8B8) return;
    const UINT bpp = FormatBytesPerPixel(format);
    if (bpp == 0) return;
    std::uint8_t pixel[4];
    for (std::size_t i = 0; i < count; ++i) {
        // Each pixel goes to the format's bytes and back, so it returns at the precision the
        // format stores.
        ConvertFromArgb(format, &argb[i], pixel, 1);
        ConvertToArgb(format, pixel, &argb[i], 1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Surface

Surface::Surface(Device* device, Texture* container, UINT level, const D3DSURFACE_DESC& desc,
                 Backing backing)
    : device_(device), container_(container), level_(level), desc_(desc), backing_(backing) {
    // Memory surfaces get a zeroed pitch*height buffer now; GL-backed ones size bits_ only when
    // locked.
    if (backing_ == Backing::Memory)
        bits_.assign(static_cast<std::size_t>(pitch()) * desc_.Height, 0);
}

Surface::~Surface() {
    // Pending draws may still use these GL objects, so the batch is flushed before they are
    // deleted.
    if (ownTexture_ || renderbuffer_) {
        device_->FlushBatch();
        device_->MakeCurrent();
        if (ownTexture_) glDeleteTextures(1, &ownTexture_);
        if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    }
    // Only standalone surfaces hold a device reference and are counted as device resources;
    // texture levels and device-owned surfaces are not.
    if (!container_ && !owned_by_device) {
        device_->Forget(this);
        device_->ResourceDestroyed(
            desc_.Pool, static_cast<UINT>(pitch() * static_cast<std::size_t>(desc_.Height)));
        device_->Release();
    }
}

ULONG Surface::AddRef() {
    // A level surface shares its texture's count and a device-owned surface shares the device's,
    // so its own refs_ is used only when standalone.
    if (container_) return container_->AddRef();
    if (owned_by_device) return device_->AddRef();
    return ++refs_;
}

ULONG Surface::Release() {
    if (container_) return container_->Release();
    if (owned_by_device) return device_->Release();
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

GLuint Surface::glTexture() const {
    if (container_) return container_->glTexture();
    // Whoever asks for the back buffer's texture gets its pixels in it.
    if (device_ && device_->InWindow(this)) device_->BackBufferToTexture();
    return ownTexture_;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // A second lock before UnlockRect fails.
    if (!locked || locked_) return D3DERR_INVALIDCALL;
    // Queued draws must reach the target before its pixels are read or returned.
    device_->FlushBatch();
    // Depth buffers live only in GL and cannot be read back here.
    if (backing_ == Backing::GlDepth) return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(desc_.Width), static_cast<LONG>(desc_.Height)};
    const RECT r = rect ? *rect : whole;
    if (!ValidRect(r, desc_.Width, desc_.Height)) return D3DERR_INVALIDCALL;
    const UINT bpp = FormatBytesPerPixel(desc_.Format);
    if (backing_ == Backing::GlTexture) {
        // Render targets: read the locked rectangle back so the lock sees what was drawn.
        bits_.resize(static_cast<std::size_t>(pitch()) * desc_.Height);
        std::vector<std::uint32_t> argb;
        ReadArgb(r, argb);
        const UINT w = static_cast<UINT>(r.right - r.left);
        for (LONG y = r.top; y < r.bottom; ++y)
            ConvertFromArgb(desc_.Format, argb.data() + static_cast<std::size_t>(y - r.top) * w,
                            bits_.data() + static_cast<std::size_t>(y) * pitch() +
                                static_cast<std::size_t>(r.left) * bpp,
                            w);
    }
    // pBits points at the rectangle's corner inside the whole-surface buffer, so Pitch is a full
    // row: left 2, top 3, pitch 64, 4 bytes per pixel gives offset 3*64+2*4 = 200.
    locked->Pitch = static_cast<INT>(pitch());
    locked->pBits = bits_.data() + static_cast<std::size_t>(r.top) * pitch() +
                    static_cast<std::size_t>(r.left) * bpp;
    locked_ = true;
    // Read-only locks skip the write back in UnlockRect.
    lockReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    lockRect_ = r;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Nothing was written, so nothing needs uploading or marking.
    if (lockReadOnly_) return D3D_OK;
    const RECT& r = lockRect_;
    if (backing_ == Backing::GlTexture) {
        // Only the locked rectangle goes back to the GPU.
        const UINT w = static_cast<UINT>(r.right - r.left);
        const UINT bpp = FormatBytesPerPixel(desc_.Format);
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * (r.bottom - r.top));
        for (LONG y = r.top; y < r.bottom; ++y)
            ConvertToArgb(desc_.Format,
                          bits_.data() + static_cast<std::size_t>(y) * pitch() +
                              static_cast<std::size_t>(r.left) * bpp,
                          argb.data() + static_cast<std::size_t>(y - r.top) * w, w);
        // Goes through WriteArgb, which rounds the pixels and forces opaque alpha where the format
        // has none.
        WriteArgb(r, argb.data());
    } else if (container_) {
        // A memory level only marks the rectangle for its texture's next Prepare; a standalone
        // memory surface needs nothing more.
        container_->MarkDirty(level_, r);
    }
    return D3D_OK;
}

void Surface::ReadArgb(const RECT& r, std::vector<std::uint32_t>& out) {
    const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    // Starts zeroed, so a depth surface or a failed BindForRead returns all-zero pixels.
    out.assign(static_cast<std::size_t>(w) * h, 0);
    if (backing_ == Backing::Memory) {
        const UINT bpp = FormatBytesPerPixel(desc_.Format);
        for (UINT y = 0; y < h; ++y)
            ConvertToArgb(desc_.Format,
                          bits_.data() + static_cast<std::size_t>(r.top + y) * pitch() +
                              static_cast<std::size_t>(r.left) * bpp,
                          out.data() + static_cast<std::size_t>(y) * w, w);
        return;
    }
    if (backing_ != Backing::GlTexture) return;
    device_->FlushBatch();
    device_->MakeCurrent();
    if (!device_->BindForRead(this)) return;
    const GlFeatures& gl = device_->gl();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(r.left, r.top, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                 TransferFormat(gl), GL_UNSIGNED_BYTE, out.data());
    // ES reads transfer red and blue in swapped places, so they are traded back.
    if (gl.es) SwapForEsTransfer(out.data(), out.size());
    // Rounded so that the read matches what the surface's format would hold.
    Quantize(desc_.Format, out.data(), out.size());
}

void Surface::WriteArgb(const RECT& r, const std::uint32_t* argb) {
    const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    if (backing_ == Backing::Memory) {
        const UINT bpp = FormatBytesPerPixel(desc_.Format);
        for (UINT y = 0; y < h; ++y)
            ConvertFromArgb(desc_.Format, argb + static_cast<std::size_t>(y) * w,
                            bits_.data() + static_cast<std::size_t>(r.top + y) * pitch() +
                                static_cast<std::size_t>(r.left) * bpp,
                            w);
        if (container_) container_->MarkDirty(level_, r);
        return;
    }
    if (backing_ != Backing::GlTexture) return;
    // Copied so that the caller's pixels are left as given.
    std::vector<std::uint32_t> q(argb, argb + static_cast<std::size_t>(w) * h);
    Quantize(desc_.Format, q.data(), q.size());
    // Formats without alpha are stored opaque: 0x00336699 becomes 0xFF336699.
    if (!FormatHasAlpha(desc_.Format))
        for (auto& p : q) p |= 0xFF000000u;
    const GlFeatures& gl = device_->gl();
    if (gl.es) SwapForEsTransfer(q.data(), q.size());
    device_->TextureUnitZeroTaken();
    device_->MakeCurrent();
    glActiveTexture(GL_TEXTURE0);
    // For a level surface this is the container's texture, and the write goes into this surface's
    // level.
    glBindTexture(GL_TEXTURE_2D, glTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level_), r.left, r.top,
                    static_cast<GLsizei>(w), static_cast<GLsizei>(h), TransferFormat(gl),
                    GL_UNSIGNED_BYTE, q.data());
}

// ---------------------------------------------------------------------------------------------
// Texture

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : device_(device), usage_(usage), format_(format), pool_(pool) {
    device_->AddRef();
    // Render targets live only on the GPU; other textures keep a memory copy that Prepare uploads.
    const Backing backing = isRenderTarget() ? Backing::GlTexture : Backing::Memory;
    UINT w = width, h = height;
    for (UINT i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h};
        levels_.push_back(std::make_unique<Surface>(device, this, i, desc, backing));
        // Counts every level at the format's byte size: 64x64 with three levels at 4 bytes is
        // 16384+4096+1024 = 21504.
        byteSize_ += w * h * FormatBytesPerPixel(format);
        // Halving stops at 1: 4x1 goes to 2x1, then 1x1, then 1x1 again.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // Small plain textures become layers of a shared array texture; render targets stay 2D, as
    // they are attached to framebuffers.
    arrayBacked_ = g_textureArrays && !isRenderTarget() && levels > 0 &&
                   byteSize_ <= kArrayLayerMaxBytes && FormatBytesPerPixel(format) > 0;
    // Every level starts wholly dirty, so the first Prepare uploads all of it.
    dirty_.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        const auto& d = levels_[i]->desc();
        dirty_[i] = RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    }
    // Render targets get their GL storage at once because they are drawn into, not uploaded.
    if (isRenderTarget()) EnsureGlTexture();
    device_->ResourceCreated(pool_, byteSize_);
}

Texture::~Texture() {
    // The texture and each of its levels are removed from the device's records before the levels
    // are freed.
    device_->Forget(static_cast<IDirect3DBaseTexture9*>(this));
    for (auto& level : levels_) device_->Forget(level.get());
    levels_.clear();
    if (glTexture_) {
        device_->MakeCurrent();
        glDeleteTextures(1, &glTexture_);
    }
    // An array-backed texture gives its layer back, which may delete the whole page.
    if (page_) device_->ReleaseArrayLayer(page_, layer_);
    device_->ResourceDestroyed(pool_, byteSize_);
    device_->Release();
}

ULONG Texture::AddRef() {
    return ++refs_;
}

ULONG Texture::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc = levels_[level]->desc();
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    if (level >= levels_.size()) {
        *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The level surface shares the texture's count, so the texture gains the reference.
    AddRef();
    *surface = levels_[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

void Texture::MarkDirty(UINT level, const RECT& rect) {
    // Empty rectangles are ignored and do not flush.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    // A batch drawn later must still sample the old contents.
    device_->FlushBatch();
    RECT& d = dirty_[level];
    // An empty dirty rectangle is replaced; otherwise both merge into their bounding box:
    // {0,0,4,4} with {8,8,10,10} gives {0,0,10,10}.
    if (d.right <= d.left || d.bottom <= d.top) {
        d = rect;
    } else {
        d.left = std::min(d.left, rect.left);
        d.top = std::min(d.top, rect.top);
        d.right = std::max(d.right, rect.right);
        d.bottom = std::max(d.bottom, rect.bottom);
    }
}

void Texture::EnsureGlTexture() {
    if (glTexture_) return;
    device_->TextureUnitZeroTaken();
    device_->MakeCurrent();
    const GlFeatures& gl = device_->gl();
    glGenTextures(1, &glTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glTexture_);
    for (UINT i = 0; i < levels_.size(); ++i) {
        const auto& d = levels_[i]->desc();
        // Storage is allocated for every level with no data; render targets are filled below.
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), TextureInternalFormat(gl),
                     static_cast<GLsizei>(d.Width), static_cast<GLsizei>(d.Height), 0,
                     TransferFormat(gl), GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the levels that were allocated.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
    // Formats without alpha sample as opaque whatever the stored alpha byte holds. WebGL 2 has
    // no swizzles: on ES the uploaded pixels already hold opaque alpha (and A8's black).
    if (!gl.es && !FormatHasAlpha(format_))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (!gl.es && format_ == D3DFMT_A8) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
    }
    if (isRenderTarget()) {
        // Start defined: transparent black, which a format without alpha samples opaque.
        const std::uint32_t start = gl.es && !FormatHasAlpha(format_) ? 0xFF000000u : 0u;
        for (UINT i = 0; i < levels_.size(); ++i) {
            const auto& d = levels_[i]->desc();
            std::vector<std::uint32_t> zero(static_cast<std::size_t>(d.Width) * d.Height, start);
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0,
                            static_cast<GLsizei>(d.Width), static_cast<GLsizei>(d.Height),
                            TransferFormat(gl), GL_UNSIGNED_BYTE, zero.data());
        }
        // The levels now hold defined pixels and render targets have no memory copy to upload, so
        // nothing stays dirty.
        std::fill(dirty_.begin(), dirty_.end(), RECT{});
    }
}

// Sends each level's changed rectangle, as 32-bit BGRA, to the texture (target GL_TEXTURE_2D) or
// to its layer of an array texture (GL_TEXTURE_2D_ARRAY).
void Texture::UploadDirtyLevels(GLenum target, GLuint id, GLint layer) {
    const GlFeatures& gl = device_->gl();
    bool bound = false;
    std::vector<std::uint32_t> argb;
    for (UINT i = 0; i < levels_.size(); ++i) {
        const RECT r = dirty_[i];
        // Clean levels are skipped, and the texture is bound only once a level needs uploading.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        if (!bound) {
            device_->TextureUnitZeroTaken();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(target, id);
            // Memory rows are packed at the format's byte size, which need not be a multiple of 4.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            bound = true;
        }
        Surface* s = levels_[i].get();
        const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
        const UINT bpp = FormatBytesPerPixel(format_);
        const std::uint8_t* first = s->bits().data() +
                                    static_cast<std::size_t>(r.top) * s->pitch() +
                                    static_cast<std::size_t>(r.left) * bpp;
        const void* data = first;
        // The direct path reads straight from bits_, so GL steps rows by the pitch in pixels.
        GLint rowLength = static_cast<GLint>(s->pitch() / bpp);
        // ES pixels always go through ARGB: that gives formats without alpha their opaque byte,
        // which no swizzle supplies there, before red and blue trade places.
        if (gl.es || (format_ != D3DFMT_A8R8G8B8 && format_ != D3DFMT_X8R8G8B8)) {
            argb.resize(static_cast<std::size_t>(w) * h);
            for (UINT y = 0; y < h; ++y)
                ConvertToArgb(format_, first + static_cast<std::size_t>(y) * s->pitch(),
                              argb.data() + static_cast<std::size_t>(y) * w, w);
            if (gl.es) SwapForEsTransfer(argb.data(), argb.size());
            data = argb.data();
            // The converted pixels are packed tightly, so rows are w pixels long.
            rowLength = static_cast<GLint>(w);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        if (target == GL_TEXTURE_2D_ARRAY)
            glTexSubImage3D(target, static_cast<GLint>(i), r.left, r.top, layer,
                            static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1, TransferFormat(gl),
                            GL_UNSIGNED_BYTE, data);
        else
            glTexSubImage2D(target, static_cast<GLint>(i), r.left, r.top, static_cast<GLsizei>(w),
                            static_cast<GLsizei>(h), TransferFormat(gl), GL_UNSIGNED_BYTE, data);
        // The level is clean until the next MarkDirty.
        dirty_[i] = RECT{};
    }
    if (!bound) return;
    // Puts back the GL default row length and the alignment of 4 that the other transfers here
    // expect.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

GLuint Texture::PrepareLayer() {
    if (!page_) {
        page_ = device_->AcquireArrayLayer(levels_[0]->desc().Width, levels_[0]->desc().Height,
                                           levelCount(), format_, &layer_);
        // With no page available, 0 is returned and the texture is not uploaded.
        if (!page_) return 0;
        // A reused layer holds another texture's pixels: upload every level whole.
        for (UINT i = 0; i < levels_.size(); ++i) {
            const auto& d = levels_[i]->desc();
            dirty_[i] = RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
        }
    }
    UploadDirtyLevels(GL_TEXTURE_2D_ARRAY, page_->id, static_cast<GLint>(layer_));
    return page_->id;
}

GLuint Texture::Prepare() {
    if (arrayBacked_) return PrepareLayer();
    EnsureGlTexture();
    // Render targets are drawn on the GPU and have nothing to upload.
    if (isRenderTarget()) return glTexture_;
    UploadDirtyLevels(GL_TEXTURE_2D, glTexture_, 0);
    return glTexture_;
}

// ---------------------------------------------------------------------------------------------
// Array pages

ArrayPage* Device::AcquireArrayLayer(UINT width, UINT height, UINT levels, D3DFORMAT format,
                                     UINT* layer) {
    for (auto& page : arrayPages_) {
        // Pages are shared only by textures of equal size, level count and format; full pages are
        // skipped.
        if (page->width != width || page->height != height || page->levels != levels ||
            page->format != format || page->usedCount == page->used.size())
            continue;
        // A free layer exists because usedCount is below the page size.
        const auto free = std::find(page->used.begin(), page->used.end(), false);
        *layer = static_cast<UINT>(free - page->used.begin());
        *free = true;
        ++page->usedCount;
        return page.get();
    }
    UINT layerBytes = 0;
    for (UINT i = 0, w = width, h = height; i < levels; ++i) {
        // Layers are stored as 32-bit pixels whatever the format, so each texel counts as 4 bytes.
        layerBytes += w * h * 4;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // GL guarantees 256 layers.
    const UINT capacity = std::clamp(kArrayPageBytes / std::max(layerBytes, 1u), 1u, 256u);
    auto page = std::make_unique<ArrayPage>();
    page->width = width;
    page->height = height;
    page->levels = levels;
    page->format = format;
    page->used.assign(capacity, false);
    TextureUnitZeroTaken();
    MakeCurrent();
    glGenTextures(1, &page->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, page->id);
    for (UINT i = 0, w = width, h = height; i < levels; ++i) {
        // Each level is allocated for all layers at once, with no data.
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), TextureInternalFormat(gl_),
                     static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                     static_cast<GLsizei>(capacity), 0, TransferFormat(gl_), GL_UNSIGNED_BYTE,
                     nullptr);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    // As for 2D textures: formats without alpha sample opaque, A8 samples black.
    if (!gl_.es && !FormatHasAlpha(format))
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (!gl_.es && format == D3DFMT_A8) {
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
    }
    // The new page's first layer goes to the caller.
    page->used[0] = true;
    page->usedCount = 1;
    *layer = 0;
    arrayPages_.push_back(std::move(page));
    return arrayPages_.back().get();
}

void Device::ReleaseArrayLayer(ArrayPage* page, UINT layer) {
    page->used[layer] = false;
    // The page's GL texture is deleted only when its last layer is freed.
    if (--page->usedCount > 0) return;
    FlushBatch();
    MakeCurrent();
    glDeleteTextures(1, &page->id);
    InvalidateGlCache();
    // Erasing frees the page, so the page pointer is dangling after this.
    arrayPages_.erase(std::find_if(arrayPages_.begin(), arrayPages_.end(),
                                   [&](const auto& p) { return p.get() == page; }));
}

// ---------------------------------------------------------------------------------------------
// Buffers

BufferData::BufferData(Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : device_(device), usage_(usage), pool_(pool), bytes_(length, 0) {}

BufferData::~BufferData() {
    if (buffer_) {
        device_->MakeCurrent();
        glDeleteBuffers(1, &buffer_);
    }
}

HRESULT BufferData::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (!data) return D3DERR_INVALIDCALL;
    const std::size_t length = bytes_.size();
    // size 0 means up to the end; with length 100, offset 96 and size 8 the end is 104 > 100 and
    // the lock fails.
    if (offset > length || (size != 0 && static_cast<std::size_t>(offset) + size > length)) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *data = bytes_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT BufferData::Unlock() {
    // Unlocking an unlocked buffer is harmless; the data is taken as changed either way.
    locked_ = false;
    dirty_ = true;
    return D3D_OK;
}

GLuint BufferData::Prepare(GLenum target) {
    // The GL buffer is created on first use; nothing here makes the context current, so the caller
    // must.
    if (!buffer_) glGenBuffers(1, &buffer_);
    glBindBuffer(target, buffer_);
    if (dirty_) {
        // Any change re-uploads the whole buffer, not only the locked range.
        glBufferData(target, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(),
                     (usage_ & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        dirty_ = false;
    }
    return buffer_;
}

template <typename Interface>
BufferResource<Interface>::BufferResource(Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : device_(device), data_(device, length, usage, pool) {
    device_->AddRef();
    // The buffer's byte length is counted against its pool.
    device_->ResourceCreated(pool, length);
}

template <typename Interface>
BufferResource<Interface>::~BufferResource() {
    // The device reference is not released here; Release drops it after the delete.
    device_->Forget(this);
    device_->ResourceDestroyed(data_.pool(), data_.length());
}

template <typename Interface>
ULONG BufferResource<Interface>::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        // The buffer holds a device reference of its own: release it only once the buffer's GL
        // object is gone.
        Device* device = device_;
        delete this;
        // device was copied before the delete because device_ is gone with the object.
        device->Release();
    }
    return left;
}

template <typename Interface>
HRESULT BufferResource<Interface>::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

// The template's members are defined in this file, so both buffer kinds are instantiated here.
template class BufferResource<IDirect3DVertexBuffer9>;
template class BufferResource<IDirect3DIndexBuffer9>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, data_.usage(),
             data_.pool(),      data_.length(),        fvf_};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_INDEXBUFFER, data_.usage(), data_.pool(), data_.length()};
    return D3D_OK;
}

}  // namespace gpu
}  // namespace vemtrax
