/*
 * Switches drawing between render images and the back buffer, captures surfaces into system
 * memory, and saves, reloads and screenshots images and the screen. The two globals record the
 * current target and are changed only by SetRenderImage. Each image scene is opened by
 * BeginImageScene, which pauses the frame's device scene, and closed by EndImageScene, which
 * resumes it and refreshes the image's backup surface. The save, reload and screenshot operations
 * build on CaptureSurface, SetRenderImage and DrawIntoRenderImage. While no render image is
 * current, g_currentRenderImage holds SCREEN_IMAGE.
 */
#include "engine/graphics/render_target.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/file_system.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/graphics/render_target_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "engine/shell/window.h"
#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_render_to_surface.h"
#include "platform/gpu/gpu.h"
#include "platform/image/d3dx_image.h"

namespace vemtrax {

namespace {

bool g_renderTargetActive = false;
int g_currentRenderImage = SCREEN_IMAGE;

bool IsScreen(int handle) {
    return handle == SCREEN_IMAGE || handle == FRONT_IMAGE;
}

// Null both for handles without a record and for images that have no render target.
RenderTargetObject* TargetOf(int handle) {
    ImageRecord* r = GetImageRecord(handle);
    return r != nullptr ? r->renderTarget : nullptr;
}

// Clamps before the cast, since converting a float outside int's range is undefined: 3.9 gives 3,
// -2.5 gives -2, 3e9 gives INT_MAX, NaN gives 0.
int Truncate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

// Builds one line such as "SaveImageToFile : cannot write " followed by the path.
void LogFailure(const char* operation, const char* what, const DXString& path) {
    DXString line(operation);
    line.Append(what);
    line.Append(path);
    DebugLog(line);
}

// A system-memory surface, which GetRenderTargetData and GetFrontBufferData can write into; null
// for a zero size or a failed creation.
ComPtr<IDirect3DSurface9> NewSystemSurface(UINT width, UINT height, D3DFORMAT format) {
    ComPtr<IDirect3DSurface9> surface;
    if (width == 0 || height == 0 ||
        FAILED(GetDevice()->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM,
                                                        surface.GetAddressOf(), nullptr))) {
        return nullptr;
    }
    return surface;
}

ComPtr<IDirect3DSurface9> CaptureBackBuffer(IDirect3DDevice9* device) {
    ComPtr<IDirect3DSurface9> backBuffer;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.GetAddressOf())) ||
        backBuffer == nullptr) {
        return nullptr;
    }
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    // The copy takes the back buffer's own size and format, because GetRenderTargetData copies
    // only between surfaces that match; a failed copy is dropped and returns null.
    ComPtr<IDirect3DSurface9> copy = NewSystemSurface(desc.Width, desc.Height, desc.Format);
    if (copy != nullptr && FAILED(device->GetRenderTargetData(backBuffer.Get(), copy.Get())))
        copy.Reset();
    return copy;
}

// Windowed: the whole desktop is read, then the window's client area is cut out of it by the
// frame arithmetic. Full screen: the front buffer is the screen.
ComPtr<IDirect3DSurface9> CaptureFrontBuffer(IDirect3DDevice9* device) {
    const UINT sw = GetScreenWidth();
    const UINT sh = GetScreenHeight();
    if (!IsWindowedMode()) {
        ComPtr<IDirect3DSurface9> copy = NewSystemSurface(sw, sh, D3DFMT_A8R8G8B8);
        if (copy != nullptr) device->GetFrontBufferData(0, copy.Get());
        return copy;
    }
    RECT desktopRect{};
    // The desktop surface is sized to the desktop window, so the front-buffer read has room for
    // the whole screen.
    GetWindowRect(GetDesktopWindow(), &desktopRect);
    ComPtr<IDirect3DSurface9> desktop =
        NewSystemSurface(static_cast<UINT>(desktopRect.right - desktopRect.left),
                         static_cast<UINT>(desktopRect.bottom - desktopRect.top), D3DFMT_A8R8G8B8);
    if (desktop == nullptr) return nullptr;
    device->GetFrontBufferData(0, desktop.Get());
    RECT area{};
    GetWindowRect(GetMainWindow(), &area);
    // For example, a window at (100, 50) with a 3-pixel frame and a 20-pixel caption gives a
    // rectangle starting at (103, 73), sized to the screen width and height.
    area.left += GetSystemMetrics(SM_CXDLGFRAME);
    area.top += GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME);
    area.right = area.left + static_cast<LONG>(sw);
    area.bottom = area.top + static_cast<LONG>(sh);
    ComPtr<IDirect3DSurface9> copy = NewSystemSurface(sw, sh, D3DFMT_A8R8G8B8);
    if (copy != nullptr) {
        // Copies only that rectangle, unfiltered, into a surface of the screen's size.
        D3DXLoadSurfaceFromSurface(copy.Get(), nullptr, nullptr, desktop.Get(), nullptr, &area,
                                   D3DX_FILTER_NONE, 0);
    }
    return copy;
}

