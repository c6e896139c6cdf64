/*
 * Keeps the engine's numbered images: each handle leads through the table g_images to an
 * ImageRecord holding one texture per frame, plus drawn size, frame size, u and v extents,
 * hotspot, scale and modulation colour. Loaders decode a file or a copied byte buffer with D3DX
 * and cut tile sheets into one managed texture per frame. Every creation ends in Place, which
 * applies the auto-centre rule and returns the handle from slots.Add. Render images add a
 * RenderTargetObject whose render surface is level 0 of frame texture 0 and whose system-memory
 * backup lets ReleaseRenderImageTextures and then RebuildRenderImageTextures carry them across a
 * lost device. Public calls run a check macro first, then do nothing or answer 0 when the table or
 * device is missing.
 */
#include "engine/graphics/images.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_render_to_surface.h"
#include "platform/gpu/gpu.h"
#include "platform/image/d3dx_image.h"
#include "platform/image/image_decode.h"

namespace vemtrax {

namespace {

// The one image table: null before CreateImageTable and after DeleteImageTable, which is why every
// entry point tests it before use.
std::unique_ptr<ImageTable> g_images;

// Float sizes and positions become pixels by truncation toward zero; values no int can hold
// (a scale run wild, NaN) saturate instead of being undefined.
int Truncate(float v) {
    if (std::isnan(v)) return 0;
    // As a float, 2147483647.0f is 2^31, so anything at or above it saturates to INT_MAX. For
    // example, a width of 3e9 after repeated SetImageScale calls reads back as INT_MAX instead of
    // overflowing the cast.
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

// Builds one debug-log line of the form operation, " : cannot load ", then the name. When the
// decoder reports no reason, the line ends after the name.
void Log(const char* operation, const char* what) {
    DXString line(operation);
    line.Append(" : cannot load ");
    line.Append(what);
    // The decoder's reason, e.g. a picture over the size limit.
    const char* why = ImageDecodeRefusal();
    if (why[0] != '\0') {
        line.Append(" (");
        line.Append(why);
        line.Append(")");
    }
    DebugLog(line);
}

// Record construction and slot allocation; the hotspot rule closes every creation.
std::unique_ptr<ImageRecord> NewRecord(int frameCount) {
    // The texture vector gets exactly frameCount empty entries, so later code may index any frame
    // below frameCount; the callers fill them.
    auto record = std::make_unique<ImageRecord>();
    record->frameCount = frameCount;
    record->textures.resize(static_cast<std::size_t>(frameCount));
    return record;
}

// Place takes ownership; with no table the record is destroyed and 0 returned. Auto-centre uses
// the drawn size at creation, so a 64 x 32 load gets hotspot 32, 16.
int Place(std::unique_ptr<ImageRecord> record) {
    if (g_images == nullptr) return 0;
    if (g_images->autoCentre) {
        record->hotspotX = record->width / 2.0f;
        record->hotspotY = record->height / 2.0f;
    }
    return g_images->slots.Add(std::move(record));
}

// Reports the real size of level 0, which can exceed the requested size. A null texture fails here
// just like a failed query, so callers can treat both cases the same way.
bool LevelSize(IDirect3DTexture9* texture, UINT* width, UINT* height) {
    D3DSURFACE_DESC desc{};
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc))) return false;
    *width = desc.Width;
    *height = desc.Height;
    return true;
}

