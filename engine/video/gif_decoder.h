/// \file
/// The engine's own GIF decoder (GIF87a and GIF89a): every frame expanded to the logical screen,
/// composited by transparency and disposal method, 32-bit, bottom row first, with its delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vemtrax {

/// \addtogroup video
/// @{

/// The file's logical screen descriptor.
struct GifScreenDescriptor {
    std::uint16_t width = 0;           ///< canvas width in pixels
    std::uint16_t height = 0;          ///< canvas height in pixels
    std::uint8_t packedFlags = 0;      ///< bit 7 global table, bits 0..2 its size
    std::uint8_t backgroundIndex = 0;  ///< background colour's index in the global table
    std::uint8_t pixelAspect = 0;      ///< as stored; not used
};

/// A frame's graphic control extension.
struct GifGraphicControl {
    std::uint8_t packedFlags = 0;       ///< bits 2..4 disposal method, bit 0 transparency
    std::uint16_t delay = 0;            ///< hundredths of a second
    std::uint8_t transparentIndex = 0;  ///< the colour index drawn transparent
};

/// One decoded frame.
struct GifFrame {
    std::uint16_t left = 0;        ///< 0 once expanded to the canvas
    std::uint16_t top = 0;         ///< 0 once expanded to the canvas
    std::uint16_t width = 0;       ///< the canvas width once expanded
    std::uint16_t height = 0;      ///< the canvas height once expanded
    std::uint8_t packedFlags = 0;  ///< bit 7 local table, bit 6 interlaced, bits 0..2 table size
    int localColorCount = 0;       ///< entries of the local colour table
    std::vector<std::uint8_t> localColorTable;          ///< count x (red, green, blue); empty: none
    std::vector<std::uint32_t> pixels;                  ///< width x height, 0xAARRGGBB
    std::unique_ptr<GifGraphicControl> graphicControl;  ///< null when the frame has none
};

/// A decoded file; load it with LoadGif or LoadGifMemory.
struct GifDecoder {
    std::uint8_t header[6] = {};                            ///< "GIF87a" or "GIF89a"
    std::unique_ptr<GifScreenDescriptor> screenDescriptor;  ///< null until a file is accepted
    int globalColorCount = 0;                               ///< entries of the global table
    std::vector<std::uint8_t> globalColorTable;     ///< count x (red, green, blue); empty: none
    std::vector<std::unique_ptr<GifFrame>> frames;  ///< frameCount frames
    int canvasWidth = 0;                            ///< in pixels
    int canvasHeight = 0;                           ///< in pixels
    int frameCount = 0;                             ///< frames decoded
};

/// Largest canvas (and any one frame): 16 Mi pixels (4096 x 4096), against hostile files.
inline constexpr std::size_t kGifMaxCanvasPixels = std::size_t{1} << 24;
/// At most 64 Mi pixels (256 MiB) of decoded frames in all.
inline constexpr std::size_t kGifMaxTotalFramePixels = std::size_t{1} << 26;
/// Files above 256 MiB are refused.
inline constexpr std::size_t kGifMaxFileBytes = std::size_t{1} << 28;

/// Decodes a GIF file. 1 when the file was accepted and decoded (possibly with fewer frames than
/// it holds: decoding stops at damaged data or a frame over the limits, the latter with a line in
/// debug.log); 0 when it cannot be opened, is not a GIF, its canvas is over kGifMaxCanvasPixels or
/// the decoder is null. Whatever the decoder held before is released first.
int LoadGif(GifDecoder* decoder, const char* path);
/// The same over bytes in memory; `name` names them in debug.log lines.
int LoadGifMemory(GifDecoder* decoder, const void* data, std::size_t size,
                  const char* name = "GIF data in memory");

/// The canvas width in pixels; 0 for a null decoder or before a file is decoded.
int GifWidth(const GifDecoder* decoder);
/// The canvas height in pixels; 0 for a null decoder or before a file is decoded.
int GifHeight(const GifDecoder* decoder);
/// Frames decoded; 0 for a null decoder.
int GifFrameCount(const GifDecoder* decoder);
/// Frame n's canvas-sized pixels (0xAARRGGBB), bottom row first; null when n is not a frame.
const std::uint32_t* GifFramePixels(const GifDecoder* decoder, int n);
/// Frame n's delay in hundredths of a second; 0 without a graphic control record or frame n.
int GifFrameDelay(const GifDecoder* decoder, int n);

/// @}

}  // namespace vemtrax
