// Formats, state defaults, the capability table, display modes and the module's hooks.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/gpu/gpu_internal.h"
#include "platform/window/window.h"

namespace vemtrax {

namespace {

// Render states hold floats as their raw bit pattern in a DWORD, so FloatBits(1.0f) is the bit
// pattern of 1.0f, not the integer 1. memcpy copies the four bytes without breaking the aliasing
// rules.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Worked values: 5 bits, v = 31: r = 31 << 3 = 248, then r |= 248 >> 5 = 7, giving 255. v = 16
// gives 128 | 4 = 132. 6 bits, v = 63: 252 | 3 = 255. A width of 8 or more only masks to the low
// byte, and 0 bits always gives 0.
std::uint32_t Expand(std::uint32_t v, int bits) {
    // Replicate the high bits into the low ones so that full scale maps to 255.
    if (bits == 0) return 0;
    if (bits >= 8) return v & 0xFF;
    std::uint32_t r = v << (8 - bits);
    // Each pass copies another group of bits into the low end until 8 bits are filled. For 1 bit,
    // seven passes turn 128 into 255; for 4 bits one pass turns 240 into 255.
    for (int shift = bits; shift < 8; shift += bits) r |= r >> bits;
    return r & 0xFF;
}

// Holds one set of supported formats for each use, filled with the built-in defaults. The sets can
// be changed at run time through SetFormatSupported.
struct FormatTables {
    std::set<DWORD> display = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    std::set<DWORD> texture = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,
                               D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4,
                               D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A8B8G8R8,
                               D3DFMT_X8B8G8R8};
    std::set<DWORD> renderTarget = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                    D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    std::set<DWORD> depth = {D3DFMT_D16, D3DFMT_D16_LOCKABLE, D3DFMT_D24S8, D3DFMT_D24X8,
                             D3DFMT_D32};
    // Maps a use to its set. A value outside the four cases falls through to the texture set
    // rather than failing.
    std::set<DWORD>& For(FormatUse use) {
        switch (use) {
            case FormatUse::Display:
                return display;
            case FormatUse::Texture:
                return texture;
            case FormatUse::RenderTarget:
                return renderTarget;
            case FormatUse::DepthStencil:
                return depth;
        }
        return texture;
    }
};

// A function-local static, so the tables are built on first use. ResetFormatSupport assigns a
// default-constructed copy over it to restore the defaults.
FormatTables& Tables() {
    static FormatTables tables;
    return tables;
}

// Each hook here is empty until a Set... call stores one. Callers test it and use their built-in
// behaviour while it converts to false.
DisplayModeSource& ModeSource() {
    static DisplayModeSource source;
    return source;
}

DesktopModeSource& DesktopSource() {
    static DesktopModeSource source;
    return source;
}

CapsAdjuster& Adjuster() {
    static CapsAdjuster adjuster;
    return adjuster;
}

DeviceWrapperFactory& WrapperFactory() {
    static DeviceWrapperFactory factory;
    return factory;
}

// A fixed budget stands in for video memory: GL does not report it portably.
UINT g_textureBudget = 256u * 1024u * 1024u;

// Registered devices, held as plain pointers and not owned. RegisterDevice appends,
// UnregisterDevice removes, and the two Notify functions walk the list.
std::vector<gpu::Device*>& Devices() {
    static std::vector<gpu::Device*> devices;
    return devices;
}

// SDL_BITSPERPIXEL extracts the bits-per-pixel field packed into an SDL pixel format value;
// DesktopMode uses it to choose between a 16-bit and a 32-bit format.
int SdlBits(Uint32 format) {
    return SDL_BITSPERPIXEL(format);
}

}  // namespace

// Size of one element in bytes; index formats give their index size. Any format not listed gives
// 0, which IsColorFormat uses to reject formats this code cannot convert.
UINT FormatBytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_INDEX32:
            return 4;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_A8:
        case D3DFMT_L8:
            return 1;
        default:
            return 0;
    }
}

// Converts a single pixel through the bulk converter with a count of 1. A format the converter
// does not know gives 0.
DWORD FormatPixelToArgb(D3DFORMAT format, const void* pixel) {
    std::uint32_t out = 0;
    gpu::ConvertToArgb(format, static_cast<const std::uint8_t*>(pixel), &out, 1);
    return out;
}

// Writes one pixel in the given format; for a format the converter does not handle, nothing is
// written.
void FormatArgbToPixel(D3DFORMAT format, DWORD argb, void* pixel) {
    const std::uint32_t in = argb;
    gpu::ConvertFromArgb(format, &in, static_cast<std::uint8_t*>(pixel), 1);
}