// Fills level 0 of a texture with transparent black (frames the sheet does not hold).
void ClearTexture(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return;
    // A format with unknown byte size (0) is left untouched rather than cleared with a guessed row
    // length.
    UINT bpp = FormatBytesPerPixel(desc.Format);
    if (bpp == 0 || FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
    // Only Width * bpp bytes per row are cleared; the pitch may be larger, and its padding is not
    // part of the picture.
    for (UINT y = 0; y < desc.Height; ++y) {
        std::memset(static_cast<std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    0, static_cast<std::size_t>(desc.Width) * bpp);
    }
    texture->UnlockRect(0);
}

// Copies level 0 of one texture into level 0 of another (null rectangles: whole surfaces).
HRESULT CopyLevel0(IDirect3DTexture9* dest, const RECT* destRect, IDirect3DTexture9* source,
                   const RECT* sourceRect) {
    ComPtr<IDirect3DSurface9> to;
    ComPtr<IDirect3DSurface9> from;
    HRESULT hr = dest->GetSurfaceLevel(0, to.GetAddressOf());
    if (SUCCEEDED(hr)) hr = source->GetSurfaceLevel(0, from.GetAddressOf());
    if (SUCCEEDED(hr)) {
        // With no filter, pixels are copied 1:1 where the rectangle sizes match. The caller sees
        // the HRESULT of the first step that failed.
        hr = D3DXLoadSurfaceFromSurface(to.Get(), nullptr, destRect, from.Get(), nullptr,
                                        sourceRect, D3DX_FILTER_NONE, 0);
    }
    return hr;
}

// One-level texture in the engine's texture format, in the managed pool. The D3D9 runtime keeps
// managed textures across a device reset, so only render images take part in the release and
// rebuild pair.
ComPtr<IDirect3DTexture9> CreateFrameTexture(UINT width, UINT height) {
    ComPtr<IDirect3DTexture9> texture;
    if (FAILED(D3DXCreateTexture(GetDevice(), width, height, 1, 0, GetTextureFormat(),
                                 D3DPOOL_MANAGED, texture.GetAddressOf()))) {
        return nullptr;
    }
    return texture;
}

// The render-target texture of a render image: a render target if the device allows, else a
// plain default-pool texture; fixed A8R8G8B8.
ComPtr<IDirect3DTexture9> CreateRenderTexture(UINT width, UINT height) {
    ComPtr<IDirect3DTexture9> texture;
    // Default-pool textures are lost on a device reset; ReleaseRenderImageTextures and
    // RebuildRenderImageTextures handle that.
    if (SUCCEEDED(D3DXCreateTexture(GetDevice(), width, height, 1, D3DUSAGE_RENDERTARGET,
                                    D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture.GetAddressOf())) &&
        texture != nullptr) {
        return texture;
    }
    // The fallback reuses the same ComPtr. Anything the first attempt left in it is released
    // before the second call writes.
    if (SUCCEEDED(D3DXCreateTexture(GetDevice(), width, height, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.ReleaseAndGetAddressOf()))) {
        return texture;
    }
    return nullptr;
}

// Makes frame texture 0, the render surface and the backup of a render image. A texture that
// can't be made leaves the object with null members.
void BuildRenderTarget(ImageRecord* record, UINT width, UINT height) {
    // The RenderTargetObject exists before any texture is made. A record that took this path
    // therefore counts as a render image for ImageFault, even if every later step fails.
    record->renderTarget = new RenderTargetObject();
    ComPtr<IDirect3DTexture9> texture = CreateRenderTexture(width, height);
    if (texture == nullptr) return;
    record->textures[0] = texture;
    RenderTargetObject* rt = record->renderTarget;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetSurfaceLevel(0, rt->renderSurface.GetAddressOf())) ||
        FAILED(rt->renderSurface->GetDesc(&desc))) {
        return;
    }
    // The scene driver gets a 16-bit depth buffer at the surface's real size. The backup below
    // matches that size and format, so Rebuild can copy it back whole.
    D3DXCreateRenderToSurface(GetDevice(), desc.Width, desc.Height, desc.Format, 1, D3DFMT_D16,
                              rt->sceneDriver.GetAddressOf());
    GetDevice()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                             D3DPOOL_SYSTEMMEM, rt->backupSurface.GetAddressOf(),
                                             nullptr);
}

