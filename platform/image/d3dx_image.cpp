/*
 * Implements D3DX-style texture creation and surface loading on top of a generic image decoder and
 * per-pixel format converters. Files are read whole and decoded into 32-bit ARGB pixels, stored
 * row-major. CreateFromDecoded resolves the size and format left open, creates the texture, and
 * FillTexture writes each mip level, building level 0 from the source and each later level from
 * the one before it. Surface loads first read source pixels, from memory in a given format or from
 * a surface by locking it or through its device. They then apply the colour key and resample to
 * the destination rectangle. Finally they write the result by locking, or through a system-memory
 * staging surface and UpdateSurface.
 */
#include "platform/image/d3dx_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/image/image_decode.h"

namespace vemtrax {

namespace {

using Pixels = std::vector<std::uint32_t>;

enum class Sampling { Point, Smooth };

// D3DX_DEFAULT counts as the triangle filter and so samples smoothly. Only FILTER_NONE and
// FILTER_POINT in the low byte select point sampling, whatever flag bits are set above it.
Sampling SamplingOf(DWORD filter) {
    // The low byte names the filter; the high bits are flags (mirror, dither ...).
    DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    return kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT ? Sampling::Point
                                                                 : Sampling::Smooth;
}

// In a D3DCOLOR, shifts 0, 8, 16 and 24 give blue, green, red and alpha; the loops below step k*8
// over all four.
std::uint32_t Channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

// Scales an ARGB picture. Point sampling takes the texel under each destination texel's centre;
// smooth sampling averages the covered block when shrinking and interpolates when growing.
Pixels Resample(const Pixels& src, int sw, int sh, int dw, int dh, Sampling sampling) {
    // When the sizes are equal, the source is returned unchanged and this buffer is discarded. The
    // clamped reader below needs sw and sh of at least 1, and src must hold sw*sh texels.
    Pixels dst(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    if (sw == dw && sh == dh) return src;
    // Coordinates are clamped to the edges, so bilinear neighbours past the border repeat the edge
    // texel.
    auto at = [&](long long x, long long y) {
        x = std::clamp<long long>(x, 0, sw - 1);
        y = std::clamp<long long>(y, 0, sh - 1);
        return src[static_cast<std::size_t>(y * sw + x)];
    };
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            std::uint32_t out;
            if (sampling == Sampling::Point) {
                // Maps the centre of destination texel x into the source and floors it. For
                // example, with sw=4 and dw=2, x=0 gives 4/4=1 and x=1 gives 12/4=3. With sw=2 and
                // dw=4, x=0..3 give 0, 0, 1, 1.
                long long sx = (2LL * x + 1) * sw / (2LL * dw);
                long long sy = (2LL * y + 1) * sh / (2LL * dh);
                out = at(sx, sy);
            } else if (dw <= sw && dh <= sh) {
                // Each destination texel covers source columns [x0, x1). The max keeps every block
                // at least one texel wide. With sw=5 and dw=2, the blocks are [0,2) and [2,5).
                long long x0 = static_cast<long long>(x) * sw / dw;
                long long x1 = std::max(x0 + 1, static_cast<long long>(x + 1) * sw / dw);
                long long y0 = static_cast<long long>(y) * sh / dh;
                long long y1 = std::max(y0 + 1, static_cast<long long>(y + 1) * sh / dh);
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (long long yy = y0; yy < y1; ++yy) {
                    for (long long xx = x0; xx < x1; ++xx) {
                        std::uint32_t c = at(xx, yy);
                        for (int k = 0; k < 4; ++k) sum[k] += Channel(c, k * 8);
                    }
                }
                // Adding n/2 before the integer division rounds to the nearest value. For example,
                // channels 255 and 0 over n=2 give (255+1)/2=128.
                std::uint64_t n = static_cast<std::uint64_t>((x1 - x0) * (y1 - y0));
                out = 0;
                for (int k = 0; k < 4; ++k) {
                    out |= static_cast<std::uint32_t>((sum[k] + n / 2) / n) << (k * 8);
                }
            } else {
                // Subtracting 0.5 makes ix the texel left of the sample point and ax the weight of
                // its right neighbour. With sw=2 and dw=4, x=0 gives fx=-0.25, ix=-1 (clamped to
                // 0) and texel 0 alone. x=1 gives fx=0.25, so 0.75*t0 + 0.25*t1.
                double fx = (x + 0.5) * sw / dw - 0.5;
                double fy = (y + 0.5) * sh / dh - 0.5;
                long long ix = static_cast<long long>(std::floor(fx));
                long long iy = static_cast<long long>(std::floor(fy));
                double ax = fx - static_cast<double>(ix);
                double ay = fy - static_cast<double>(iy);
                std::uint32_t c00 = at(ix, iy), c10 = at(ix + 1, iy);
                std::uint32_t c01 = at(ix, iy + 1), c11 = at(ix + 1, iy + 1);
                out = 0;
                for (int k = 0; k < 4; ++k) {
                    int s = k * 8;
                    double top = Channel(c00, s) * (1 - ax) + Channel(c10, s) * ax;
                    double bottom = Channel(c01, s) * (1 - ax) + Channel(c11, s) * ax;
                    double v = top * (1 - ay) + bottom * ay;
                    // The +0.5 rounds to nearest, and the clamp keeps the result within one byte
                    // before it is shifted into place.
                    out |= static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)) << s;
                }
            }
            dst[static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) +
                static_cast<std::size_t>(x)] = out;
        }
    }
    return dst;
}

