// stb_image is built here with its functions static, so no other copy of it in the program can
// clash, and limited to the formats this module hands to it (BMP, DDS and PNM have readers of
// their own). Its warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/image/stb_image_impl.h"

namespace vemtrax {

int StbImageInfo(const unsigned char* data, int size, int* width, int* height, int* channels) {
    return stbi_info_from_memory(data, size, width, height, channels);
}

unsigned char* StbImageLoad(const unsigned char* data, int size, int* width, int* height,
                            int* channels) {
    // The file's own channel count is asked for and widened here: stb's channel conversion
    // of 16-bit data has overrun its buffer before.
    int n = 0;
    unsigned char* raw = stbi_load_from_memory(data, size, width, height, &n, 0);
    if (raw == nullptr) return nullptr;
    if (channels != nullptr) *channels = n;
    if (n == 4) return raw;
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    auto* rgba = static_cast<unsigned char*>(STBI_MALLOC(count * 4));
    if (rgba == nullptr || n < 1 || n > 4) {
        STBI_FREE(raw);
        STBI_FREE(rgba);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = raw + i * static_cast<size_t>(n);
        unsigned char* q = rgba + i * 4;
        if (n <= 2) {
            q[0] = q[1] = q[2] = p[0];
            q[3] = n == 2 ? p[1] : 255;
        } else {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 255;
        }
    }
    STBI_FREE(raw);
    return rgba;
}

void StbImageFree(void* pixels) {
    stbi_image_free(pixels);
}

}  // namespace vemtrax
