// Texture creation and filtering as the utility library does them, and the read-back helpers.
#include <algorithm>

#include "platform/gpu/gpu_internal.h"

namespace vemtrax {

namespace {

// Smallest power of two at or above v, e.g. 300 gives 512 and 0 or 1 give 1; the loop stops at the
// top bit, so the shift can never wrap to zero.
UINT NextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// Largest power of two at or below v, e.g. 2000 gives 1024; anything below 2, zero included, gives
// 1.
UINT FloorPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p * 2 <= v && p < 0x80000000u) p <<= 1;
    return p;
}

// Default sizes resolve to 256 and a zero size to 1, so the power-of-two rounding always starts
// from a positive request.
UINT RequestedSize(UINT v) {
    if (v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2) return 256;
    return v == 0 ? 1 : v;
}

// The requested format is kept if it passes the texture check, and also the render-target check
// when usage asks for one. Otherwise the first substitute that passes wins: alpha formats first
// when the request has alpha, then opaque ones, then alpha ones.
D3DFORMAT ChooseFormat(D3DFORMAT format, DWORD usage) {
    const bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
    auto ok = [&](D3DFORMAT f) {
        return IsFormatSupported(FormatUse::Texture, f) &&
               (!rt || IsFormatSupported(FormatUse::RenderTarget, f));
    };
    if (ok(format)) return format;
    static const D3DFORMAT kAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    static const D3DFORMAT kOpaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                        D3DFMT_A8R8G8B8};
    if (gpu::FormatHasAlpha(format)) {
        for (D3DFORMAT f : kAlpha)
            if (ok(f)) return f;
    }
    for (D3DFORMAT f : kOpaque)
        if (ok(f)) return f;
    // An opaque request reaches the alpha formats only here, after every opaque candidate has
    // failed.
    for (D3DFORMAT f : kAlpha)
        if (ok(f)) return f;
    return format;  // nothing fits: let the device refuse it
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    D3DCAPS9 caps{};
    // Without caps, a 2048 limit is assumed for both sides.
    if (FAILED(device->GetDeviceCaps(&caps))) caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
    // Example: a 300x100 request becomes 512x128; with MaxTextureWidth 2000 the width would be
    // capped at 1024, so the size stays a power of two.
    UINT w = NextPowerOfTwo(RequestedSize(width));
    UINT h = NextPowerOfTwo(RequestedSize(height));
    w = std::min(w, FloorPowerOfTwo(std::max<DWORD>(caps.MaxTextureWidth, 1)));
    h = std::min(h, FloorPowerOfTwo(std::max<DWORD>(caps.MaxTextureHeight, 1)));
    UINT full = 1;
    // This counts the levels down to 1x1. For 512x128, m halves from 512 to 2 in nine steps, so
    // full is 10.
    for (UINT m = std::max(w, h); m > 1; m /= 2) ++full;
    // A zero, default or oversized level count means the whole chain.
    if (levels == 0 || levels == D3DX_DEFAULT || levels > full) levels = full;
    return device->CreateTexture(w, h, levels, usage, ChooseFormat(format, usage), pool, texture,
                                 nullptr);
}

