/*
 * Gives single-pixel access and rectangle copies for images and the screen, with every pixel
 * handled as 32-bit ARGB. An ordinary image is locked in place on the top level of its selected
 * frame, and the lock details go into the image's own record. The screen and render images are
 * handled differently: they are captured into one shared scratch record held by the image table.
 * The fast calls read and write that scratch, and UnlockImage draws it back over its source and
 * then frees it. The fast calls need LockImage before them and UnlockImage after them; ReadPixel
 * wraps that pair around each single read. Because there is only one scratch, locking another
 * screen or render image discards the earlier copy.
 */
#include "engine/graphics/pixels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/pixels_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target.h"
#include "engine/graphics/render_target_internal.h"
#include "engine/shell/checking.h"
#include "platform/com_ptr.h"
#include "platform/gpu/gpu.h"
#include "platform/image/d3dx_image.h"

namespace vemtrax {

namespace {

// Both screen handles count as the screen.
bool IsScreen(int handle) {
    return handle == SCREEN_IMAGE || handle == FRONT_IMAGE;
}

// A render image is a handle whose record has a render target; handles without a record never
// count as one.
bool IsRenderImage(int handle) {
    const ImageRecord* r = GetImageRecord(handle);
    return r != nullptr && r->renderTarget != nullptr;
}

// Whose pixels the scratch picture holds: both screen handles are the screen.
int ScratchOwnerOf(int handle) {
    // FRONT_IMAGE maps to SCREEN_IMAGE, so a lock taken through one screen handle is found and
    // ended through the other.
    return IsScreen(handle) ? SCREEN_IMAGE : handle;
}

// Gives null when selectedFrame is negative or lies past the end of the texture list, so a bad
// frame index locks and unlocks nothing.
IDirect3DTexture9* SelectedTexture(const ImageRecord& r) {
    if (r.selectedFrame < 0 || static_cast<std::size_t>(r.selectedFrame) >= r.textures.size())
        return nullptr;
    return r.textures[static_cast<std::size_t>(r.selectedFrame)].Get();
}

// Locks all of level 0 and stores its bits, pitch, size and format in r. On any failure (null
// texture, failed description or lock, null bits) r is left as it was, so lockedBits stays null
// and the record still reads as unlocked.
bool LockLevel0(ImageRecord* r, IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, 0)) || locked.pBits == nullptr) {
        return false;
    }
    r->lockedPitch = locked.Pitch;
    r->lockedBits = locked.pBits;
    r->lockedWidth = desc.Width;
    r->lockedHeight = desc.Height;
    r->lockedFormat = desc.Format;
    return true;
}

// lockedBits being null is the test LockedRecord uses for "not locked", so clearing it ends every
// fast access to this record.
void ClearLock(ImageRecord* r) {
    r->lockedPitch = 0;
    r->lockedBits = nullptr;
    r->lockedWidth = 0;
    r->lockedHeight = 0;
    r->lockedFormat = 0;
}

void FreeScratch(ImageTable* table) {
    table->scratch.reset();  // a scratch still locked is unlocked as it goes
    // After this, no handle finds a scratch, so the fast calls and UnlockImage do nothing for the
    // screen or render images.
    table->scratchOwner = 0;
}

// The record whose locked pixels the fast operations use for this handle, or null when the
// handle is not locked.
ImageRecord* LockedRecord(int handle) {
    ImageTable* table = GetImageTable();
    if (table == nullptr) return nullptr;
    // The lock of a screen or render image lives in the scratch, and only for its owner. While
    // render image A is locked, a fast read of render image B gets null and reads 0.
    if (IsScreen(handle) || IsRenderImage(handle)) {
        if (table->scratch == nullptr || table->scratchOwner != ScratchOwnerOf(handle))
            return nullptr;
        return table->scratch->lockedBits != nullptr ? table->scratch.get() : nullptr;
    }
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr && r->lockedBits != nullptr ? r : nullptr;
}

// Bytes per stored pixel for the three formats the fast calls convert; 0 marks every other format,
// and PixelAddress then refuses it.
UINT StoredBytes(std::uint32_t format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return 4;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A1R5G5B5:
            return 2;
        default:
            return 0;
    }
}