// The value each render state has before any set call. Float states return their bit pattern
// through FloatBits, and every state not listed starts at 0.
DWORD DefaultRenderState(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ZENABLE:
            return D3DZB_TRUE;
        case D3DRS_FILLMODE:
            return D3DFILL_SOLID;
        case D3DRS_SHADEMODE:
            return D3DSHADE_GOURAUD;
        case D3DRS_ZWRITEENABLE:
            return 1;
        case D3DRS_LASTPIXEL:
            return 1;
        case D3DRS_SRCBLEND:
            return D3DBLEND_ONE;
        case D3DRS_DESTBLEND:
            return D3DBLEND_ZERO;
        case D3DRS_CULLMODE:
            return D3DCULL_CCW;
        case D3DRS_ZFUNC:
            return D3DCMP_LESSEQUAL;
        case D3DRS_ALPHAFUNC:
            return D3DCMP_ALWAYS;
        case D3DRS_FOGEND:
            return FloatBits(1.0f);
        case D3DRS_FOGDENSITY:
            return FloatBits(1.0f);
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
            return D3DSTENCILOP_KEEP;
        case D3DRS_STENCILFUNC:
            return D3DCMP_ALWAYS;
        case D3DRS_STENCILMASK:
        case D3DRS_STENCILWRITEMASK:
        case D3DRS_TEXTUREFACTOR:
            // All bits set: every stencil bit is compared and written, and the texture factor is
            // opaque white.
            return 0xFFFFFFFF;
        case D3DRS_CLIPPING:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
        case D3DRS_LOCALVIEWER:
            return 1;
        case D3DRS_DIFFUSEMATERIALSOURCE:
            return D3DMCS_COLOR1;
        case D3DRS_SPECULARMATERIALSOURCE:
            return D3DMCS_COLOR2;
        case D3DRS_POINTSIZE:
        case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSCALE_A:
            return FloatBits(1.0f);
        case D3DRS_MULTISAMPLEANTIALIAS:
            return 1;
        case D3DRS_MULTISAMPLEMASK:
            return 0xFFFFFFFF;
        case D3DRS_POINTSIZE_MAX:
            return FloatBits(64.0f);
        case D3DRS_COLORWRITEENABLE:
        case D3DRS_COLORWRITEENABLE1:
        case D3DRS_COLORWRITEENABLE2:
        case D3DRS_COLORWRITEENABLE3:
            // Four bits, one per channel: red, green, blue and alpha all written.
            return 0xF;
        case D3DRS_BLENDOP:
            return D3DBLENDOP_ADD;
        case D3DRS_POSITIONDEGREE:
            return 3;
        case D3DRS_NORMALDEGREE:
            return 1;
        case D3DRS_MINTESSELLATIONLEVEL:
        case D3DRS_MAXTESSELLATIONLEVEL:
        case D3DRS_ADAPTIVETESS_Z:
            return FloatBits(1.0f);
        case D3DRS_CCW_STENCILFAIL:
        case D3DRS_CCW_STENCILZFAIL:
        case D3DRS_CCW_STENCILPASS:
            return D3DSTENCILOP_KEEP;
        case D3DRS_CCW_STENCILFUNC:
            return D3DCMP_ALWAYS;
        case D3DRS_BLENDFACTOR:
            return 0xFFFFFFFF;
        case D3DRS_SRCBLENDALPHA:
            return D3DBLEND_ONE;
        case D3DRS_DESTBLENDALPHA:
            return D3DBLEND_ZERO;
        case D3DRS_BLENDOPALPHA:
            return D3DBLENDOP_ADD;
        default:
            return 0;
    }
}

// Stage 0 modulates texture by the current colour and takes alpha from the texture; every later
// stage starts disabled. TEXCOORDINDEX starts at the stage number, so stage 2 reads coordinate set
// 2.
DWORD DefaultTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
        case D3DTSS_COLOROP:
            return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        case D3DTSS_COLORARG1:
            return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2:
            return D3DTA_CURRENT;
        case D3DTSS_ALPHAOP:
            return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        case D3DTSS_ALPHAARG1:
            return D3DTA_TEXTURE;
        case D3DTSS_ALPHAARG2:
            return D3DTA_CURRENT;
        case D3DTSS_TEXCOORDINDEX:
            return stage;
        case D3DTSS_COLORARG0:
        case D3DTSS_ALPHAARG0:
        case D3DTSS_RESULTARG:
            return D3DTA_CURRENT;
        default:
            return 0;
    }
}

