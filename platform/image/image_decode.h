// Decoding of image files (BMP, DIB, PNG, JPG, TGA, PPM, DDS) into 32-bit ARGB pixels.
// Pure CPU work: the texture loaders build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/limits.h"

namespace vemtrax {

// The file format, numbered as the texture loaders report it.
enum class ImageFileKind : int {
    Bmp = 0,
    Jpg = 1,
    Tga = 2,
    Png = 3,
    Dds = 4,
    Ppm = 5,
    Dib = 6,
};

// What the file stores, so the loaders can report the file's own pixel format.
enum class ImageSourceLayout : int {
    Rgb24,   // opaque colour (24-bit, palettized, 16-bit, JPG, PPM ...)
    Xrgb32,  // 32 bits per pixel without alpha
    Argb32,  // colour with an alpha channel
    Rgb565,
    Xrgb1555,
    Argb1555,
    Argb4444,
    Dxt1,
    Dxt3,
    Dxt5,
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    // width * height pixels, 0xAARRGGBB, top row first.
    std::vector<std::uint32_t> pixels;
    ImageFileKind kind = ImageFileKind::Bmp;
    ImageSourceLayout layout = ImageSourceLayout::Rgb24;
    int mipLevels = 1;  // levels the file holds (DDS); only the top one is decoded
};

// Decodes a whole file image from memory. False (and `out` untouched) for anything that is not a
// complete image of a known format: empty, truncated, damaged, or larger than the picture limits
// of platform/limits.h (refused before the pixels are allocated).
bool DecodeImage(const void* data, std::size_t size, DecodedImage* out);

// Why the last DecodeImage, DecodeImageFile or ReadWholeFile on this thread failed, for the debug
// log: "" after a success, e.g. "picture of 20000 x 20000 pixels is over the size limit".
const char* ImageDecodeRefusal();

// Reads the file and decodes it; false when the file can't be read or decoded.
bool DecodeImageFile(const char* path, DecodedImage* out);

// Reads a whole file into memory; false when it can't be opened or read.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes);

}  // namespace vemtrax
