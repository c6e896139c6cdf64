// Saving surfaces to image files: stb_image_write for BMP, JPG and PNG, a small writer of our own
// for uncompressed DDS, and a write-then-rename so that a failed save never damages a file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/image/d3dx_image.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace vemtrax {

namespace {

using Bytes = std::vector<std::uint8_t>;

// JPEG quality on the 1 to 100 scale that stb_image_write takes; a higher value gives larger files
// with fewer artefacts.
constexpr int kJpegQuality = 90;

// Decides whether BMP and PNG output keep a fourth channel. Only the six formats listed count as
// having alpha, so X8R8G8B8 and any other format is written without its top byte.
bool HasAlpha(D3DFORMAT format) {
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

// Callback for the stb writers' _to_func entry points. The context is the Bytes vector handed in
// beside it, and each call appends one chunk, so the whole encoded file is built in memory before
// anything touches the disk.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// ARGB pixels as RGBA or RGB bytes, rows top first.
Bytes Interleave(const std::vector<std::uint32_t>& argb, int channels) {
    Bytes out;
    out.reserve(argb.size() * static_cast<std::size_t>(channels));
    for (std::uint32_t p : argb) {
        // Takes the red, green and blue bytes from their ARGB positions. For 0x80FF4020 with four
        // channels this pushes FF, 40, 20 and then 80; with three channels the top byte is never
        // pushed.
        out.push_back(static_cast<std::uint8_t>(p >> 16));
        out.push_back(static_cast<std::uint8_t>(p >> 8));
        out.push_back(static_cast<std::uint8_t>(p));
        if (channels == 4) out.push_back(static_cast<std::uint8_t>(p >> 24));
    }
    return out;
}

// Appends little-endian, so 0x11223344 goes out as 44 33 22 11, the byte order of DDS fields and
// pixels.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An uncompressed 32-bit DDS: the magic, the 124-byte header with an A8R8G8B8 pixel format, and
// the rows top first as B, G, R, A bytes.
Bytes DdsFile(int w, int h, const std::vector<std::uint32_t>& argb) {
    constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8,
                            kPixelFormat = 0x1000;
    constexpr std::uint32_t kAlphaPixels = 0x1, kRgb = 0x40;
    constexpr std::uint32_t kTexture = 0x1000;
    Bytes b;
    // 128 bytes precede the pixels: 4 of magic and the 124-byte header, which is 31 words (7 of
    // size and dimensions, 11 reserved, 8 of pixel format, 5 of caps).
    b.reserve(128 + argb.size() * 4);
    Put32(b, 0x20534444u);  // "DDS " (an initializer-list insert trips GCC 12's -O3 overflow check)
    Put32(b, 124);
    // These flags mark the caps, height, width, pitch and pixel-format fields as valid; depth and
    // mip count are left unflagged and zero.
    Put32(b, kCaps | kHeight | kWidth | kPitch | kPixelFormat);
    Put32(b, static_cast<std::uint32_t>(h));
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(w) * 4);  // pitch
    Put32(b, 0);                                  // depth
    Put32(b, 0);                                  // mip levels
    for (int i = 0; i < 11; ++i) Put32(b, 0);     // reserved
    Put32(b, 32);                                 // pixel format size
    Put32(b, kRgb | kAlphaPixels);
    Put32(b, 0);  // no four-character code
    Put32(b, 32);
    Put32(b, 0x00FF0000u);
    Put32(b, 0x0000FF00u);
    Put32(b, 0x000000FFu);
    Put32(b, 0xFF000000u);
    Put32(b, kTexture);
    for (int i = 0; i < 4; ++i) Put32(b, 0);  // caps 2 to 4, reserved
    // Each ARGB word written little-endian lands as B, G, R, A, which matches the four masks
    // above.
    for (std::uint32_t p : argb) Put32(b, p);
    return b;
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried; any other
// error or a zero-byte write fails the save.
bool WriteAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes to a new file beside the path and renames it over the path once complete.
bool ReplaceFile(const std::string& path, const Bytes& bytes) {
    // Shared by all calls in the process, so two saves to the same path get different temporary
    // names.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            path + ".~" + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A name that already exists (O_EXCL refuses it) moves on to the next counter value;
            // any other open error fails at once, and 100 collisions in a row give up.
            if (errno == EEXIST) continue;
            return false;
        }
        // The data is flushed to disk before the rename makes it visible under the real name; the
        // descriptor is closed whether or not writing succeeded.
        const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (written && closed && std::rename(temp.c_str(), path.c_str()) == 0) return true;
        // On any failure the partial temporary file is deleted, so the destination keeps its old
        // contents.
        std::remove(temp.c_str());
        return false;
    }
    return false;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface9* srcSurface, const void* /*srcPalette*/,
                               const RECT* srcRect) {
    if (destFile == nullptr || *destFile == '\0' || srcSurface == nullptr)
        return D3DERR_INVALIDCALL;
    if (format != D3DXIFF_BMP && format != D3DXIFF_JPG && format != D3DXIFF_PNG &&
        format != D3DXIFF_DDS)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    if (FAILED(srcSurface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    // A null rectangle covers the whole surface. Right and bottom are exclusive, so on a 64 x 32
    // surface {0, 0, 64, 32} passes and {0, 0, 65, 32} is refused.
    const RECT r = srcRect != nullptr
                       ? *srcRect
                       : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<UINT>(r.right) > desc.Width || static_cast<UINT>(r.bottom) > desc.Height)
        return D3DERR_INVALIDCALL;

    ComPtr<IDirect3DDevice9> device;
    if (FAILED(srcSurface->GetDevice(device.GetAddressOf())) || device == nullptr)
        return D3DERR_INVALIDCALL;
    // The whole surface is read as ARGB words, row after row; a result that is not Width x Height
    // words long is treated as a failed read.
    const std::vector<std::uint32_t> all = ReadSurfacePixels(device.Get(), srcSurface);
    device.Reset();
    if (all.size() != static_cast<std::size_t>(desc.Width) * desc.Height) return D3DERR_INVALIDCALL;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    std::vector<std::uint32_t> argb;
    argb.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Copies only the columns left to right - 1 of each row in the rectangle, so argb holds w x h
    // pixels top row first.
    for (int y = r.top; y < r.bottom; ++y) {
        const auto row = all.begin() + static_cast<std::ptrdiff_t>(y) * desc.Width;
        argb.insert(argb.end(), row + r.left, row + r.right);
    }

    const bool alpha = HasAlpha(desc.Format);
    Bytes file;
    int ok = 1;
    switch (format) {
        case D3DXIFF_BMP: {
            const int channels = alpha ? 4 : 3;
            ok = stbi_write_bmp_to_func(AppendBytes, &file, w, h, channels,
                                        Interleave(argb, channels).data());
            break;
        }
        case D3DXIFF_JPG:
            ok = stbi_write_jpg_to_func(AppendBytes, &file, w, h, 3, Interleave(argb, 3).data(),
                                        kJpegQuality);
            break;
        case D3DXIFF_PNG: {
            const int channels = alpha ? 4 : 3;
            ok = stbi_write_png_to_func(AppendBytes, &file, w, h, channels,
                                        Interleave(argb, channels).data(), w * channels);
            break;
        }
        default:
            file = DdsFile(w, h, argb);
            break;
    }
    // The stb writers return 0 on failure; that and an empty buffer report E_FAIL before any file
    // is opened.
    if (ok == 0 || file.empty()) return E_FAIL;
    // A failed write, sync, close or rename reports D3DERR_INVALIDCALL rather than E_FAIL.
    return ReplaceFile(destFile, file) ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace vemtrax