// The format the path names, or -1. The extensions are looked for in this order, anywhere in
// the name, so "a.jpg.png" is a JPG.
int FileFormatOf(const DXString& path) {
    // Upper-casing makes the extension match case-insensitive.
    DXString upper(path);
    ToUpper(upper);
    static const struct {
        const char* extension;
        D3DXIMAGE_FILEFORMAT format;
    } kFormats[] = {
        {".BMP", D3DXIFF_BMP}, {".DDS", D3DXIFF_DDS}, {".JPG", D3DXIFF_JPG}, {".PNG", D3DXIFF_PNG}};
    for (const auto& f : kFormats) {
        if (Find(upper, f.extension, 0) >= 0) return static_cast<int>(f.format);
    }
    return -1;
}

// A picture drawn at the top left corner: no hotspot, whatever auto-centring gave it.
void DrawAtOrigin(int image) {
    SetImageHotspot(image, 0, 0);
    DrawImage(image, 0, 0, 0);
}

}  // namespace

void BeginImageScene(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::RenderImage));
    RenderTargetObject* rt = TargetOf(handle);
    IDirect3DDevice9* device = GetDevice();
    if (rt == nullptr || rt->sceneDriver == nullptr || device == nullptr) return;
    // The frame's scene pauses while the image's is open; the flag remembers to resume it.
    if (IsSceneOpen()) device->EndScene();
    // The scene covers the image: its requested size, the top left part of a texture that may
    // have been made larger (a power of two). Without it a 3D scene would fill the whole texture
    // and show off-centre and cut in the image.
    const ImageRecord* image = GetImageRecord(handle);
    D3DSURFACE_DESC surface{};
    const bool sized = image != nullptr && rt->renderSurface != nullptr &&
                       SUCCEEDED(rt->renderSurface->GetDesc(&surface));
    D3DVIEWPORT9 viewport{0, 0, 0, 0, 0.0f, 1.0f};
    if (sized) {
        // For example, frameWidth 100.7 on a 128-wide surface gives 100, 0 is raised to 1, and 300
        // is clamped to 128. The viewport keeps the 0 to 1 depth range.
        viewport.Width = std::clamp<DWORD>(
            static_cast<DWORD>(std::max(1, Truncate(image->frameWidth))), 1, surface.Width);
        viewport.Height = std::clamp<DWORD>(
            static_cast<DWORD>(std::max(1, Truncate(image->frameHeight))), 1, surface.Height);
    }
    // When the surface description can't be read, a null viewport leaves the choice to the scene
    // driver.
    rt->sceneDriver->BeginScene(rt->renderSurface.Get(), sized ? &viewport : nullptr);
}

void EndImageScene(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::RenderImage));
    RenderTargetObject* rt = TargetOf(handle);
    IDirect3DDevice9* device = GetDevice();
    if (rt == nullptr || rt->sceneDriver == nullptr || device == nullptr) return;
    // The scene flag was left set by BeginImageScene, so at this point it still tells whether the
    // frame's scene must be resumed.
    rt->sceneDriver->EndScene(0);
    if (IsSceneOpen()) device->BeginScene();
    // The backup follows every finished picture, so a lost device gives it back.
    if (rt->renderSurface != nullptr && rt->backupSurface != nullptr) {
        D3DXLoadSurfaceFromSurface(rt->backupSurface.Get(), nullptr, nullptr,
                                   rt->renderSurface.Get(), nullptr, nullptr, D3DX_FILTER_NONE, 0);
    }
}

// Render images are handled first; after that only the two screen handles act, and every other
// handle returns with nothing changed.
void SetRenderImage(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::RenderImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    if (IsValidImage(handle) && TargetOf(handle) != nullptr) {
        // A render image still current is closed first (its picture and backup are kept), so
        // that no image scene is ever left open underneath another.
        if (g_renderTargetActive) EndImageScene(g_currentRenderImage);
        BeginImageScene(handle);
        g_renderTargetActive = true;
        g_currentRenderImage = handle;
        return;
    }
    if (!IsScreen(handle)) return;
    if (g_renderTargetActive) {
        EndImageScene(g_currentRenderImage);
        g_renderTargetActive = false;
    }
    // The frame's drawing goes back to swap-chain buffer 0 as render target 0.
    g_currentRenderImage = SCREEN_IMAGE;
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    ComPtr<IDirect3DSurface9> backBuffer;
    if (SUCCEEDED(
            device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.GetAddressOf())) &&
        backBuffer != nullptr) {
        device->SetRenderTarget(0, backBuffer.Get());
    }
}