// Defaults are wrap addressing and point filtering for magnification and minification. Everything
// else, the mip filter included, starts at 0.
DWORD DefaultSamplerState(D3DSAMPLERSTATETYPE type) {
    switch (type) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            return D3DTEXF_POINT;
        case D3DSAMP_MAXANISOTROPY:
            return 1;
        default:
            return 0;
    }
}

// Replaces the hook. Passing an empty source brings back the SDL query in ModesFor.
void SetDisplayModeSource(DisplayModeSource source) {
    ModeSource() = std::move(source);
}
void SetDesktopModeSource(DesktopModeSource source) {
    DesktopSource() = std::move(source);
}

// The sets make these idempotent: inserting a format already present or erasing one that is absent
// changes nothing.
void SetFormatSupported(FormatUse use, D3DFORMAT format, bool supported) {
    auto& set = Tables().For(use);
    if (supported)
        set.insert(format);
    else
        set.erase(format);
}

bool IsFormatSupported(FormatUse use, D3DFORMAT format) {
    return Tables().For(use).count(format) != 0;
}

// Drops every SetFormatSupported change by rebuilding the tables from their initial lists.
void ResetFormatSupport() {
    Tables() = FormatTables{};
}
void SetCapsAdjuster(CapsAdjuster adjuster) {
    Adjuster() = std::move(adjuster);
}
// Only stores the value that GetTextureMemoryBudget reports; nothing in this file enforces it.
void SetTextureMemoryBudget(UINT bytes) {
    g_textureBudget = bytes;
}
UINT GetTextureMemoryBudget() {
    return g_textureBudget;
}
void SetDeviceWrapperFactory(DeviceWrapperFactory factory) {
    WrapperFactory() = std::move(factory);
}

// Matches devices by window handle, so every device registered on that window is told.
void NotifyWindowMinimized(HWND window, bool minimized) {
    for (gpu::Device* d : Devices())
        if (d->window() == window) d->WindowMinimized(minimized);
}

void NotifyWindowDestroyed(HWND window) {
    for (gpu::Device* d : Devices())
        if (d->window() == window) d->WindowDestroyed();
}

namespace gpu {

// True only for formats that store alpha; X-formats and L8 report false. ApplyRasterState uses
// this to mask off alpha writes.
bool FormatHasAlpha(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8:
        case D3DFMT_A8L8:
        case D3DFMT_A8B8G8R8:
            return true;
        default:
            return false;
    }
}

bool IsDepthFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D32:
            return true;
        default:
            return false;
    }
}

// A colour format is any format with a known pixel size that is neither depth nor index, so the
// set follows FormatBytesPerPixel.
bool IsColorFormat(D3DFORMAT format) {
    return !IsDepthFormat(format) && format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32 &&
           FormatBytesPerPixel(format) != 0;
}

// Unpacks count pixels into 32-bit ARGB values. Narrow channels are widened with Expand, and a
// missing alpha becomes 255.
void ConvertToArgb(D3DFORMAT format, const std::uint8_t* src, std::uint32_t* dst, UINT count) {
    auto rd16 = [&](UINT i) {
        // Reads two bytes low byte first, whatever the host byte order.
        return static_cast<std::uint32_t>(src[i * 2] | (src[i * 2 + 1] << 8));
    };
    auto argb = [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (a << 24) | (r << 16) | (g << 8) | b;
    };
    for (UINT i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        switch (format) {
            case D3DFMT_A8R8G8B8:
                std::memcpy(&v, src + i * 4, 4);
                break;
            case D3DFMT_X8R8G8B8:
                std::memcpy(&v, src + i * 4, 4);
                v |= 0xFF000000u;
                break;
            case D3DFMT_A8B8G8R8:
            case D3DFMT_X8B8G8R8: {
                const std::uint8_t* p = src + i * 4;
                // In memory these formats hold red, green, blue, then alpha.
                v = argb(format == D3DFMT_X8B8G8R8 ? 0xFF : p[3], p[0], p[1], p[2]);
                break;
            }
            case D3DFMT_R8G8B8: {
                const std::uint8_t* p = src + i * 3;
                // Bytes lie blue, green, red, so p[2] is red.
                v = argb(0xFF, p[2], p[1], p[0]);
                break;
            }
            case D3DFMT_R5G6B5: {
                const std::uint32_t c = rd16(i);
                // Worked value: 0xF800 gives red 31 expanded to 255, green and blue 0, so the
                // result is 0xFFFF0000.
                v = argb(0xFF, Expand(c >> 11, 5), Expand((c >> 5) & 0x3F, 6), Expand(c & 0x1F, 5));
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                const std::uint32_t c = rd16(i);
                const std::uint32_t a =
                    format == D3DFMT_X1R5G5B5 ? 0xFF : ((c & 0x8000) ? 0xFF : 0);
                v = argb(a, Expand((c >> 10) & 0x1F, 5), Expand((c >> 5) & 0x1F, 5),
                         Expand(c & 0x1F, 5));
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                const std::uint32_t c = rd16(i);
                const std::uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF : Expand(c >> 12, 4);
                v = argb(a, Expand((c >> 8) & 0xF, 4), Expand((c >> 4) & 0xF, 4),
                         Expand(c & 0xF, 4));
                break;
            }
            case D3DFMT_A8:
                v = argb(src[i], 0, 0, 0);
                break;
            case D3DFMT_L8:
                v = argb(0xFF, src[i], src[i], src[i]);
                break;
            case D3DFMT_A8L8: {
                const std::uint32_t c = rd16(i);
                // The high byte is alpha; the low byte is luminance, copied into red, green and
                // blue.
                v = argb(c >> 8, c & 0xFF, c & 0xFF, c & 0xFF);
                break;
            }
            default:
                // An unknown format yields transparent black for every pixel.
                v = 0;
                break;
        }
        dst[i] = v;
    }
}

