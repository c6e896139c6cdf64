// stb_image is built here with its functions static, so no other copy of it in the program can
// clash, and limited to the formats this module hands to it (BMP, DDS and PNM have readers of
// their own). Its warnings are not ours to fix.
#include "platform/limits.h"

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
#define STBI_MAX_DIMENSIONS vemtrax::kMaxImageSide
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/image/stb_image_impl.h"

#include <cstring>

namespace vemtrax {

namespace {

// The byte at `at`, 0 past the end, as stb reads it.
int ByteAt(const unsigned char* data, int size, long long at) {
    return at < size ? data[at] : 0;
}

// stb_image 2.27 writes past its Huffman size table when a JPEG's DHT segment declares more than
// 256 codes in one table. Every DHT segment stb could reach is checked here first: segments are
// stepped over by their lengths, as stb reads them, so that APP payloads are never taken for
// markers; between segments (entropy-coded data, junk) every marker counts.
bool HuffmanTablesFit(const unsigned char* data, int size, long long segment) {
    const long long length = (ByteAt(data, size, segment) << 8) | ByteAt(data, size, segment + 1);
    long long left = length - 2;
    long long q = segment + 2;
    while (left > 0 && q < size) {
        ++q;  // table class and number
        long long codes = 0;
        for (int i = 0; i < 16; ++i) codes += ByteAt(data, size, q + i);
        if (codes > 256) return false;
        q += 16 + codes;
        left -= 17 + codes;
    }
    return true;
}

bool JpegHuffmanTablesFit(const unsigned char* data, int size) {
    // Only where stb sees a JPEG: FF, any fill bytes, then the start-of-image marker.
    long long p = 1;
    if (size < 2 || data[0] != 0xFF) return true;
    while (p < size && data[p] == 0xFF) ++p;
    if (p >= size || data[p] != 0xD8) return true;
    ++p;
    while (p + 1 < size) {
        if (data[p] != 0xFF) {  // entropy-coded data, or junk that stb skips or refuses
            ++p;
            continue;
        }
        long long m = p + 1;
        while (m < size && data[m] == 0xFF) ++m;  // fill bytes
        if (m >= size) break;
        const int marker = data[m];
        p = m + 1;
        const bool standalone = marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
                                (marker >= 0xD0 && marker <= 0xD7);
        if (standalone) continue;   // stuffed zero, restart marker, start of image
        if (marker == 0xD9) break;  // end of image: stb reads no further
        if (marker == 0xC4 && !HuffmanTablesFit(data, size, p)) return false;
        const long long length = (ByteAt(data, size, p) << 8) | ByteAt(data, size, p + 1);
        p += length;  // a scan's entropy-coded data follows its header and is stepped over
    }
    return true;
}

// stb_image allocates room for a PNG chunk's data as soon as it reads the chunk's length, before
// it knows the data is there: a few bytes could make it allocate gigabytes. A chunk that runs past
// the end of the file fails the decode anyway, so such a file is refused up front.
bool PngChunksFit(const unsigned char* data, int size) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return true;
    long long p = 8;
    while (p + 8 <= size) {
        const long long length = (static_cast<long long>(data[p]) << 24) | (data[p + 1] << 16) |
                                 (data[p + 2] << 8) | data[p + 3];
        if (p + 8 + length > size) return false;
        if (std::memcmp(data + p + 4, "IEND", 4) == 0) break;
        p += 12 + length;  // length, type, data, CRC
    }
    return true;
}

// The checks above: false for a file that stb must not be given.
bool SafeForStb(const unsigned char* data, int size) {
    return JpegHuffmanTablesFit(data, size) && PngChunksFit(data, size);
}

}  // namespace

int StbImageInfo(const unsigned char* data, int size, int* width, int* height, int* channels) {
    if (!SafeForStb(data, size)) return 0;
    return stbi_info_from_memory(data, size, width, height, channels);
}

unsigned char* StbImageLoad(const unsigned char* data, int size, int* width, int* height,
                            int* channels) {
    // The file's own channel count is asked for and widened here: stb's channel conversion
    // of 16-bit data has overrun its buffer before.
    int n = 0;
    if (!SafeForStb(data, size)) return nullptr;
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
