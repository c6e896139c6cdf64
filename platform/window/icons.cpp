/*
 * Turns icon file bytes into an SDL surface. The bytes are read first as an .ico directory and
 * otherwise as a single image through DecodeImage. Each directory entry is tried from best score
 * down, decoded as a PNG or as an icon DIB with its colour rows and 1-bit mask. Every path fills a
 * Picture of 0xAARRGGBB words, top row first. ToSurface copies that Picture into an ARGB8888
 * surface, and Scaled resizes it when a size is asked for.
 */
#include "platform/window/icons.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/image/image_decode.h"

namespace vemtrax {

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top row first
};

// Little-endian reads; callers check the bytes are in range first.
std::uint32_t ReadU16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t ReadU32(const unsigned char* p) {
    return ReadU16(p) | (ReadU16(p + 2) << 16);
}

// Icons never come this large; the limit keeps the arithmetic below far from overflow.
constexpr int kMaxIconSide = 1024;

bool IsPng(const unsigned char* data, std::size_t size) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// Refuses a result whose pixel count differs from width times height, so ToSurface never reads
// past the vector.
bool DecodeWhole(const unsigned char* data, std::size_t size, Picture* out) {
    DecodedImage image;
    if (!DecodeImage(data, size, &image)) return false;
    if (image.width <= 0 || image.height <= 0) return false;
    out->width = image.width;
    out->height = image.height;
    out->argb = std::move(image.pixels);
    return out->argb.size() ==
           static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height);
}