// A key of 0 disables keying. Matches compare all 32 bits, alpha included, and become transparent
// black. Both callers key before resampling, so keyed texels are averaged in as transparent black.
void ApplyColorKey(Pixels* pixels, D3DCOLOR colorKey) {
    if (colorKey == 0) return;
    for (auto& p : *pixels) {
        if (p == colorKey) p = 0;
    }
}

// Gives the format reported in D3DXIMAGE_INFO for the decoder's layout. The return after the
// switch covers layout values not listed.
D3DFORMAT InfoFormat(ImageSourceLayout layout) {
    switch (layout) {
        case ImageSourceLayout::Rgb24:
            return D3DFMT_R8G8B8;
        case ImageSourceLayout::Xrgb32:
            return D3DFMT_X8R8G8B8;
        case ImageSourceLayout::Argb32:
            return D3DFMT_A8R8G8B8;
        case ImageSourceLayout::Rgb565:
            return D3DFMT_R5G6B5;
        case ImageSourceLayout::Xrgb1555:
            return D3DFMT_X1R5G5B5;
        case ImageSourceLayout::Argb1555:
            return D3DFMT_A1R5G5B5;
        case ImageSourceLayout::Argb4444:
            return D3DFMT_A4R4G4B4;
        case ImageSourceLayout::Dxt1:
            return D3DFMT_DXT1;
        case ImageSourceLayout::Dxt3:
            return D3DFMT_DXT3;
        case ImageSourceLayout::Dxt5:
            return D3DFMT_DXT5;
    }
    return D3DFMT_A8R8G8B8;
}

// The texture format a file asks for when the caller leaves it open: compressed and 24-bit
// pictures are stored decompressed in 32 bits.
D3DFORMAT StorableFormat(ImageSourceLayout layout) {
    // Goes through InfoFormat, so the 16-bit layouts keep their own format; DXT layouts and
    // anything unlisted become A8R8G8B8.
    switch (InfoFormat(layout)) {
        case D3DFMT_R8G8B8:
        case D3DFMT_X8R8G8B8:
            return D3DFMT_X8R8G8B8;
        case D3DFMT_R5G6B5:
            return D3DFMT_R5G6B5;
        case D3DFMT_X1R5G5B5:
            return D3DFMT_X1R5G5B5;
        case D3DFMT_A1R5G5B5:
            return D3DFMT_A1R5G5B5;
        case D3DFMT_A4R4G4B4:
            return D3DFMT_A4R4G4B4;
        default:
            return D3DFMT_A8R8G8B8;
    }
}