// Width and height are D3DX_DEFAULT, so the texture may be larger than the picture; info reports
// the picture's own size.
int LoadSingle(const char* operation, const char* name, DWORD mipFilter,
               const std::vector<std::uint8_t>* memory) {
    if (g_images == nullptr || GetDevice() == nullptr) return 0;
    ComPtr<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info{};
    HRESULT hr;
    if (memory == nullptr) {
        hr = D3DXCreateTextureFromFileExA(GetDevice(), name, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0,
                                          GetTextureFormat(), D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                          mipFilter, 0, &info, nullptr, texture.GetAddressOf());
    } else {
        hr = D3DXCreateTextureFromFileInMemoryEx(
            GetDevice(), memory->data(), static_cast<UINT>(memory->size()), D3DX_DEFAULT,
            D3DX_DEFAULT, 0, 0, GetTextureFormat(), D3DPOOL_MANAGED, D3DX_FILTER_NONE, mipFilter, 0,
            &info, nullptr, texture.GetAddressOf());
    }
    UINT tw = 0;
    UINT th = 0;
    // A file that can't be read or decoded gets no handle: 0, and a line in the debug log.
    if (FAILED(hr) || !LevelSize(texture.Get(), &tw, &th)) {
        Log(operation, name);
        return 0;
    }
    auto record = NewRecord(1);
    record->textures[0] = std::move(texture);
    // The extents are the picture's share of the texture: a 100 x 50 picture in a 128 x 64 texture
    // gives u 0.78125 and v 0.78125.
    record->uExtent = static_cast<float>(info.Width) / static_cast<float>(tw);
    record->vExtent = static_cast<float>(info.Height) / static_cast<float>(th);
    // Drawn size and frame size both start at the picture size; scaling later changes only the
    // drawn size.
    record->width = record->frameWidth = static_cast<float>(info.Width);
    record->height = record->frameHeight = static_cast<float>(info.Height);
    return Place(std::move(record));
}

// Loads the whole sheet once, copies each tile into its own frame texture, then drops the sheet.
int LoadSheet(const char* operation, const char* name, const std::vector<std::uint8_t>* memory,
              unsigned fw, unsigned fh, int baseFrame, int frameCount) {
    if (g_images == nullptr || GetDevice() == nullptr) return 0;
    ComPtr<IDirect3DTexture9> sheet;
    D3DXIMAGE_INFO info{};
    HRESULT hr;
    if (memory == nullptr) {
        hr = D3DXCreateTextureFromFileExA(GetDevice(), name, D3DX_DEFAULT, D3DX_DEFAULT,
                                          D3DX_DEFAULT, 0, GetTextureFormat(), D3DPOOL_MANAGED,
                                          D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr,
                                          sheet.GetAddressOf());
    } else {
        hr = D3DXCreateTextureFromFileInMemoryEx(
            GetDevice(), memory->data(), static_cast<UINT>(memory->size()), D3DX_DEFAULT,
            D3DX_DEFAULT, 0, 0, GetTextureFormat(), D3DPOOL_MANAGED, D3DX_FILTER_NONE,
            D3DX_FILTER_NONE, 0, &info, nullptr, sheet.GetAddressOf());
    }
    if (FAILED(hr) || sheet == nullptr) {
        Log(operation, name);
        return 0;
    }
    // A frame wider than the sheet would leave no frame per row (and a division by zero).
    if (fw == 0 || fh == 0 || frameCount < 1 || fw > info.Width) {
        DXString line(operation);
        line.Append(" : frame size does not fit the sheet ");
        line.Append(name);
        DebugLog(line);
        return 0;
    }
    // perRow is at least 1 because of the check above. For example, a 100-pixel-wide sheet with
    // 32-pixel frames gives perRow 3, leaves columns 96 to 99 unused, and puts frame 4 at left 32,
    // top fh.
    const unsigned perRow = info.Width / fw;
    auto record = NewRecord(frameCount);
    for (int i = 0; i < frameCount; ++i) {
        const unsigned n = static_cast<unsigned>(i);
        // Positions are computed in 64 bits, so a large frame index times the frame size cannot
        // wrap before the INT_MAX test below.
        const long long left = static_cast<long long>(fw) * (n % perRow);
        const long long top = static_cast<long long>(fh) * (n / perRow);
        ComPtr<IDirect3DTexture9> frame = CreateFrameTexture(fw, fh);
        // A frame texture that can't be made stays null and the loop goes on. Only a missing frame
        // 0 fails the whole load below.
        if (frame == nullptr) continue;
        record->textures[n] = frame;
        // The frame goes 1:1 into the top-left fw x fh of its texture, which the u and v extents
        // name; copied onto the whole power-of-two texture it would be stretched. The rest, and
        // a frame beyond the sheet, is transparent black.
        ClearTexture(frame.Get());
        // The rectangle's coordinates must fit LONG. A tile whose edges would pass INT_MAX gets no
        // copy and stays cleared.
        if (left + fw <= INT_MAX && top + fh <= INT_MAX) {
            RECT source{static_cast<LONG>(left), static_cast<LONG>(top),
                        static_cast<LONG>(left + fw), static_cast<LONG>(top + fh)};
            RECT dest{0, 0, static_cast<LONG>(fw), static_cast<LONG>(fh)};
            CopyLevel0(frame.Get(), &dest, sheet.Get(), &source);
        }
    }
    // The sheet is no longer needed once every frame holds its copy.
    sheet.Reset();
    UINT tw = 0;
    UINT th = 0;
    // Extents and sizes are measured on frame 0 alone; every frame texture was requested at the
    // same fw x fh.
    if (!LevelSize(record->textures[0].Get(), &tw, &th)) {
        Log(operation, name);
        return 0;
    }
    record->uExtent = static_cast<float>(fw) / static_cast<float>(tw);
    record->vExtent = static_cast<float>(fh) / static_cast<float>(th);
    record->width = record->frameWidth = static_cast<float>(fw);
    record->height = record->frameHeight = static_cast<float>(fh);
    // baseFrame is only stored here; GetImageFrameTexture adds it when a frame is looked up.
    record->baseFrame = baseFrame;
    return Place(std::move(record));
}