void DrawIntoRenderImage(int handle, const std::function<void()>& draw) {
    // Without its render surface (lost with the device) the drawing would land on the screen.
    const RenderTargetObject* rt = TargetOf(handle);
    if (rt == nullptr || rt->renderSurface == nullptr) return;
    // If the image is current already, its scene is open and the drawing goes straight in.
    if (g_renderTargetActive && g_currentRenderImage == handle) {
        draw();
    } else if (g_renderTargetActive) {
        // If another render image is current, it is switched away from and then restored; both
        // switches close a scene and refresh a backup.
        const int previous = g_currentRenderImage;
        SetRenderImage(handle);
        draw();
        SetRenderImage(previous);
    } else {
        // If the screen is current, the image is bracketed without touching the globals, so
        // IsRenderTargetActive stays false during draw.
        BeginImageScene(handle);
        draw();
        EndImageScene(handle);
    }
}

bool IsRenderTargetActive() {
    return g_renderTargetActive;
}

int CurrentRenderImage() {
    return g_currentRenderImage;
}

IDirect3DSurface9* CaptureSurface(int handle) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return nullptr;
    // Detach hands the caller the single reference that the capture holds.
    if (handle == SCREEN_IMAGE) return CaptureBackBuffer(device).Detach();
    if (handle == FRONT_IMAGE) return CaptureFrontBuffer(device).Detach();
    ImageRecord* r = GetImageRecord(handle);
    // A selected frame outside the texture list gives null rather than indexing out of range.
    if (r == nullptr || r->selectedFrame < 0 ||
        static_cast<std::size_t>(r->selectedFrame) >= r->textures.size()) {
        return nullptr;
    }
    IDirect3DTexture9* texture = r->textures[static_cast<std::size_t>(r->selectedFrame)].Get();
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel returns a counted reference that the caller releases.
    if (texture == nullptr || FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

void SaveImageToFile(int handle, const DXString& path) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    const int format = FileFormatOf(path);
    // An unknown extension returns before anything is captured.
    if (format < 0) return;
    if (!IsValidImage(handle) && !IsScreen(handle)) return;
    ComPtr<IDirect3DSurface9> surface(CaptureSurface(handle));
    if (surface == nullptr) {
        LogFailure("SaveImageToFile", " : nothing to save to ", path);
        return;
    }
    // An image is saved at its frame size: the picture, not the padding of a power-of-two
    // texture around it.
    RECT area{};
    const RECT* rect = nullptr;
    // Only images have records; the screen keeps rect null, so the whole surface is written.
    if (ImageRecord* r = GetImageRecord(handle)) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        const int fw = Truncate(r->frameWidth);
        const int fh = Truncate(r->frameHeight);
        if (fw >= 1 && fh >= 1) {
            // For example, a 100×60 frame on a 128×64 texture writes the rectangle (0, 0, 100,
            // 60); a frame wider than the texture is cut to the texture's width.
            area = RECT{0, 0, static_cast<LONG>(std::min<UINT>(static_cast<UINT>(fw), desc.Width)),
                        static_cast<LONG>(std::min<UINT>(static_cast<UINT>(fh), desc.Height))};
            rect = &area;
        }
    }
    if (FAILED(D3DXSaveSurfaceToFileA(path.CStr(), static_cast<D3DXIMAGE_FILEFORMAT>(format),
                                      surface.Get(), nullptr, rect))) {
        LogFailure("SaveImageToFile", " : cannot write ", path);
    }
}

void SaveImageFrame(int handle, const DXString& path, int frame) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    VEMTRAX_CHECK_QUIET();
    // The handle SelectImageFrame returns is the one that gets saved.
    SaveImageToFile(SelectImageFrame(handle, frame), path);
}

