// What every image fuzz target checks about a decode: a refused file leaves the result
// untouched; an accepted one has a size within the limits and exactly width x height pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image_decode.h"

namespace vemtrax::fuzz {

inline void CheckDecode(const std::vector<std::uint8_t>& file) {
    DecodedImage image;
    image.width = -7;  // a marker that a refusal must leave in place
    if (!DecodeImage(file.data(), file.size(), &image)) {
        if (image.width != -7 || !image.pixels.empty()) __builtin_trap();
        return;
    }
    const long long pixels = static_cast<long long>(image.width) * image.height;
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide || pixels > kMaxImagePixels ||
        image.pixels.size() != static_cast<std::size_t>(pixels)) {
        __builtin_trap();
    }
}

}  // namespace vemtrax::fuzz