// A null info is allowed and ignored. Depth is always 1 and the resource type always a texture.
// The file format is a plain cast, so the decoder's kind values must match D3DXIMAGE_FILEFORMAT
// numbering.
void FillInfo(const DecodedImage& img, D3DXIMAGE_INFO* info) {
    if (info == nullptr) return;
    info->Width = static_cast<UINT>(img.width);
    info->Height = static_cast<UINT>(img.height);
    info->Depth = 1;
    info->MipLevels = static_cast<UINT>(img.mipLevels);
    info->Format = InfoFormat(img.layout);
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(img.kind);
}

// Writes ARGB pixels into a locked block of the given format.
bool WriteLocked(const D3DLOCKED_RECT& locked, D3DFORMAT format, const Pixels& pixels, int w,
                 int h) {
    // A bytes-per-pixel of 0 means the converters do not handle the format, and nothing is
    // written. Rows advance by Pitch because a locked row can be wider than w*bpp. pixels must
    // hold w*h entries.
    UINT bpp = FormatBytesPerPixel(format);
    if (bpp == 0 || locked.pBits == nullptr) return false;
    auto* base = static_cast<std::uint8_t*>(locked.pBits);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        for (int x = 0; x < w; ++x) {
            FormatArgbToPixel(format,
                              pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                     static_cast<std::size_t>(x)],
                              row + static_cast<std::size_t>(x) * bpp);
        }
    }
    return true;
}

// Level 0 comes from the colour-keyed source. Each later level is resampled from the previous
// level's pixels and size (lw, lh), so the chain is built step by step. On the first failure it
// returns, leaving earlier levels already written.
HRESULT FillTexture(IDirect3DTexture9* texture, const DecodedImage& img, DWORD filter,
                    DWORD mipFilter, D3DCOLOR colorKey) {
    Pixels source = img.pixels;
    ApplyColorKey(&source, colorKey);
    Pixels level;
    int lw = 0;
    int lh = 0;
    DWORD levels = texture->GetLevelCount();
    for (UINT l = 0; l < levels; ++l) {
        D3DSURFACE_DESC desc{};
        if (FAILED(texture->GetLevelDesc(l, &desc))) return D3DERR_INVALIDCALL;
        int w = static_cast<int>(desc.Width);
        int h = static_cast<int>(desc.Height);
        if (l == 0) {
            // Uses the same low-byte rule as SamplingOf. FILTER_NONE is tested separately here
            // because it means no scaling at all, not point sampling.
            DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
            if (kind == D3DX_FILTER_NONE) {
                // No scaling: the picture sits at the top-left, the rest is transparent black.
                level.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
                // A picture larger than the level is cropped to it; a smaller one leaves the
                // zero-filled remainder.
                int cw = std::min(w, img.width);
                int ch = std::min(h, img.height);
                for (int y = 0; y < ch; ++y) {
                    std::memcpy(
                        &level[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)],
                        &source[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width)],
                        static_cast<std::size_t>(cw) * sizeof(std::uint32_t));
                }
            } else {
                level = Resample(source, img.width, img.height, w, h, SamplingOf(filter));
            }
        } else {
            // A default mip filter samples smoothly, so halving a level averages 2×2 blocks.
            Sampling s = mipFilter == D3DX_DEFAULT ? Sampling::Smooth : SamplingOf(mipFilter);
            level = Resample(level, lw, lh, w, h, s);
        }
        lw = w;
        lh = h;
        D3DLOCKED_RECT locked{};
        // The whole level is locked. It is unlocked before a write failure is reported, so a
        // failed conversion never leaves the level locked.
        if (FAILED(texture->LockRect(l, &locked, nullptr, 0))) return D3DERR_INVALIDCALL;
        bool ok = WriteLocked(locked, desc.Format, level, w, h);
        texture->UnlockRect(l);
        if (!ok) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// A width or height of 0, D3DX_DEFAULT or D3DX_DEFAULT_NONPOW2 all take the image's own size, with