void ReloadImage(int handle, const DXString& path) {
    VEMTRAX_CHECK(handle, ImageFault(handle, ImageUse::ImageOrScreen));
    VEMTRAX_CHECK_QUIET();
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    ImageRecord* r = GetImageRecord(handle);
    // An ordinary image only swaps the texture of its selected frame; render images and the screen
    // are drawn over instead.
    if (r != nullptr && r->renderTarget == nullptr) {
        if (r->selectedFrame < 0 ||
            static_cast<std::size_t>(r->selectedFrame) >= r->textures.size()) {
            return;
        }
        // The picture goes 1:1 into the top left corner, where the image's extents look; the old
        // texture is given up only once the file has been read.
        ComPtr<IDirect3DTexture9> texture;
        // Default sizes with no filter keep the file's pixels unscaled, and the managed pool lets
        // the texture outlive a device reset.
        if (FAILED(D3DXCreateTextureFromFileExA(device, path.CStr(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                texture.GetAddressOf())) ||
            texture == nullptr) {
            LogFailure("ReloadImage", " : cannot load ", path);
            return;
        }
        // Assigning over the old texture releases it only after the load has succeeded.
        r->textures[static_cast<std::size_t>(r->selectedFrame)] = std::move(texture);
        return;
    }
    if (r == nullptr && !IsScreen(handle)) return;
    // The file goes into a temporary image, which is 0 when loading fails.
    const int temporary = LoadImageFile(path);
    if (temporary == 0) return;
    if (r != nullptr) {
        // Sizing the temporary image to the target stretches the picture over all of it.
        SetImageSize(temporary, static_cast<unsigned>(ImageWidth(handle)),
                     static_cast<unsigned>(ImageHeight(handle)));
        DrawIntoRenderImage(handle, [temporary] { DrawAtOrigin(temporary); });
    } else {
        // For the screen handles the picture is drawn over the screen's full size into whatever
        // target is current.
        SetImageSize(temporary, GetScreenWidth(), GetScreenHeight());
        DrawAtOrigin(temporary);
    }
    FreeImage(temporary);
    // A front-buffer reload is presented at once by ending the frame.
    if (handle == FRONT_IMAGE) EndFrame();
}

void GrabImage(int handle, int x, int y, int frame) {
    VEMTRAX_CHECK(handle, ImageFault(handle));
    VEMTRAX_CHECK_QUIET();
    // The grabbed rectangle is the image's size, and it is copied from the screen into the top
    // left of the chosen frame.
    CopyImageRect(x, y, static_cast<std::uint32_t>(ImageWidth(handle)),
                  static_cast<std::uint32_t>(ImageHeight(handle)), 0, 0, SCREEN_IMAGE,
                  SelectImageFrame(handle, frame));
}

DXString NextScreenshotName(const DXString& path) {
    // The extension is the first dot of the file name itself: dots in directory names ("../",
    // "shots.v2/") are not extensions.
    const std::string text = path.CStr();
    // For example, with "shots/cap.png" the name starts at 6 and Find gives 3, taken as an offset
    // from there, so the dot is at 9: stem "shots/cap", suffix ".png".
    const std::size_t slash = text.find_last_of("/\\");
    const int nameStart = slash == std::string::npos ? 0 : static_cast<int>(slash) + 1;
    const int found = Find(path, ".", nameStart);
    std::string stem = text;
    std::string suffix = ".bmp";
    if (found >= 0) {
        const std::size_t dot = static_cast<std::size_t>(nameStart + found);
        stem = text.substr(0, dot);
        suffix = text.substr(dot);
    }
    // Counts up from "0000" and stops at the first name for which FileKind reports 0; past 9999
    // the number grows wider, and INT_MAX ends the search.
    for (int n = 0;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", n);
        DXString candidate((stem + number + suffix).c_str());
        if (FileKind(candidate) == 0 || n == INT_MAX) return candidate;
    }
}

void SaveScreenshot(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    VEMTRAX_CHECK_QUIET();
    SaveImageToFile(SCREEN_IMAGE, NextScreenshotName(path));
}

void SaveScaledScreenshot(const DXString& path, std::uint32_t width, std::uint32_t height) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    VEMTRAX_CHECK_QUIET();
    if (GetDevice() == nullptr) return;
    const int sw = static_cast<int>(GetScreenWidth());
    const int sh = static_cast<int>(GetScreenHeight());
    // One image holds the screen at full size, and the render image holds it scaled to the
    // requested size.
    const int target = CreateRenderImage(static_cast<int>(width), static_cast<int>(height));
    const int copy = CreateImage(sw, sh, 1);
    const DXString name = NextScreenshotName(path);
    if (target != 0 && copy != 0) {
        CopyImageRect(0, 0, static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), 0, 0,
                      SCREEN_IMAGE, SelectImageFrame(copy, 0));
        // Resizing the copy to width × height makes DrawAtOrigin stretch the screen over the
        // render image.
        SetImageSize(copy, width, height);
        SetRenderImage(SelectImageFrame(target, 0));
        DrawAtOrigin(copy);
        // Going back to the screen closes the image's scene before its frame is read for saving.
        SetRenderImage(SCREEN_IMAGE);
        SaveImageToFile(SelectImageFrame(target, 0), name);
    }
    FreeImage(copy);
    FreeImage(target);
}

}  // namespace vemtrax
