// The image table and records behind the image handles (engine-internal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/handle_table.h"
#include "engine/graphics/images.h"
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_render_to_surface.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

// What makes an image a render image: the surfaces of its render-target texture and its
// system-memory backup.
struct RenderTargetObject {
    RenderTargetObject() = default;
    RenderTargetObject(const RenderTargetObject&) = delete;
    RenderTargetObject& operator=(const RenderTargetObject&) = delete;

    ComPtr<IDirect3DSurface9> renderSurface;   // level 0 of the image's frame texture 0
    ComPtr<IDirect3DSurface9> backupSurface;   // system memory, same size and format
    ComPtr<ID3DXRenderToSurface> sceneDriver;  // opens and closes scenes on the surface
};

struct ImageRecord {
    ImageRecord() = default;
    ImageRecord(const ImageRecord&) = delete;
    ImageRecord& operator=(const ImageRecord&) = delete;
    ~ImageRecord();  // unlocks a locked frame, releases the render target

    std::int32_t baseFrame = 0;
    std::int32_t frameCount = 0;
    std::int32_t selectedFrame = 0;
    std::uint32_t color = 0xFFFFFFFFu;
    float width = 0.0f;
    float height = 0.0f;
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
    float uExtent = 0.0f;
    float vExtent = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::vector<ComPtr<IDirect3DTexture9>> textures;  // frameCount entries, null when missing
    std::int32_t lockedPitch = 0;
    void* lockedBits = nullptr;
    RenderTargetObject* renderTarget = nullptr;  // owned; only for render images
    // The size and format of the locked level, so that pixel access stays inside it.
    std::uint32_t lockedWidth = 0;
    std::uint32_t lockedHeight = 0;
    std::uint32_t lockedFormat = 0;
};

struct ImageTable {
    HandleTable<ImageRecord> slots;  // slot count = slots.Count()
    bool autoCentre = false;
    // The lockable copy of the screen or of a render image while one is locked (no handle), and
    // the handle it was made for (SCREEN_IMAGE for both screen handles).
    std::unique_ptr<ImageRecord> scratch;
    int scratchOwner = 0;
};

// The engine's one image table; null outside InitDevice..ShutdownDevice.
ImageTable* GetImageTable();
void CreateImageTable();
void DeleteImageTable();  // frees every image still in it

// True for an ordinary handle that names a live image (never for SCREEN_IMAGE / FRONT_IMAGE).
bool IsValidImage(int handle);
// The record of a valid handle, else null.
ImageRecord* GetImageRecord(int handle);
// For the checking mode: what is wrong with a handle for a call that takes an image of this use,
// or null when it names one (SCREEN_IMAGE and FRONT_IMAGE count where the screen is taken).
enum class ImageUse { Image, ImageOrScreen, RenderImage, RenderImageOrScreen };
const char* ImageFault(int handle, ImageUse use = ImageUse::Image);
// The texture drawn as frame `frame` (base frame added), or null when the handle names nothing,
// the frame is outside the image or the frame has no texture.
IDirect3DTexture9* GetImageFrameTexture(int handle, int frame);

// Lost device: render images drop their render-target texture and render surface (the backup
// stays); after the reset they are made again at the frame size and refilled from the backup.
// Rebuild returns 0 when a texture can't be made, else 1.
void ReleaseRenderImageTextures();
int RebuildRenderImageTextures();

}  // namespace vemtrax
