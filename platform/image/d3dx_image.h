// Texture and surface loading in the utility library's terms: textures from image files on disk
// or in memory, image information, and surface-to-surface copies with format conversion.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

namespace vemtrax {

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
};

// Format numbers of the block-compressed files a DDS can hold (reported in D3DXIMAGE_INFO only;
// the pixels are always decompressed).
constexpr D3DFORMAT D3DFMT_DXT1 = static_cast<D3DFORMAT>(0x31545844u);
constexpr D3DFORMAT D3DFMT_DXT3 = static_cast<D3DFORMAT>(0x33545844u);
constexpr D3DFORMAT D3DFMT_DXT5 = static_cast<D3DFORMAT>(0x35545844u);

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// width, height: 0 or D3DX_DEFAULT take the file's size (the texture rounds it up to a power of
// two). mipLevels: 0 or D3DX_DEFAULT give a full chain. format: D3DFMT_UNKNOWN or D3DX_DEFAULT
// take the file's own. filter: D3DX_FILTER_NONE puts the picture at the top-left of the texture
// and leaves the rest transparent black; other filters stretch it over the whole texture.
// mipFilter: D3DX_FILTER_BOX (and D3DX_DEFAULT) averages 2 x 2 blocks; NONE and POINT sample the
// nearest texel, so every level is defined. colorKey: 0 for none, else the ARGB colour that
// becomes transparent black. palette is not used (nothing here is palettized).
// Results: D3D_OK; D3DERR_NOTFOUND when the file can't be read; D3DXERR_INVALIDDATA when the data
// is not a complete image; D3DERR_INVALIDCALL for null arguments; or the texture creation's error.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void* palette,
                                     IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, void* palette,
                                            IDirect3DTexture9** texture);
// All defaults: the file's size and format, full chain, managed pool, box filters.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* file,
                                   IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);

HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Copies a rectangle of one surface into a rectangle of another (null rectangles: whole
// surfaces), converting the pixel format. When the sizes differ the picture is scaled: by point
// sampling for D3DX_FILTER_NONE and D3DX_FILTER_POINT, by bilinear / box averaging otherwise.
// A source rectangle that is empty or reaches outside the source fails with D3DERR_INVALIDCALL
// and leaves the destination untouched; so does a destination rectangle outside the destination.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const void* destPalette,
                                   const RECT* destRect, IDirect3DSurface9* srcSurface,
                                   const void* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey);
// The same from pixels in memory in a given format and row pitch.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const void* destPalette,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat,
                                  UINT srcPitch, const void* srcPalette, const RECT* srcRect,
                                  DWORD filter, D3DCOLOR colorKey);

// Writes a rectangle of a surface (null: the whole surface) to an image file: BMP (24 bits, or
// 32 with an alpha mask for formats with alpha), JPG, PNG (RGB, or RGBA for formats with alpha)
// or DDS (uncompressed A8R8G8B8). Other formats fail with D3DERR_INVALIDCALL. The file is written
// beside the destination under a temporary name and renamed over it when complete, so a failure
// leaves whatever file was there untouched. The palette is not used.
HRESULT D3DXSaveSurfaceToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface9* srcSurface, const void* srcPalette,
                               const RECT* srcRect);

}  // namespace vemtrax