// A null pointer gives an empty buffer whatever size says. Otherwise size bytes are copied, so the
// caller's buffer need not outlive the call.
std::vector<std::uint8_t> CopyBytes(const void* data, std::uint32_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return data != nullptr ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>();
}

}  // namespace

ImageRecord::~ImageRecord() {
    // A frame still locked for pixel access is unlocked before it goes.
    if (lockedBits != nullptr && selectedFrame >= 0 &&
        static_cast<std::size_t>(selectedFrame) < textures.size() &&
        textures[static_cast<std::size_t>(selectedFrame)] != nullptr) {
        textures[static_cast<std::size_t>(selectedFrame)]->UnlockRect(0);
    }
    // Ordinary images have a null renderTarget, so this deletes nothing for them. The frame
    // textures release themselves through their ComPtrs.
    delete renderTarget;
}

ImageTable* GetImageTable() {
    return g_images.get();
}
void CreateImageTable() {
    // Replaces any existing table, so the images of an earlier table are freed with it.
    g_images = std::make_unique<ImageTable>();
}
void DeleteImageTable() {
    g_images.reset();
}

bool IsValidImage(int handle) {
    return g_images != nullptr && g_images->slots.IsValid(handle);
}

ImageRecord* GetImageRecord(int handle) {
    return g_images != nullptr ? g_images->slots.Get(handle) : nullptr;
}

const char* ImageFault(int handle, ImageUse use) {
    if (g_images == nullptr || GetDevice() == nullptr) return check::kBeforeDevice;
    const bool screen = use == ImageUse::ImageOrScreen || use == ImageUse::RenderImageOrScreen;
    // The screen handles are tested before the slot lookup because they are not slots.
    // SCREEN_IMAGE with ImageUse::Image gives the screen message; with ImageUse::ImageOrScreen it
    // gives null.
    if (handle == SCREEN_IMAGE || handle == FRONT_IMAGE)
        return screen ? nullptr : "a screen handle is not an image";
    const ImageRecord* r = g_images->slots.Get(handle);
    if (r == nullptr) return "no image has this handle";
    const bool render = use == ImageUse::RenderImage || use == ImageUse::RenderImageOrScreen;
    if (render && r->renderTarget == nullptr) return "the image is not a render image";
    return nullptr;
}

IDirect3DTexture9* GetImageFrameTexture(int handle, int frame) {
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return nullptr;
    // The sum is done in 64 bits, so baseFrame plus frame cannot overflow. For example, baseFrame
    // 2 and frame 3 in a 4-frame image give index 5, which is outside, so the answer is null.
    long long index = static_cast<long long>(r->baseFrame) + frame;
    if (index < 0 || index >= static_cast<long long>(r->textures.size())) return nullptr;
    return r->textures[static_cast<std::size_t>(index)].Get();
}

int LoadImageFile(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    // Both loaders ask D3DX for a full mip chain (0 levels). The file path builds it with a box
    // filter, the memory path with none.
    return LoadSingle("LoadImageFile", path.CStr(), D3DX_FILTER_BOX, nullptr);
}

int LoadImageMemory(const void* data, std::uint32_t size) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    // The bytes are copied before the decode, and the copy lives only for this call.
    std::vector<std::uint8_t> bytes = CopyBytes(data, size);
    return LoadSingle("LoadImageMemory", "image data in memory", D3DX_FILTER_NONE, &bytes);
}