// The address of pixel (x, y) of a lock, or null outside it or for formats without a conversion.
std::uint8_t* PixelAddress(const ImageRecord& r, int x, int y) {
    const UINT bytes = StoredBytes(r.lockedFormat);
    if (bytes == 0 || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= r.lockedWidth ||
        static_cast<std::uint32_t>(y) >= r.lockedHeight || r.lockedPitch < 0) {
        return nullptr;
    }
    // Element x + y * (pitch div bytes), as the locked bits are addressed as 4- or 2-byte cells.
    const std::size_t element =
        static_cast<std::size_t>(x) +
        static_cast<std::size_t>(y) * (static_cast<std::size_t>(r.lockedPitch) / bytes);
    // For example, A8R8G8B8 with pitch 1040 has rows of 260 cells, so pixel (3, 2) is cell 3 + 2 *
    // 260 = 523, which is byte 2092.
    return static_cast<std::uint8_t*>(r.lockedBits) + element * bytes;
}

// A screen-sized (or frame-sized) lockable copy of the screen or of a render image.
void LockIntoScratch(ImageTable* table, int handle, UINT width, UINT height) {
    // Any earlier scratch is dropped first, so its unwritten changes are lost. A zero size or any
    // failure below then leaves no scratch at all.
    FreeScratch(table);
    IDirect3DDevice9* device = GetDevice();
    if (width == 0 || height == 0) return;
    ComPtr<IDirect3DSurface9> captured(CaptureSurface(handle));
    if (captured == nullptr) return;
    ComPtr<IDirect3DTexture9> made;
    // One level in the managed pool, so level 0 can be locked from the CPU; the texture can come
    // out larger than width x height.
    if (FAILED(D3DXCreateTexture(device, width, height, 1, 0, GetTextureFormat(), D3DPOOL_MANAGED,
                                 made.GetAddressOf())) ||
        made == nullptr) {
        return;
    }
    IDirect3DTexture9* texture = made.Get();
    auto scratch = std::make_unique<ImageRecord>();
    scratch->frameCount = 1;
    scratch->textures.push_back(std::move(made));
    D3DSURFACE_DESC levelDesc{};
    D3DSURFACE_DESC capturedDesc{};
    texture->GetLevelDesc(0, &levelDesc);
    captured->GetDesc(&capturedDesc);
    scratch->width = scratch->frameWidth = static_cast<float>(width);
    scratch->height = scratch->frameHeight = static_cast<float>(height);
    // The used fraction of the texture: an 800-wide picture in a 1024-wide level gives 0.78125, so
    // DrawScratch samples only the copied area.
    scratch->uExtent = static_cast<float>(width) / static_cast<float>(levelDesc.Width);
    scratch->vExtent = static_cast<float>(height) / static_cast<float>(levelDesc.Height);
    // The picture goes 1:1 into the top left of the (possibly larger) scratch texture.
    const LONG w = static_cast<LONG>(std::min({width, capturedDesc.Width, levelDesc.Width}));
    const LONG h = static_cast<LONG>(std::min({height, capturedDesc.Height, levelDesc.Height}));
    const RECT area{0, 0, w, h};
    ComPtr<IDirect3DSurface9> level;
    if (SUCCEEDED(texture->GetSurfaceLevel(0, level.GetAddressOf()))) {
        D3DXLoadSurfaceFromSurface(level.Get(), nullptr, &area, captured.Get(), nullptr, &area,
                                   D3DX_FILTER_NONE, 0);
    }
    level.Reset();
    captured.Reset();
    // If the lock fails, the new record is destroyed here and the table keeps no scratch.
    if (!LockLevel0(scratch.get(), texture)) return;
    table->scratch = std::move(scratch);
    table->scratchOwner = ScratchOwnerOf(handle);
}

// Draws the scratch picture over (0, 0)-(width, height) of the current target with the current
// blend and sampler states.
void DrawScratch(const ImageRecord& scratch, float width, float height) {
    IDirect3DDevice9* device = GetDevice();
    const std::uint32_t white = 0xFFFFFFFFu;
    // Pretransformed corners in strip order: bottom-left, top-left, bottom-right, top-right. The
    // white diffuse leaves the texture colour unchanged under a modulating stage.
    const ScreenVertex quad[4] = {
        {0.0f, height, 0.0f, 1.0f, white, 0.0f, scratch.vExtent},
        {0.0f, 0.0f, 0.0f, 1.0f, white, 0.0f, 0.0f},
        {width, height, 0.0f, 1.0f, white, scratch.uExtent, scratch.vExtent},
        {width, 0.0f, 0.0f, 1.0f, white, scratch.uExtent, 0.0f},
    };
    device->SetTexture(0, scratch.textures[0].Get());
    device->SetFVF(kScreenVertexFormat);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    // Unbinding the texture means the device stage no longer points at the scratch texture, which
    // UnlockImage frees right after.
    device->SetTexture(0, nullptr);
}