// no rounding to a power of two here. A D3DX_DEFAULT mip count is passed on as 0.
HRESULT CreateFromDecoded(IDirect3DDevice9* device, const DecodedImage& img, UINT width,
                          UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                          IDirect3DTexture9** texture) {
    if (width == 0 || width == D3DX_DEFAULT || width == D3DX_DEFAULT_NONPOW2) {
        width = static_cast<UINT>(img.width);
    }
    if (height == 0 || height == D3DX_DEFAULT || height == D3DX_DEFAULT_NONPOW2) {
        height = static_cast<UINT>(img.height);
    }
    if (format == D3DFMT_UNKNOWN || static_cast<UINT>(format) == D3DX_DEFAULT) {
        format = StorableFormat(img.layout);
    }
    if (mipLevels == D3DX_DEFAULT) mipLevels = 0;
    ComPtr<IDirect3DTexture9> made;
    HRESULT hr = D3DXCreateTexture(device, width, height, mipLevels, usage, format, pool,
                                   made.GetAddressOf());
    // A success code that still yields no texture is reported as INVALIDCALL rather than passed on
    // as success.
    if (FAILED(hr) || made == nullptr) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    hr = FillTexture(made.Get(), img, filter, mipFilter, colorKey);
    if (FAILED(hr)) return hr;
    // srcInfo is filled only after every level was written. Detach hands the reference to the
    // caller; on any earlier return, made releases the new texture.
    FillInfo(img, srcInfo);
    *texture = made.Detach();
    return D3D_OK;
}

// The rectangle must be non-empty and lie inside w×h, with right and bottom exclusive. {0,0,4,4}
// fits a 4×4 surface; {2,0,2,4} is rejected as empty.
bool ValidRect(const RECT& r, UINT w, UINT h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= w && static_cast<UINT>(r.bottom) <= h;
}

// Reads a rectangle of a surface as ARGB. Surfaces that can't be locked (render targets, the
// back buffer) are read through the device.
bool ReadSurface(IDirect3DSurface9* surface, const RECT& rect, const D3DSURFACE_DESC& desc,
                 Pixels* out) {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // The output is zeroed to w*h texels first, so it is always the rectangle's size, even when
    // the read fails.
    out->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    UINT bpp = FormatBytesPerPixel(desc.Format);
    D3DLOCKED_RECT locked{};
    // Locking with the rectangle makes pBits point at its top-left corner, so rows start at offset
    // 0. A format the converters cannot read skips the lock and goes straight to the device path.
    if (bpp != 0 && SUCCEEDED(surface->LockRect(&locked, &rect, D3DLOCK_READONLY))) {
        bool ok = locked.pBits != nullptr;
        if (ok) {
            const auto* base = static_cast<const std::uint8_t*>(locked.pBits);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
                for (int x = 0; x < w; ++x) {
                    (*out)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)] =
                        FormatPixelToArgb(desc.Format, row + static_cast<std::size_t>(x) * bpp);
                }
            }
        }
        surface->UnlockRect();
        return ok;
    }
    // Fallback path: the whole surface is read through its device, then the rectangle is cut out.
    // The device reference is dropped as soon as the read is done.
    ComPtr<IDirect3DDevice9> device;
    if (FAILED(surface->GetDevice(device.GetAddressOf())) || device == nullptr) return false;
    Pixels all = ReadSurfacePixels(device.Get(), surface);
    device.Reset();
    // A result of any size other than Width*Height is treated as a failed read, which also keeps
    // the indexing below inside all.
    if (all.size() != static_cast<std::size_t>(desc.Width) * desc.Height) return false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            (*out)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                   static_cast<std::size_t>(x)] =
                all[static_cast<std::size_t>(rect.top + y) * desc.Width +
                    static_cast<std::size_t>(rect.left + x)];
        }
    }
    return true;
}