// Packs count ARGB values into the format. Channels are narrowed by dropping low bits, with no
// rounding.
void ConvertFromArgb(D3DFORMAT format, const std::uint32_t* src, std::uint8_t* dst, UINT count) {
    auto wr16 = [&](UINT i, std::uint32_t v) {
        dst[i * 2] = static_cast<std::uint8_t>(v & 0xFF);
        dst[i * 2 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    for (UINT i = 0; i < count; ++i) {
        const std::uint32_t c = src[i];
        const std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8: {
                const std::uint32_t v = format == D3DFMT_X8R8G8B8 ? (c | 0xFF000000u) : c;
                std::memcpy(dst + i * 4, &v, 4);
                break;
            }
            case D3DFMT_A8B8G8R8:
            case D3DFMT_X8B8G8R8: {
                std::uint8_t* p = dst + i * 4;
                p[0] = static_cast<std::uint8_t>(r);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(b);
                p[3] = static_cast<std::uint8_t>(format == D3DFMT_X8B8G8R8 ? 0xFF : a);
                break;
            }
            case D3DFMT_R8G8B8: {
                std::uint8_t* p = dst + i * 3;
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
                break;
            }
            case D3DFMT_R5G6B5:
                // Worked value: ARGB 0xFFFF8040 gives red 255 >> 3 = 31, green 128 >> 2 = 32, blue
                // 64 >> 3 = 8, so the packed pixel is (31 << 11) | (32 << 5) | 8.
                wr16(i, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                const std::uint32_t top =
                    format == D3DFMT_X1R5G5B5 ? 0x8000 : (a >= 128 ? 0x8000 : 0);
                wr16(i, top | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                const std::uint32_t top = format == D3DFMT_X4R4G4B4 ? 0xF : (a >> 4);
                wr16(i, (top << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
                break;
            }
            case D3DFMT_A8:
                dst[i] = static_cast<std::uint8_t>(a);
                break;
            case D3DFMT_L8:
                // Luminance from the usual weights, rounded.
                dst[i] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
                break;
            case D3DFMT_A8L8:
                wr16(i, (a << 8) | ((r * 299 + g * 587 + b * 114 + 500) / 1000));
                break;
            default:
                // An unknown format leaves dst untouched.
                break;
        }
    }
}

// The installed source wins. Otherwise the result is 640x480 at 60 Hz in X8R8G8B8, overwritten
// from display 0 only when SDL video is up and the query succeeds.
D3DDISPLAYMODE DesktopMode() {
    if (DesktopSource()) return DesktopSource()();
    D3DDISPLAYMODE mode{640, 480, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode dm;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0) {
        mode.Width = static_cast<UINT>(dm.w);
        mode.Height = static_cast<UINT>(dm.h);
        // SDL reports an unknown refresh rate as 0; this is reported as 60 instead.
        mode.RefreshRate = dm.refresh_rate > 0 ? static_cast<UINT>(dm.refresh_rate) : 60;
        // Desktops of 16 bits or fewer map to R5G6B5 and all deeper ones to X8R8G8B8, so X1R5G5B5
        // is never the desktop format.
        mode.Format = SdlBits(dm.format) <= 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    }
    return mode;
}

std::vector<D3DDISPLAYMODE> ModesFor(D3DFORMAT format) {
    if (ModeSource()) return ModeSource()(format);
    // The back buffer is composed off screen, so every display mode is offered at 32 and at 16
    // bits; display formats with alpha are never listed, as on the hardware.
    std::vector<D3DDISPLAYMODE> out;
    // Only the three display formats get modes; any other format, those with alpha included, gets
    // an empty list.
    if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5 && format != D3DFMT_X1R5G5B5)
        return out;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return out;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode dm;
        if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
        D3DDISPLAYMODE m{static_cast<UINT>(dm.w), static_cast<UINT>(dm.h),
                         dm.refresh_rate > 0 ? static_cast<UINT>(dm.refresh_rate) : 60, format};
        // SDL can list the same size and rate under several pixel formats. Because every entry is
        // labelled with the requested format, such repeats are merged.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const D3DDISPLAYMODE& o) {
            return o.Width == m.Width && o.Height == m.Height && o.RefreshRate == m.RefreshRate;
        });
        if (!seen) out.push_back(m);
    }
    return out;
}