// Converts a screen pixel to ARGB with alpha forced to 0xFF, even for A1R5G5B5. Each component
// stays in the low bits of its byte: R5G6B5 white 0xFFFF gives 0xFF1F3F1F.
std::uint32_t ScreenPixelToArgb(D3DFORMAT format, std::uint32_t c) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return c | 0xFF000000u;
        case D3DFMT_R5G6B5:
            return (c & 0x1Fu) + ((c & 0x7E0u) << 3) + ((c >> 11) << 16) + 0xFF000000u;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return (c & 0x1Fu) + ((c & 0x3E0u) << 3) + ((c & 0x7C00u) << 6) + 0xFF000000u;
        default:
            return 0;
    }
}

// A4R4G4B4 gets a size here but converts to 0 in ScreenPixelToArgb; formats not listed give 0,
// which ReadScreenPixel treats as unreadable.
UINT ScreenBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return 2;
        default:
            return 0;
    }
}

// Reads straight from the captured surface with a read-only lock and never touches the scratch.
// Out-of-range coordinates, unknown formats and a failed lock all give 0.
std::uint32_t ReadScreenPixel(int x, int y, int handle) {
    ComPtr<IDirect3DSurface9> surface(CaptureSurface(handle));
    if (surface == nullptr) return 0;
    std::uint32_t result = 0;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    surface->GetDesc(&desc);
    const UINT bytes = ScreenBytes(desc.Format);
    if (bytes != 0 && x >= 0 && y >= 0 && static_cast<UINT>(x) < desc.Width &&
        static_cast<UINT>(y) < desc.Height &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        std::uint32_t c = 0;
        // c starts at 0, so a 2-byte copy leaves its upper half zero on the little-endian targets
        // Direct3D 9 runs on.
        std::memcpy(&c,
                    static_cast<const std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(y) * locked.Pitch +
                        static_cast<std::ptrdiff_t>(x) * bytes,
                    bytes);
        result = ScreenPixelToArgb(desc.Format, c);
        surface->UnlockRect();
    }
    return result;
}

// Copies between the surfaces of two handles with D3DX; rectangles that leave either surface
// copy nothing.
void CopySurfaceRect(int source, int destination, long long sx, long long sy, long long w,
                     long long h, long long dx, long long dy) {
    // The arguments are long long, so sx + w cannot overflow. Negative origins and ends past
    // INT_MAX are rejected before they are narrowed to LONG.
    if (sx < 0 || sy < 0 || dx < 0 || dy < 0 || sx + w > INT_MAX || sy + h > INT_MAX ||
        dx + w > INT_MAX || dy + h > INT_MAX) {
        return;
    }
    ComPtr<IDirect3DSurface9> from(CaptureSurface(source));
    ComPtr<IDirect3DSurface9> to(CaptureSurface(destination));
    if (from != nullptr && to != nullptr) {
        const RECT sourceRect{static_cast<LONG>(sx), static_cast<LONG>(sy),
                              static_cast<LONG>(sx + w), static_cast<LONG>(sy + h)};
        const RECT destRect{static_cast<LONG>(dx), static_cast<LONG>(dy), static_cast<LONG>(dx + w),
                            static_cast<LONG>(dy + h)};
        D3DXLoadSurfaceFromSurface(to.Get(), nullptr, &destRect, from.Get(), nullptr, &sourceRect,
                                   D3DX_FILTER_NONE, 0);
    }
    from.Reset();
    to.Reset();
    // A render image written around its scene keeps its backup current all the same.
    const ImageRecord* r = GetImageRecord(destination);
    if (r != nullptr && r->renderTarget != nullptr && r->renderTarget->renderSurface != nullptr &&
        r->renderTarget->backupSurface != nullptr) {
        // Copies the whole render surface, not just the written rectangle.
        D3DXLoadSurfaceFromSurface(r->renderTarget->backupSurface.Get(), nullptr, nullptr,
                                   r->renderTarget->renderSurface.Get(), nullptr, nullptr,
                                   D3DX_FILTER_NONE, 0);
    }
}

}  // namespace

// Stored pixel to ARGB with no rescaling. A4R4G4B4 0xF8C0 gives 0x0F080C00. The single A1R5G5B5
// alpha bit becomes an alpha byte of 1.
std::uint32_t StoredPixelToArgb(std::uint32_t format, std::uint32_t c) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return c;
        case D3DFMT_A4R4G4B4:
            return (c & 0xFu) + ((c & 0xF0u) << 4) + ((c & 0xF00u) << 8) + ((c & 0xF000u) << 12);
        case D3DFMT_A1R5G5B5:
            return (c & 0x1Fu) + ((c & 0x3E0u) << 3) + ((c & 0x7C00u) << 6) + ((c & 0x8000u) << 9);
        default:
            return 0;
    }
}