// Writes ARGB pixels into a rectangle of a surface. A surface that can't be locked gets them
// through a system-memory surface and UpdateSurface.
HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT& rect, const D3DSURFACE_DESC& desc,
                     const Pixels& pixels) {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // The format must be convertible before either path is tried, because both use WriteLocked.
    if (FormatBytesPerPixel(desc.Format) == 0) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(surface->LockRect(&locked, &rect, 0))) {
        bool ok = WriteLocked(locked, desc.Format, pixels, w, h);
        surface->UnlockRect();
        return ok ? D3D_OK : D3DERR_INVALIDCALL;
    }
    ComPtr<IDirect3DDevice9> device;
    if (FAILED(surface->GetDevice(device.GetAddressOf())) || device == nullptr)
        return D3DERR_INVALIDCALL;
    // The staging surface is exactly the rectangle's size and format, in system memory.
    // UpdateSurface then places it at the rectangle's top-left corner in the destination.
    ComPtr<IDirect3DSurface9> staging;
    HRESULT hr =
        device->CreateOffscreenPlainSurface(static_cast<UINT>(w), static_cast<UINT>(h), desc.Format,
                                            D3DPOOL_SYSTEMMEM, staging.GetAddressOf(), nullptr);
    if (SUCCEEDED(hr) && staging != nullptr) {
        hr = staging->LockRect(&locked, nullptr, 0);
        if (SUCCEEDED(hr)) {
            bool ok = WriteLocked(locked, desc.Format, pixels, w, h);
            staging->UnlockRect();
            POINT at{rect.left, rect.top};
            hr = ok ? device->UpdateSurface(staging.Get(), nullptr, surface, &at)
                    : D3DERR_INVALIDCALL;
        }
    } else if (SUCCEEDED(hr)) {
        // Creation reported success but produced no surface. Failure codes from creation or from
        // locking the staging surface are returned as they are.
        hr = D3DERR_INVALIDCALL;
    }
    return hr;
}