int LoadTileSheet(const DXString& path, unsigned frameWidth, unsigned frameHeight, int baseFrame,
                  int frameCount) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    return LoadSheet("LoadTileSheet", path.CStr(), nullptr, frameWidth, frameHeight, baseFrame,
                     frameCount);
}

int LoadTileSheetMemory(const void* data, std::uint32_t size, unsigned frameWidth,
                        unsigned frameHeight, int baseFrame, int frameCount) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    std::vector<std::uint8_t> bytes = CopyBytes(data, size);
    return LoadSheet("LoadTileSheetMemory", "image data in memory", &bytes, frameWidth, frameHeight,
                     baseFrame, frameCount);
}

int CreateImage(int width, int height, int frameCount) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    if (g_images == nullptr || GetDevice() == nullptr) return 0;
    // No frame 0 to measure without frames, and a negative size would become a giant texture.
    if (width < 1 || height < 1 || frameCount < 1) return 0;
    auto record = NewRecord(frameCount);
    // Every frame is requested at width x height; one that fails stays null.
    for (std::size_t i = 0; i < record->textures.size(); ++i) {
        record->textures[i] =
            CreateFrameTexture(static_cast<UINT>(width), static_cast<UINT>(height));
    }
    UINT tw = 0;
    UINT th = 0;
    if (!LevelSize(record->textures[0].Get(), &tw, &th)) {
        DebugLog("CreateImage : cannot create texture");
        return 0;
    }
    record->width = static_cast<float>(width);
    record->height = static_cast<float>(height);
    record->uExtent = static_cast<float>(width) / static_cast<float>(tw);
    record->vExtent = static_cast<float>(height) / static_cast<float>(th);
    // Here the frame size is the texture's real size, not the requested size. A 100 x 50 image in
    // a 128 x 64 texture has frameWidth 128, frameHeight 64, width 100 and height 50, and
    // SetImageSize measures scale against the 128 and 64.
    record->frameWidth = static_cast<float>(tw);
    record->frameHeight = static_cast<float>(th);
    return Place(std::move(record));
}

int CreateRenderImage(int width, int height) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    if (g_images == nullptr || GetDevice() == nullptr) return 0;
    if (width < 1 || height < 1) return 0;
    auto record = NewRecord(1);
    record->width = record->frameWidth = static_cast<float>(width);
    record->height = record->frameHeight = static_cast<float>(height);
    // Extents of 1 stand when BuildRenderTarget could make no texture; such a record still gets a
    // handle below.
    record->uExtent = 1.0f;
    record->vExtent = 1.0f;
    BuildRenderTarget(record.get(), static_cast<UINT>(width), static_cast<UINT>(height));
    // The texture may be larger than asked for (powers of two); the picture is its top left part,
    // drawn 1:1, so the extents name that part as for every other image.
    UINT tw = 0;
    UINT th = 0;
    if (LevelSize(record->textures[0].Get(), &tw, &th)) {
        record->uExtent = static_cast<float>(width) / static_cast<float>(tw);
        record->vExtent = static_cast<float>(height) / static_cast<float>(th);
    }
    return Place(std::move(record));
}