// Scales each 8-bit component down by integer division. 0x80FF4020 becomes A4R4G4B4 0x8F42 (8, 15,
// 4, 2). For A1R5G5B5, any nonzero alpha sets bit 15.
std::uint32_t ArgbToStoredPixel(std::uint32_t format, std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    const std::uint32_t r = (argb >> 16) & 0xFFu;
    const std::uint32_t g = (argb >> 8) & 0xFFu;
    const std::uint32_t b = argb & 0xFFu;
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return argb;
        case D3DFMT_A4R4G4B4:
            return (a / 16) << 12 | (r / 16) << 8 | (g / 16) << 4 | (b / 16);
        case D3DFMT_A1R5G5B5:
            return (a != 0 ? 1u : 0u) << 15 | (r / 8) << 10 | (g / 8) << 5 | (b / 8);
        default:
            return 0;
    }
}

void LockImage(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    ImageTable* table = GetImageTable();
    if (table == nullptr || GetDevice() == nullptr) return;
    if (IsScreen(handle)) {
        // The screen is captured whole at screen size.
        LockIntoScratch(table, handle, GetScreenWidth(), GetScreenHeight());
        return;
    }
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    if (r->renderTarget != nullptr) {
        // The frame size: the render surface's picture texel for texel, whatever the image's
        // drawn size, so that reading and unlocking leave the picture as it was.
        const float fw = std::clamp(r->frameWidth, 0.0f, 16384.0f);
        // A width above 16384 becomes 16384, and a negative one becomes 0, which leaves no scratch
        // and therefore no lock.
        const float fh = std::clamp(r->frameHeight, 0.0f, 16384.0f);
        LockIntoScratch(table, handle, static_cast<UINT>(fw), static_cast<UINT>(fh));
        return;
    }
    if (r->lockedBits != nullptr) return;  // already locked
    // An ordinary image is locked in place; if the lock fails it stays unlocked and the fast calls
    // read 0.
    LockLevel0(r, SelectedTexture(*r));
}

void UnlockImage(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    ImageTable* table = GetImageTable();
    if (table == nullptr || GetDevice() == nullptr) return;
    if (IsScreen(handle) || IsRenderImage(handle)) {
        // Only the owner of the scratch can end its lock; unlocking render image B while A holds
        // the scratch does nothing.
        if (table->scratch == nullptr || table->scratchOwner != ScratchOwnerOf(handle)) return;
        ImageRecord& scratch = *table->scratch;
        // The texture must be unlocked before it can be drawn back.
        scratch.textures[0]->UnlockRect(0);
        ClearLock(&scratch);
        if (IsScreen(handle)) {
            // The scratch is drawn inside a scene. OpenScene does nothing while a scene is already
            // open or a render target is active.
            OpenScene();
            DrawScratch(scratch, static_cast<float>(GetScreenWidth()),
                        static_cast<float>(GetScreenHeight()));
        } else {
            DrawIntoRenderImage(handle, [&scratch] {
                DrawScratch(scratch, scratch.frameWidth, scratch.frameHeight);
            });
        }
        // The scratch is freed only after it has been drawn back, since DrawScratch reads its
        // texture and extents.
        FreeScratch(table);
        return;
    }
    ImageRecord* r = GetImageRecord(handle);
    // Ordinary images that are not locked return here, so repeated unlocks do nothing.
    if (r == nullptr || r->lockedBits == nullptr) return;
    if (IDirect3DTexture9* texture = SelectedTexture(*r)) texture->UnlockRect(0);
    ClearLock(r);
}

std::uint32_t ReadPixelFast(int x, int y, int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    const ImageRecord* r = LockedRecord(handle);
    if (r == nullptr) return 0;
    const std::uint8_t* p = PixelAddress(*r, x, y);
    if (p == nullptr) return 0;
    std::uint32_t c = 0;
    // c starts at 0 and takes 2 or 4 bytes; PixelAddress has already rejected formats with no byte
    // size.
    std::memcpy(&c, p, StoredBytes(r->lockedFormat));
    return StoredPixelToArgb(r->lockedFormat, c);
}