// source is taken by value so colour keying can change it in place. A null destRect means the
// whole surface. The keyed pixels are resampled from sw×sh to the rectangle's size with the given
// filter.
HRESULT LoadIntoSurface(IDirect3DSurface9* dest, const RECT* destRect, Pixels source, int sw,
                        int sh, DWORD filter, D3DCOLOR colorKey) {
    D3DSURFACE_DESC desc{};
    if (FAILED(dest->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    RECT dr = destRect != nullptr
                  ? *destRect
                  : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (!ValidRect(dr, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    ApplyColorKey(&source, colorKey);
    const int dw = dr.right - dr.left;
    const int dh = dr.bottom - dr.top;
    Pixels scaled = Resample(source, sw, sh, dw, dh, SamplingOf(filter));
    return WriteSurface(dest, dr, desc, scaled);
}

}  // namespace

// *texture is cleared before anything else, so every failure, including bad arguments, leaves it
// null. The palette is ignored, and a decode failure is reported as INVALIDDATA.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, void* /*palette*/,
                                            IDirect3DTexture9** texture) {
    if (texture != nullptr) *texture = nullptr;
    if (device == nullptr || data == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    DecodedImage img;
    if (!DecodeImage(data, size, &img)) return D3DXERR_INVALIDDATA;
    return CreateFromDecoded(device, img, width, height, mipLevels, usage, format, pool, filter,
                             mipFilter, colorKey, srcInfo, texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void* palette,
                                     IDirect3DTexture9** texture) {
    if (texture != nullptr) *texture = nullptr;
    if (device == nullptr || file == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t> bytes;
    // A file that cannot be read returns NOTFOUND. A file too large for a UINT size returns
    // INVALIDDATA before decoding.
    if (!ReadWholeFile(file, &bytes)) return D3DERR_NOTFOUND;
    if (bytes.size() > 0xFFFFFFFFu) return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(
        device, bytes.data(), static_cast<UINT>(bytes.size()), width, height, mipLevels, usage,
        format, pool, filter, mipFilter, colorKey, srcInfo, palette, texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* file,
                                   IDirect3DTexture9** texture) {
    // All defaults: the image's own size, mip count and stored format, the managed pool, smooth
    // filtering for both the image and its mip levels, and no colour key.
    return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                        0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileInMemoryEx(
        device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// Decodes the whole image only to report its size, format and file kind; nothing is created.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    if (data == nullptr || info == nullptr) return D3DERR_INVALIDCALL;
    DecodedImage img;
    if (!DecodeImage(data, size, &img)) return D3DXERR_INVALIDDATA;
    FillInfo(img, info);
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
    if (file == nullptr || info == nullptr) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(file, &bytes)) return D3DERR_NOTFOUND;
    DecodedImage img;
    if (!DecodeImage(bytes.data(), bytes.size(), &img)) return D3DXERR_INVALIDDATA;
    FillInfo(img, info);
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const void* /*destPalette*/,
                                   const RECT* destRect, IDirect3DSurface9* srcSurface,
                                   const void* /*srcPalette*/, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey) {
    // The palettes are ignored. A null srcRect means the whole source surface, which must pass
    // ValidRect.
    if (destSurface == nullptr || srcSurface == nullptr) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC srcDesc{};
    if (FAILED(srcSurface->GetDesc(&srcDesc))) return D3DERR_INVALIDCALL;
    RECT sr = srcRect != nullptr
                  ? *srcRect
                  : RECT{0, 0, static_cast<LONG>(srcDesc.Width), static_cast<LONG>(srcDesc.Height)};
    if (!ValidRect(sr, srcDesc.Width, srcDesc.Height)) return D3DERR_INVALIDCALL;
    // Render target to render target, same size and format, no colour key: the device copies it
    // on the GPU.
    D3DSURFACE_DESC destDesc{};
    // GPU fast path: no colour key, both surfaces render targets of the same format, and equal
    // rectangle sizes. If the device cannot be obtained or StretchRect fails, it falls through to
    // the CPU path below.
    if (colorKey == 0 && SUCCEEDED(destSurface->GetDesc(&destDesc)) &&
        (srcDesc.Usage & D3DUSAGE_RENDERTARGET) && (destDesc.Usage & D3DUSAGE_RENDERTARGET) &&
        srcDesc.Format == destDesc.Format) {
        const RECT dr = destRect != nullptr ? *destRect
                                            : RECT{0, 0, static_cast<LONG>(destDesc.Width),
                                                   static_cast<LONG>(destDesc.Height)};
        ComPtr<IDirect3DDevice9> device;
        if (dr.right - dr.left == sr.right - sr.left && dr.bottom - dr.top == sr.bottom - sr.top &&
            SUCCEEDED(srcSurface->GetDevice(device.GetAddressOf())) && device != nullptr) {
            const HRESULT hr = device->StretchRect(srcSurface, &sr, destSurface, &dr, D3DTEXF_NONE);
            if (SUCCEEDED(hr)) return hr;
        }
    }
    // CPU path: the source rectangle is read as ARGB, then keyed, scaled and written by
    // LoadIntoSurface.
    Pixels source;
    if (!ReadSurface(srcSurface, sr, srcDesc, &source)) return D3DERR_INVALIDCALL;
    return LoadIntoSurface(destSurface, destRect, std::move(source), sr.right - sr.left,
                           sr.bottom - sr.top, filter, colorKey);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const void* /*destPalette*/,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat,
                                  UINT srcPitch, const void* /*srcPalette*/, const RECT* srcRect,
                                  DWORD filter, D3DCOLOR colorKey) {
    // srcRect is required because raw memory carries no width or height of its own.
    if (destSurface == nullptr || srcMemory == nullptr || srcRect == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const RECT& sr = *srcRect;
    UINT bpp = FormatBytesPerPixel(srcFormat);
    // Rejects empty rectangles and formats the converters cannot read. The right-edge check keeps
    // each row's last texel within srcPitch bytes.
    if (bpp == 0 || sr.left < 0 || sr.top < 0 || sr.left >= sr.right || sr.top >= sr.bottom ||
        static_cast<UINT>(sr.right) * bpp > srcPitch) {
        return D3DERR_INVALIDCALL;
    }
    const int w = sr.right - sr.left;
    const int h = sr.bottom - sr.top;
    Pixels source(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto* base = static_cast<const std::uint8_t*>(srcMemory);
    for (int y = 0; y < h; ++y) {
        // Row addresses start at the rectangle's top row, and columns are offset by its left edge
        // times bytes per pixel.
        const std::uint8_t* row = base + static_cast<std::size_t>(sr.top + y) * srcPitch;
        for (int x = 0; x < w; ++x) {
            source[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                   static_cast<std::size_t>(x)] =
                FormatPixelToArgb(srcFormat, row + static_cast<std::size_t>(sr.left + x) * bpp);
        }
    }
    return LoadIntoSurface(destSurface, destRect, std::move(source), w, h, filter, colorKey);
}

}  // namespace vemtrax