// An icon entry's device-independent bitmap: a 40-byte (or longer) header, a palette for 8 bits
// and fewer, the colour rows bottom-up, then the 1-bit transparency mask, also bottom-up. The
// header's height counts both halves.
bool DecodeIconDib(const unsigned char* data, std::size_t size, Picture* out) {
    // The fixed fields read below lie within the first 40 bytes.
    if (size < 40) return false;
    const std::uint32_t headerSize = ReadU32(data);
    if (headerSize < 40 || headerSize > size) return false;
    const auto width = static_cast<std::int32_t>(ReadU32(data + 4));
    const auto doubledHeight = static_cast<std::int32_t>(ReadU32(data + 8));
    const std::uint32_t bits = ReadU16(data + 14);
    const std::uint32_t compression = ReadU32(data + 16);
    std::uint32_t colorsUsed = ReadU32(data + 32);
    if (width <= 0 || width > kMaxIconSide || doubledHeight <= 0 ||
        doubledHeight > 2 * kMaxIconSide) {
        return false;
    }
    // BI_RGB, or BI_BITFIELDS at 32 bits with the usual masks.
    if (compression != 0 && !(compression == 3 && bits == 32)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // The stored height covers the colour rows and the mask, so it is halved. A stored height of 1
    // gives 0, which is refused.
    const int height = doubledHeight / 2;
    if (height <= 0) return false;

    std::size_t offset = headerSize;
    // The masks are skipped, not read; the usual ones are assumed.
    if (compression == 3 && headerSize == 40) offset += 12;  // the three masks follow the header
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::uint32_t maxColors = 1u << bits;
        // A count of 0 or one too large means the full table, for example 256 entries (1024 bytes)
        // at 8 bits.
        if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
        if (offset + 4ull * colorsUsed > size) return false;
        // Sized to the full 2^bits, so every index read from a pixel is in range. Entries past
        // colorsUsed stay black.
        palette.resize(maxColors, 0);
        for (std::uint32_t i = 0; i < colorsUsed; ++i) {
            const unsigned char* p = data + offset + 4 * i;
            palette[i] = (static_cast<std::uint32_t>(p[2]) << 16) |
                         (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
        }
        offset += 4ull * colorsUsed;
    }
    // Rows are padded to 4 bytes. A width of 20 at 4 bits is 80 bits, which rounds to 12 bytes.
    // The mask row for that width takes 4 bytes.
    const std::size_t colorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t colorBytes = colorStride * static_cast<std::size_t>(height);
    if (offset + colorBytes > size) return false;
    // Some writers leave the mask out of 32-bit entries; the alpha channel serves then.
    const bool hasMask =
        offset + colorBytes + maskStride * static_cast<std::size_t>(height) <= size;
    // Only 32-bit entries may lack a mask, since only their alpha can stand in for it.
    if (!hasMask && bits != 32) return false;

    out->width = width;
    out->height = height;
    out->argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = data + offset + colorStride * static_cast<std::size_t>(row);
        // File rows run bottom-up, so file row 0 lands on the last picture row.
        std::uint32_t* dst = out->argb.data() + static_cast<std::size_t>(height - 1 - row) * width;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bits) {
                case 1:
                    // The highest bit of each byte is the leftmost pixel; for 4 bits the high
                    // nibble comes first.
                    pixel = palette[(src[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    pixel = palette[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
                    break;
                case 8:
                    pixel = palette[src[x]];
                    break;
                case 24: {
                    const unsigned char* p = src + 3 * x;
                    pixel = (static_cast<std::uint32_t>(p[2]) << 16) |
                            (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
                    break;
                }
                default: {
                    // Blue, green, red, alpha bytes read little-endian give 0xAARRGGBB directly.
                    pixel = ReadU32(src + 4 * x);
                    if ((pixel >> 24) != 0) anyAlpha = true;
                    break;
                }
            }
            // Palette and 24-bit pixels get full alpha here, ready for the mask to clear.
            dst[x] = bits == 32 ? pixel : (pixel | 0xFF000000u);
        }
    }
    // Any nonzero alpha means the alpha channel holds the transparency, and the mask is ignored.
    if (bits == 32 && anyAlpha) return true;
    // All alpha was zero, so the pixels are made opaque and left to the mask.
    if (bits == 32) {
        for (auto& pixel : out->argb) pixel |= 0xFF000000u;
    }
    if (!hasMask) return true;
    const std::size_t maskOffset = offset + colorBytes;
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = data + maskOffset + maskStride * static_cast<std::size_t>(row);
        std::uint32_t* dst = out->argb.data() + static_cast<std::size_t>(height - 1 - row) * width;
        for (int x = 0; x < width; ++x) {
            // A set mask bit makes the pixel fully transparent.
            if ((src[x / 8] >> (7 - x % 8)) & 1) dst[x] = 0;
        }
    }
    return true;
}

// An .ico directory: reserved 0, type 1, count, then 16-byte entries (width and height as bytes
// where 0 means 256, colour count, reserved, planes, bits, byte count, offset).
bool DecodeIco(const unsigned char* data, std::size_t size, int wantWidth, int wantHeight,
               Picture* out) {
    // Only type 1 (icons) is read.
    if (size < 6 || ReadU16(data) != 0 || ReadU16(data + 2) != 1) return false;
    const std::uint32_t count = ReadU16(data + 4);
    if (count == 0 || 6 + 16ull * count > size) return false;

    // Try the entries from the best match down, so that one damaged entry does not hide the rest;
    // among equal scores the earlier entry first. Sorted once: a directory may hold 65 535 entries.
    std::vector<std::pair<long, std::uint32_t>> order;
    order.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = data + 6 + 16 * i;
        const int w = e[0] == 0 ? 256 : e[0];
        const int h = e[1] == 0 ? 256 : e[1];
        const long bitsPerPixel = static_cast<long>(ReadU16(e + 6));
        long distance = 0;
        if (wantWidth > 0 && wantHeight > 0) {
            distance = std::labs(static_cast<long>(w - wantWidth)) +
                       std::labs(static_cast<long>(h - wantHeight));
        } else {
            // 256 x 256 scores distance 0; smaller entries score further.
            distance = 512 - (w + h);  // no size asked for: the largest
        }
        // Size outranks depth. Wanting 32 x 32, a 32 x 32 entry at 32 bits scores 32 and one at 8
        // bits scores 8, while 48 x 48 at 32 bits scores -32*64 + 32 = -2016.
        order.emplace_back(-distance * 64 + bitsPerPixel, i);
    }
    // Sorts by descending score; stable_sort keeps file order among equal scores.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : order) {
        const unsigned char* e = data + 6 + 16 * static_cast<std::size_t>(entry.second);
        const std::uint32_t bytes = ReadU32(e + 8);
        const std::uint32_t offset = ReadU32(e + 12);
        // Skips entries that are empty or reach past the buffer, tested as bytes > size - offset
        // to avoid overflow.
        if (offset >= size || bytes > size - offset || bytes == 0) continue;
        const unsigned char* image = data + offset;
        if (IsPng(image, bytes) ? DecodeWhole(image, bytes, out)
                                : DecodeIconDib(image, bytes, out)) {
            return true;
        }
    }
    return false;
}

