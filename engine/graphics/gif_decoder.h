// The engine's own GIF decoder (GIF87a and GIF89a): every frame expanded to the logical screen,
// composited by transparency and disposal method, 32-bit, bottom row first, with its delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vemtrax {

struct GifScreenDescriptor {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packedFlags = 0;
    std::uint8_t backgroundIndex = 0;
    std::uint8_t pixelAspect = 0;
};

struct GifGraphicControl {
    std::uint8_t packedFlags = 0;  // bits 2..4 disposal method, bit 0 transparency
    std::uint16_t delay = 0;       // hundredths of a second
    std::uint8_t transparentIndex = 0;
};

struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packedFlags = 0;  // bit 7 local table, bit 6 interlaced, bits 0..2 table size
    int localColorCount = 0;
    std::vector<std::uint8_t> localColorTable;  // count x (red, green, blue); empty: none
    std::vector<std::uint32_t> pixels;          // width x height, 0xAARRGGBB
    std::unique_ptr<GifGraphicControl> graphicControl;
};

struct GifDecoder {
    std::uint8_t header[6] = {};
    std::unique_ptr<GifScreenDescriptor> screenDescriptor;
    int globalColorCount = 0;
    std::vector<std::uint8_t> globalColorTable;  // count x (red, green, blue); empty: none
    std::vector<std::unique_ptr<GifFrame>> frames;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int frameCount = 0;
};

// Limits against hostile files: a canvas (and any one frame) of at most 16 Mi pixels (4096 x 4096),
// and at most 64 Mi pixels (256 MiB) of decoded frames in all; files above 256 MiB are refused.
inline constexpr std::size_t kGifMaxCanvasPixels = std::size_t{1} << 24;
inline constexpr std::size_t kGifMaxTotalFramePixels = std::size_t{1} << 26;
inline constexpr std::size_t kGifMaxFileBytes = std::size_t{1} << 28;

// 1 when the file was accepted and decoded (possibly with fewer frames than it holds), 0 when it
// cannot be opened or is not a GIF. Whatever the decoder held before is released first.
int LoadGif(GifDecoder* decoder, const char* path);
// The same over bytes in memory; `name` names them in debug.log lines.
int LoadGifMemory(GifDecoder* decoder, const void* data, std::size_t size,
                  const char* name = "GIF data in memory");

int GifWidth(const GifDecoder* decoder);
int GifHeight(const GifDecoder* decoder);
int GifFrameCount(const GifDecoder* decoder);
// Frame n's canvas-sized pixels, bottom row first; null when n is not a frame.
const std::uint32_t* GifFramePixels(const GifDecoder* decoder, int n);
// Frame n's delay in hundredths of a second; 0 without a graphic control record or frame n.
int GifFrameDelay(const GifDecoder* decoder, int n);

}  // namespace vemtrax