// Starts from an all-zero D3DCAPS9, so any capability not set below reads as unsupported. The
// adjuster runs last and can override any field.
void FillCaps(D3DCAPS9* caps, GLint maxTextureSize) {
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_CULLNONE |
                              D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP |
                              D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps->ZCmpCaps = caps->AlphaCmpCaps = 0xFF;
    caps->SrcBlendCaps = caps->DestBlendCaps = 0x3FFF;
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                        D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    caps->TextureFilterCaps = 0x03030300;
    caps->TextureAddressCaps = 0x1F;
    // The GL maximum texture size bounds both dimensions and the aspect ratio.
    caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<DWORD>(maxTextureSize);
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = static_cast<DWORD>(maxTextureSize);
    caps->MaxAnisotropy = 1;
    caps->MaxVertexW = 1e10f;
    caps->FVFCaps = 8;
    caps->TextureOpCaps = 0x03FFFFFF;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxActiveLights = 8;
    caps->MaxPointSize = 64.0f;
    caps->MaxPrimitiveCount = 0xFFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 16;
    caps->MaxStreamStride = 255;
    if (Adjuster()) Adjuster()(*caps);
}

// The function-local static subscribes the observer on the first registration only, and nothing
// removes it. The observer routes each window change to the Notify functions, which search the
// device list.
void RegisterDevice(Device* device) {
    // Devices follow their windows through the window module's observers, subscribed once.
    static const int observer = AddWindowObserver([](HWND window, WindowChange change) {
        if (change == WindowChange::Minimized) NotifyWindowMinimized(window, true);
        if (change == WindowChange::Restored) NotifyWindowMinimized(window, false);
        if (change == WindowChange::Destroying) NotifyWindowDestroyed(window);
    });
    (void)observer;
    // There is no duplicate check; a device registered twice is notified twice until
    // UnregisterDevice removes both entries.
    Devices().push_back(device);
}

void UnregisterDevice(Device* device) {
    auto& list = Devices();
    // Erase-remove drops every copy of the pointer; a pointer that is not in the list changes
    // nothing.
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
}

// Without a factory, or when the factory returns null, the caller gets the unwrapped device back.
IDirect3DDevice9* WrapDevice(IDirect3DDevice9* real) {
    if (!WrapperFactory()) return real;
    IDirect3DDevice9* wrapped = WrapperFactory()(real);
    return wrapped ? wrapped : real;
}

// An empty cache means "not yet queried"; only successful lookups are cached.
std::string AdapterDescription() {
    static std::string cached;
    if (!cached.empty()) return cached;
    std::string name = "OpenGL 3.3 adapter";
    // The renderer string needs a context: borrow the current one, or make a hidden one.
    if (SDL_GL_GetCurrentContext()) {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (r) name = r;
        // With a current context the result is cached even when GL returns no renderer string,
        // keeping the generic name.
        cached = name;
        return cached;
    }
#ifdef __EMSCRIPTEN__
    // The page's one canvas is not ours to borrow before a device has it.
    return "WebGL 2 adapter";
#else
    // SDL_GL_CreateContext makes the new context current, so glGetString reads from it. The
    // context is then released from the window before it is deleted.
    RequestGlContext();
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w) {
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (ctx) {
            const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            if (r) name = r;
            SDL_GL_MakeCurrent(w, nullptr);
            SDL_GL_DeleteContext(ctx);
            cached = name;
        }
        SDL_DestroyWindow(w);
    }
    // If the hidden window or its context cannot be created, the generic name is returned
    // uncached, so a later call tries again.
    return name;
#endif
}

}  // namespace gpu

}  // namespace vemtrax