// Each level below sourceLevel is rebuilt from the one just above it, in order, so every new level
// comes from an already filtered one. The palette pointer and filter flags are ignored, and only
// 2D textures are accepted.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* base, const void*, UINT sourceLevel, DWORD) {
    auto* texture = dynamic_cast<IDirect3DTexture9*>(base);
    if (!texture) return D3DERR_INVALIDCALL;
    if (sourceLevel == D3DX_DEFAULT) sourceLevel = 0;
    const UINT count = texture->GetLevelCount();
    if (sourceLevel >= count) return D3DERR_INVALIDCALL;
    for (UINT level = sourceLevel + 1; level < count; ++level) {
        D3DSURFACE_DESC sd, dd;
        texture->GetLevelDesc(level - 1, &sd);
        texture->GetLevelDesc(level, &dd);
        D3DLOCKED_RECT src, dst;
        // The source is locked read-only before the target. If the target lock fails, the source
        // is unlocked before returning; levels already written stay written.
        if (FAILED(texture->LockRect(level - 1, &src, nullptr, D3DLOCK_READONLY)))
            return D3DERR_INVALIDCALL;
        if (FAILED(texture->LockRect(level, &dst, nullptr, 0))) {
            texture->UnlockRect(level - 1);
            return D3DERR_INVALIDCALL;
        }
        // A single byte step serves both levels, since all levels of a texture share its format.
        const UINT bpp = FormatBytesPerPixel(sd.Format);
        auto read = [&](UINT x, UINT y) {
            // Clamping repeats the edge texels when the level above is one texel wide or tall:
            // above a 1x4 level, x=1 reads x=0.
            x = std::min(x, sd.Width - 1);
            y = std::min(y, sd.Height - 1);
            return FormatPixelToArgb(sd.Format, static_cast<const std::uint8_t*>(src.pBits) +
                                                    static_cast<std::size_t>(y) * src.Pitch +
                                                    x * bpp);
        };
        // Box filter: each texel is the mean of the (up to) four texels above it.
        for (UINT y = 0; y < dd.Height; ++y) {
            for (UINT x = 0; x < dd.Width; ++x) {
                const std::uint32_t p[4] = {read(2 * x, 2 * y), read(2 * x + 1, 2 * y),
                                            read(2 * x, 2 * y + 1), read(2 * x + 1, 2 * y + 1)};
                std::uint32_t out = 0;
                // Each 8-bit channel of the ARGB value is averaged on its own, and the +2 rounds
                // to nearest: 1, 2, 2 and 2 sum to 7, and (7+2)/4 is 2.
                for (int shift = 0; shift < 32; shift += 8) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t v : p) sum += (v >> shift) & 0xFF;
                    out |= ((sum + 2) / 4) << shift;
                }
                FormatArgbToPixel(dd.Format, out,
                                  static_cast<std::uint8_t*>(dst.pBits) +
                                      static_cast<std::size_t>(y) * dst.Pitch + x * bpp);
            }
        }
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
    return D3D_OK;
}

// The result is ARGB values in rows, Width*Height of them. It is empty on a null argument, a
// failed description, a non-colour format, or a failed copy or lock.
std::vector<std::uint32_t> ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    std::vector<std::uint32_t> out;
    if (!device || !surface) return out;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)) || !gpu::IsColorFormat(desc.Format)) return out;
    IDirect3DSurface9* readable = surface;
    IDirect3DSurface9* copy = nullptr;
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        // Render targets are read the Direct3D way: copied into system memory first.
        if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                       D3DPOOL_SYSTEMMEM, &copy, nullptr)))
            return out;
        if (FAILED(device->GetRenderTargetData(surface, copy))) {
            copy->Release();
            return out;
        }
        readable = copy;
    }
    D3DLOCKED_RECT locked;
    // When the lock fails, out stays empty, but the system-memory copy is still released below.
    if (SUCCEEDED(readable->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        const UINT bpp = FormatBytesPerPixel(desc.Format);
        // Rows are packed at Width entries each, dropping any pitch padding.
        out.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                out[static_cast<std::size_t>(y) * desc.Width + x] = FormatPixelToArgb(
                    desc.Format, static_cast<const std::uint8_t*>(locked.pBits) +
                                     static_cast<std::size_t>(y) * locked.Pitch + x * bpp);
        readable->UnlockRect();
    }
    if (copy) copy->Release();
    return out;
}

std::vector<std::uint32_t> ReadBackBufferPixels(IDirect3DDevice9* device) {
    if (!device) return {};
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target) return {};
    auto pixels = ReadSurfacePixels(device, target);
    // The render target's reference is released after the read, whether or not pixels came back.
    target->Release();
    return pixels;
}

}  // namespace vemtrax