SDL_Surface* ToSurface(const Picture& picture) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return nullptr;
    // Copied row by row because the surface pitch may exceed width times 4.
    for (int row = 0; row < picture.height; ++row) {
        std::memcpy(static_cast<unsigned char*>(surface->pixels) +
                        static_cast<std::size_t>(row) * surface->pitch,
                    picture.argb.data() + static_cast<std::size_t>(row) * picture.width,
                    static_cast<std::size_t>(picture.width) * 4);
    }
    return surface;
}

SDL_Surface* Scaled(SDL_Surface* source, int width, int height) {
    // The surface is returned unchanged when no size is asked, when the size already fits, or when
    // scaling fails below.
    if (width <= 0 || height <= 0 || (source->w == width && source->h == height)) return source;
    SDL_Surface* scaled =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled == nullptr) return source;
    // Without blending, the alpha values are copied, not blended onto the zeroed target.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (SDL_BlitScaled(source, nullptr, scaled, nullptr) != 0) {
        SDL_FreeSurface(scaled);
        return source;
    }
    // The source is freed only once the scaled copy exists, so the caller owns exactly one surface
    // either way.
    SDL_FreeSurface(source);
    return scaled;
}

}  // namespace

SDL_Surface* DecodeIconImage(const unsigned char* data, std::size_t size, int width, int height) {
    if (data == nullptr || size == 0) return nullptr;
    Picture picture;
    // The .ico reading comes first; a buffer it refuses is tried as a whole image.
    if (!DecodeIco(data, size, width, height, &picture) && !DecodeWhole(data, size, &picture)) {
        return nullptr;
    }
    // Caps single images at 16384 per side; .ico entries were already held to 1024.
    if (picture.width > kMaxIconSide * 16 || picture.height > kMaxIconSide * 16) return nullptr;
    SDL_Surface* surface = ToSurface(picture);
    if (surface == nullptr) return nullptr;
    return Scaled(surface, width, height);
}

SDL_Surface* MakeApplicationIcon() {
    constexpr int kSide = 32;
    Picture picture;
    picture.width = kSide;
    picture.height = kSide;
    picture.argb.assign(kSide * kSide, 0);
    // Fills x 2 to 29 and y 3 to 28. The one-pixel border is dark, rows above 9 are the title bar,
    // and the rest is light. Pixels outside stay transparent.
    for (int y = 3; y < 29; ++y) {
        for (int x = 2; x < 30; ++x) {
            const bool edge = x == 2 || x == 29 || y == 3 || y == 28;
            const bool titleBar = y < 9;
            std::uint32_t color = 0xFFF0F0F0u;
            if (titleBar) color = 0xFF2050A0u;
            if (edge) color = 0xFF303030u;
            picture.argb[static_cast<std::size_t>(y) * kSide + x] = color;
        }
    }
    return ToSurface(picture);
}

}  // namespace vemtrax