int CloneImage(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* source = GetImageRecord(handle);
    if (source == nullptr || GetDevice() == nullptr) return 0;
    auto copy = NewRecord(source->frameCount);
    copy->width = source->width;
    copy->height = source->height;
    copy->frameWidth = source->frameWidth;
    copy->frameHeight = source->frameHeight;
    copy->baseFrame = source->baseFrame;
    copy->uExtent = source->uExtent;
    copy->vExtent = source->vExtent;
    copy->hotspotX = source->hotspotX;
    copy->hotspotY = source->hotspotY;
    copy->color = source->color;
    copy->scaleX = source->scaleX;
    copy->scaleY = source->scaleY;
    // The texture size comes from the drawn size, truncated and raised to at least 1. A source 64
    // wide at scale 0.5 therefore gets 32-pixel clone textures.
    const int w = Truncate(source->width);
    const int h = Truncate(source->height);
    const UINT tw = static_cast<UINT>(w < 1 ? 1 : w);
    const UINT th = static_cast<UINT>(h < 1 ? 1 : h);
    if (source->renderTarget != nullptr) {
        BuildRenderTarget(copy.get(), tw, th);
        // Both selected frames are reset to 0, the only frame a render image has.
        source->selectedFrame = 0;
        copy->selectedFrame = 0;
        RenderTargetObject* from = source->renderTarget;
        RenderTargetObject* to = copy->renderTarget;
        if (from->renderSurface != nullptr && to->renderSurface != nullptr) {
            D3DSURFACE_DESC desc{};
            from->renderSurface->GetDesc(&desc);
            // Only the part both surfaces hold is copied, at the same position, so surfaces of
            // different sizes crop rather than scale.
            RECT area{0, 0, static_cast<LONG>(std::min<UINT>(tw, desc.Width)),
                      static_cast<LONG>(std::min<UINT>(th, desc.Height))};
            D3DXLoadSurfaceFromSurface(to->renderSurface.Get(), nullptr, &area,
                                       from->renderSurface.Get(), nullptr, &area, D3DX_FILTER_NONE,
                                       0);
        }
    } else {
        for (std::size_t i = 0; i < copy->textures.size(); ++i) {
            copy->textures[i] = CreateFrameTexture(tw, th);
            IDirect3DTexture9* texture = copy->textures[i].Get();
            if (texture == nullptr) continue;
            // A missing source frame or a failed copy leaves the clone's frame transparent black
            // instead of undefined.
            if (source->textures[i] == nullptr ||
                FAILED(CopyLevel0(texture, nullptr, source->textures[i].Get(), nullptr))) {
                ClearTexture(texture);
            }
        }
    }
    return Place(std::move(copy));
}

void FreeImage(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, ImageFault(handle)));
    // Removal destroys the record, whose destructor unlocks a locked frame and deletes the render
    // target.
    if (g_images != nullptr) g_images->slots.Remove(handle);
}

// A frame the image doesn't have is not selected and gives 0, so that pixel access never
// reaches past the texture array.
int SelectImageFrame(int handle, int frame) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr || frame < 0 || frame >= r->frameCount) return 0;
    // selectedFrame excludes baseFrame; the destructor uses it to find the frame to unlock.
    r->selectedFrame = frame;
    return handle;
}

void SetImageScale(int handle, float sx, float sy) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    // The drawn size is multiplied, so calls compound: 64 wide, then scale 2, then scale 2 again
    // gives 256, while scaleX holds only 2.
    r->width = sx * r->width;
    r->height = sy * r->height;
    r->scaleX = sx;
    r->scaleY = sy;
}

void SetImageSize(int handle, unsigned width, unsigned height) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    // Scale is measured against the frame size: a 32-pixel frame set to 96 wide gets scaleX 3.
    r->scaleX = static_cast<float>(width) / r->frameWidth;
    r->scaleY = static_cast<float>(height) / r->frameHeight;
    r->width = static_cast<float>(width);
    r->height = static_cast<float>(height);
}

int ImageWidth(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr ? Truncate(r->width) : 0;
}

int ImageHeight(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr ? Truncate(r->height) : 0;
}

void SetImageHotspot(int handle, int x, int y) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    r->hotspotX = static_cast<float>(x);
    r->hotspotY = static_cast<float>(y);
}

void CentreImageHotspot(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    // Uses half the drawn size, so a scaled image centres on its scaled size. A width of 33 gives
    // hotspot 16.5, which ImageHotspotX reads back as 16.
    r->hotspotX = r->width / 2.0f;
    r->hotspotY = r->height / 2.0f;
}

int ImageHotspotX(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr ? Truncate(r->hotspotX) : 0;
}

int ImageHotspotY(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr ? Truncate(r->hotspotY) : 0;
}

void SetAutoCentreHotspots(bool flag) {
    VEMTRAX_CHECK_CALL(DeviceFault());
    if (g_images != nullptr) g_images->autoCentre = flag;
}

void SetImageColor(int handle, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    // The colour is packed ARGB with alpha in the top byte. Red 255, green 128 and blue 0 on an
    // alpha of 0x80 give 0x80FF8000.
    r->color = (r->color & 0xFF000000u) | (static_cast<std::uint32_t>(red) << 16) |
               (static_cast<std::uint32_t>(green) << 8) | blue;
}

void SetImageAlpha(int handle, std::uint8_t alpha) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    if (r == nullptr) return;
    // Only the top byte changes; the RGB set by SetImageColor stays.
    r->color = (static_cast<std::uint32_t>(alpha) << 24) | (r->color & 0x00FFFFFFu);
}