void WritePixelFast(int x, int y, std::uint32_t argb, int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    const ImageRecord* r = LockedRecord(handle);
    if (r == nullptr) return;
    std::uint8_t* p = PixelAddress(*r, x, y);
    if (p == nullptr) return;
    const std::uint32_t c = ArgbToStoredPixel(r->lockedFormat, argb);
    // PixelAddress returns an address only for formats of 2 or 4 bytes, so else means a 2-byte
    // write of the low half.
    if (StoredBytes(r->lockedFormat) == 4) {
        std::memcpy(p, &c, 4);
    } else {
        const std::uint16_t v = static_cast<std::uint16_t>(c);
        std::memcpy(p, &v, 2);
    }
}

void CopyPixelFast(int x, int y, int source, int destX, int destY, int destination) {
    VEMTRAX_CHECK2(source, ImageFault(source, ImageUse::ImageOrScreen), destination,
                   ImageFault(destination, ImageUse::ImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    // Each handle needs its own lock. With only one scratch, a render image and a different render
    // image or the screen cannot both be locked, so the read gives 0 or the write is dropped.
    WritePixelFast(destX, destY, ReadPixelFast(x, y, source), destination);
}

std::uint32_t ReadPixel(int x, int y, int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    // Screen reads skip the lock and read the captured surface directly.
    if (IsScreen(handle)) return ReadScreenPixel(x, y, handle);
    // For a render image, this captures the whole frame and draws it back for every single pixel.
    LockImage(handle);
    const std::uint32_t argb = ReadPixelFast(x, y, handle);
    UnlockImage(handle);
    return argb;
}

void PlotPixel(int x, int y, std::uint32_t argb, int target) {
    VEMTRAX_CHECK(target, ImageFault(target, ImageUse::RenderImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    // The target stays the current render target after the call.
    SetRenderImage(target);
    SetDrawColorARGB(argb);
    DrawPoint(x, y);
}

void CopyPixel(int x, int y, int source, int destX, int destY, int destination) {
    VEMTRAX_CHECK2(source, ImageFault(source, ImageUse::ImageOrScreen), destination,
                   ImageFault(destination, ImageUse::RenderImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    // The source is read with its own lock, and the destination is drawn into as a point.
    PlotPixel(destX, destY, ReadPixel(x, y, source), destination);
}

std::uint32_t SetDrawColorFromScreen(int x, int y) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    VEMTRAX_CHECK_QUIET();
    // Reading and setting work in that order, so a screen read of 0 makes the drawing colour
    // transparent black.
    const std::uint32_t argb = ReadPixel(x, y, SCREEN_IMAGE);
    SetDrawColorARGB(argb);
    return argb;
}

void CopyImageRect(int sourceX, int sourceY, std::uint32_t width, std::uint32_t height, int destX,
                   int destY, int source, int destination) {
    VEMTRAX_CHECK2(source, ImageFault(source, ImageUse::ImageOrScreen), destination,
                   ImageFault(destination, ImageUse::ImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    // A request is clipped to the drawn size of each valid image in turn. Asking for 100x100 from
    // a 64x32 image into a 48x80 image copies 48x32. A zero size in either image returns at the
    // check below.
    const bool sourceImage = IsValidImage(source);
    const bool destImage = IsValidImage(destination);
    long long w = width;
    long long h = height;
    if (sourceImage) {
        w = std::min<long long>(w, ImageWidth(source));
        h = std::min<long long>(h, ImageHeight(source));
    }
    if (destImage) {
        w = std::min<long long>(w, ImageWidth(destination));
        h = std::min<long long>(h, ImageHeight(destination));
    }
    if (w <= 0 || h <= 0) return;
    const auto uw = static_cast<std::uint32_t>(w);
    const auto uh = static_cast<std::uint32_t>(h);
    if (sourceImage && destImage) {
        if (IsRenderImage(destination)) {
            // The caller's render target is remembered and put back after drawing.
            const int remembered = CurrentRenderImage();
            SetRenderImage(destination);
            DrawImageRect(source, destX, destY, sourceX, sourceY, uw, uh,
                          GetImageRecord(source)->selectedFrame);
            SetRenderImage(remembered);
        } else {
            // Copies between two ordinary images go surface to surface with D3DX instead of
            // drawing.
            CopySurfaceRect(source, destination, sourceX, sourceY, w, h, destX, destY);
        }
    } else if (sourceImage && IsScreen(destination)) {
        DrawImageRect(source, destX, destY, sourceX, sourceY, uw, uh,
                      GetImageRecord(source)->selectedFrame);
    } else if (IsScreen(source) && destImage) {
        CopySurfaceRect(source, destination, sourceX, sourceY, w, h, destX, destY);
    }
}

}  // namespace vemtrax
