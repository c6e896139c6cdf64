// GIF files through the engine's decoder. An accepted file keeps its canvas and frame totals
// within the limits, and every frame holds exactly one canvas of pixels.
#include <cstddef>
#include <cstdint>

#include "engine/video/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vemtrax::GifDecoder decoder;
    if (vemtrax::LoadGifMemory(&decoder, data, size, "fuzz input") == 0) {
        if (decoder.frameCount != 0 || !decoder.frames.empty()) __builtin_trap();
        return 0;
    }
    const std::size_t canvas = static_cast<std::size_t>(vemtrax::GifWidth(&decoder)) *
                               static_cast<std::size_t>(vemtrax::GifHeight(&decoder));
    const int count = vemtrax::GifFrameCount(&decoder);
    if (canvas > vemtrax::kGifMaxCanvasPixels || count < 0 ||
        static_cast<std::size_t>(count) != decoder.frames.size()) {
        __builtin_trap();
    }
    std::size_t total = 0;
    for (int n = 0; n < count; ++n) {
        const auto& frame = *decoder.frames[static_cast<std::size_t>(n)];
        if (frame.pixels.size() != canvas) __builtin_trap();
        total += frame.pixels.size();
        // Touch the first and last pixel of each frame so that a short buffer shows up.
        const std::uint32_t* pixels = vemtrax::GifFramePixels(&decoder, n);
        if (canvas > 0 && (pixels[0] | pixels[canvas - 1]) == 0x12345678u) return 0;
        if (vemtrax::GifFrameDelay(&decoder, n) < 0) __builtin_trap();
    }
    if (total > vemtrax::kGifMaxTotalFramePixels) __builtin_trap();
    if (vemtrax::GifFramePixels(&decoder, count) != nullptr) __builtin_trap();
    return 0;
}