void WriteImagePixels(int handle, const void* pixels, int frame) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    ImageRecord* r = GetImageRecord(handle);
    // frame excludes baseFrame, as in SelectImageFrame.
    if (r == nullptr || pixels == nullptr || frame < 0 || frame >= r->frameCount) return;
    IDirect3DTexture9* texture = r->textures[static_cast<std::size_t>(frame)].Get();
    D3DSURFACE_DESC desc{};
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc))) return;
    const UINT bpp = FormatBytesPerPixel(desc.Format);
    // The source row length is the frame width. For CreateImage this is the texture's width; for
    // loaded images it is the picture's width.
    const int fw = Truncate(r->frameWidth);
    const int fh = Truncate(r->frameHeight);
    if (bpp == 0 || fw < 1 || fh < 1) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
    // Row by row with the level's own pitch, and never past the level's edges: the source holds
    // packed rows of frame-width pixels.
    const std::size_t sourcePitch = static_cast<std::size_t>(fw) * bpp;
    const std::size_t rowBytes = std::min<std::size_t>(sourcePitch, std::size_t{desc.Width} * bpp);
    // For example, a 100 x 50 frame in a 32-bit format on a 128 x 64 texture copies 50 rows of 400
    // bytes. It reads source rows 400 bytes apart and writes them at the texture's pitch.
    const UINT rows = std::min<UINT>(static_cast<UINT>(fh), desc.Height);
    const auto* src = static_cast<const std::uint8_t*>(pixels);
    for (UINT y = 0; y < rows; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    src + y * sourcePitch, rowBytes);
    }
    texture->UnlockRect(0);
}

int ScreenImage() {
    return SCREEN_IMAGE;
}
int FrontImage() {
    return FRONT_IMAGE;
}

void ReleaseRenderImageTextures() {
    if (g_images == nullptr) return;
    // Only render images that still hold a frame texture are touched. Dropping the texture and the
    // render surface lets go of the default-pool resources, while backupSurface in system memory
    // is kept.
    for (auto entry : g_images->slots) {
        ImageRecord& r = entry.element;
        if (r.renderTarget == nullptr || r.textures.empty() || r.textures[0] == nullptr) continue;
        r.textures[0].Reset();
        r.renderTarget->renderSurface.Reset();
        if (r.renderTarget->sceneDriver != nullptr) r.renderTarget->sceneDriver->OnLostDevice();
    }
}

int RebuildRenderImageTextures() {
    // No table counts as success.
    if (g_images == nullptr) return 1;
    for (auto entry : g_images->slots) {
        ImageRecord& r = entry.element;
        // Every scene driver is reset first, before any texture is rebuilt.
        if (r.renderTarget != nullptr && r.renderTarget->sceneDriver != nullptr)
            r.renderTarget->sceneDriver->OnResetDevice();
    }
    for (auto entry : g_images->slots) {
        ImageRecord& r = entry.element;
        // Records that still have a texture, whether already rebuilt or never released, are
        // skipped.
        if (r.renderTarget == nullptr || r.textures.empty() || r.textures[0] != nullptr) continue;
        // The frame size, not the drawn size: the backup has the texture's original size.
        const int w = Truncate(r.frameWidth);
        const int h = Truncate(r.frameHeight);
        ComPtr<IDirect3DTexture9> texture =
            CreateRenderTexture(static_cast<UINT>(w < 1 ? 1 : w), static_cast<UINT>(h < 1 ? 1 : h));
        // Returning 0 ends the pass; render images after this one keep a null texture.
        if (texture == nullptr) return 0;
        r.textures[0] = texture;
        RenderTargetObject& rt = *r.renderTarget;
        if (SUCCEEDED(texture->GetSurfaceLevel(0, rt.renderSurface.ReleaseAndGetAddressOf())) &&
            rt.backupSurface != nullptr) {
            // The backup is copied whole onto the new render surface, restoring the picture it
            // holds.
            D3DXLoadSurfaceFromSurface(rt.renderSurface.Get(), nullptr, nullptr,
                                       rt.backupSurface.Get(), nullptr, nullptr, D3DX_FILTER_NONE,
                                       0);
        }
    }
    return 1;
}

}  // namespace vemtrax
