/*
 * Decodes BMP, DIB, DDS and binary PNM itself and hands PNG, JPEG and TGA to stb_image, producing
 * ARGB words plus size, file kind, stored layout and mip count. DecodeImage chooses a decoder from
 * the leading bytes, trying the DDS magic, "BM", "P5"/"P6" and a plausible DIB header before
 * falling back to stb. Reads of the file are bounds-checked through ByteReader, either per value
 * or by a Has check before raw pointer access. Each claimed size passes SizeAcceptable before
 * pixels are allocated. A per-thread refusal string is set to a generic reason when a call starts
 * and cleared on success, and ImageDecodeRefusal returns it.
 */
#include "platform/image/image_decode.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/image/stb_image_impl.h"

namespace vemtrax {

namespace {

// Bounds-checked little-endian reads over the file bytes.
class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Size() const { return size_; }
    // Written so that offset + count is never formed and can't overflow. With size 10: Has(8, 2)
    // is true, Has(8, 3) false, Has(11, 0) false.
    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    // An out-of-range read gives 0 instead of failing, so callers check Has wherever a zero could
    // pass for real data.
    std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    std::uint16_t U16(std::size_t offset) const {
        // Little-endian: bytes 0x34, 0x12 give 0x1234; U32 is built the same way from two U16
        // reads.
        return static_cast<std::uint16_t>(U8(offset) | (U8(offset + 1) << 8));
    }
    std::uint32_t U32(std::size_t offset) const {
        return static_cast<std::uint32_t>(U16(offset)) |
               (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
    }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    // No bounds check here; each caller calls Has for the whole span before using the pointer.
    const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One buffer per thread, so decodes running on different threads each keep their own reason;
// longer messages are cut to 95 characters by snprintf.
thread_local char t_refusal[96] = "";

// Copied through "%s" so a reason is never itself read as a format string.
void Refuse(const char* why) {
    std::snprintf(t_refusal, sizeof t_refusal, "%s", why);
}

// A size the file claims: positive, and within the picture limits. Checked before the pixels are
// allocated, so a tiny file can't claim a huge picture.
bool SizeAcceptable(long long w, long long h) {
    // A zero or negative size fails without replacing the refusal text, so the caller's generic
    // reason stays.
    if (w < 1 || h < 1) return false;
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        std::snprintf(t_refusal, sizeof t_refusal,
                      "picture of %lld x %lld pixels is over the size limit", w, h);
        return false;
    }
    return true;
}

// Callers pass channels already in 0 to 255; a larger value would spill into the neighbouring
// channel.
std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One channel described by a bit mask, widened to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // shift is the lowest set bit and bits the length of the run of ones above it: 0x03E0 gives
    // shift 5 and bits 5. A mask with gaps counts only its lowest run.
    explicit MaskChannel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        while (((m >> shift) & 1u) == 0) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u) != 0) ++bits;
    }
    std::uint32_t Extract(std::uint32_t v) const {
        if (bits == 0) return 0;
        std::uint32_t x = (v & mask) >> shift;
        // Wider channels keep their top 8 bits, so a 10-bit 1023 becomes 255.
        if (bits >= 8) return x >> (bits - 8);
        // Replicate the high bits so that full scale maps to 255.
        std::uint32_t max = (1u << bits) - 1u;
        // Rounded scaling to 0 to 255: for 5 bits, 31 gives (7905 + 15) / 31 = 255 and 16 gives
        // (4080 + 15) / 31 = 132.
        return (x * 255u + max / 2u) / max;
    }
};

// ---------------------------------------------------------------- BMP and DIB

constexpr std::uint32_t kBiRgb = 0;
// Compression codes of the info header; BI_RGB uncompressed, the two RLE forms, and bit fields
// with or without an alpha mask.
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

bool DecodeRle(const ByteReader& in, std::size_t offset, int bits, int width, int height,
               bool topDown, const std::vector<std::uint32_t>& palette,
               std::vector<std::uint32_t>* pixels) {
    // Pixels the stream skips stay transparent black.
    auto put = [&](int x, int row, std::uint32_t index) {
        // Pixels outside the picture are dropped, so deltas and overlong runs never write outside
        // the vector.
        if (x < 0 || x >= width || row < 0 || row >= height) return;
        // With topDown false, stream row 0 is the bottom row of the picture.
        int y = topDown ? row : height - 1 - row;
        // An index past the palette gives opaque black.
        std::uint32_t c = index < palette.size() ? palette[index] : 0xFF000000u;
        (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = c;
    };
    std::size_t p = offset;
    int x = 0;
    int row = 0;
    while (row < height) {
        // Runs past the right edge draw nothing; holding x there keeps a long stream from
        // overflowing it.
        x = std::min(x, width);
        // A stream that ends before its end-of-bitmap marker fails the whole decode.
        if (!in.Has(p, 2)) return false;
        std::uint8_t count = in.U8(p);
        std::uint8_t value = in.U8(p + 1);
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i, ++x) {
                // A 4-bit run alternates the high and low nibble of its value byte: count 5 with
                // 0x12 draws indices 1, 2, 1, 2, 1.
                std::uint32_t index = bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0xF);
                put(x, row, index);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            // Success even when rows remain undrawn.
            return true;
        } else if (value == 2) {  // delta
            if (!in.Has(p, 2)) return false;
            // The delta moves right and up, since rows are counted from the bottom.
            x += in.U8(p);
            row += in.U8(p + 1);
            p += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            // An absolute run of 5 four-bit pixels occupies (5 + 1) / 2 = 3 bytes.
            std::size_t bytes = bits == 8 ? value : (value + 1u) / 2u;
            if (!in.Has(p, bytes)) return false;
            for (int i = 0; i < value; ++i, ++x) {
                std::uint8_t b = in.U8(p + (bits == 8 ? i : i / 2));
                std::uint32_t index = bits == 8 ? b : (i % 2 == 0 ? b >> 4 : b & 0xF);
                put(x, row, index);
            }
            // Steps past the run rounded up to an even count: 3 bytes advance 4, 4 bytes advance
            // 4.
            p += (bytes + 1u) & ~static_cast<std::size_t>(1);
        }
    }
    return true;
}

// `header` is where the info header starts; `pixelOffset` is 0 for a DIB without a file header
// (the pixels then follow the palette).
bool DecodeBmpFrom(const ByteReader& in, std::size_t header, std::size_t pixelOffset,
                   DecodedImage* out) {
    if (!in.Has(header, 12)) return false;
    std::uint32_t headerSize = in.U32(header);
    // The whole info header must be inside the file before any field of it is read.
    if (headerSize < 12 || !in.Has(header, headerSize)) return false;
    long long width;
    long long height;
    int bits;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    // A header under 40 bytes is taken as the 12-byte core header, with 16-bit sizes and 3-byte
    // palette entries; sizes 13 to 39 are refused.
    bool core = headerSize < 40;
    if (core) {
        if (headerSize != 12) return false;
        width = in.U16(header + 4);
        // The core height is read as a signed 16-bit value so that a negative one still marks
        // top-down rows.
        height = static_cast<std::int16_t>(in.U16(header + 6));
        bits = in.U16(header + 10);
    } else {
        width = in.I32(header + 4);
        height = in.I32(header + 8);
        bits = in.U16(header + 14);
        compression = in.U32(header + 16);
        colorsUsed = in.U32(header + 32);
    }
    // A negative height means the rows are stored top first; the rest of the code works with the
    // positive height.
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (!SizeAcceptable(width, height)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }

    // Channel masks: explicit bit fields, or the defaults of the depth.
    std::uint32_t rMask = 0;
    std::uint32_t gMask = 0;
    std::uint32_t bMask = 0;
    std::uint32_t aMask = 0;
    std::size_t afterHeader = header + headerSize;
    bool implicitAlpha = false;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bits != 16 && bits != 32) return false;
        // The masks follow the info header. In a 40-byte header they lie outside it, so only then
        // do they move the palette and pixel start by 3 or 4 words; larger headers hold them
        // inside.
        std::size_t at = header + 40;
        if (headerSize == 40) {
            std::size_t n = compression == kBiAlphaBitfields ? 4 : 3;
            if (!in.Has(at, n * 4)) return false;
            afterHeader += n * 4;
        }
        rMask = in.U32(at);
        gMask = in.U32(at + 4);
        bMask = in.U32(at + 8);
        // The alpha mask is read for the alpha bit-field code, or when the header is at least 56
        // bytes long and so has room for it.
        if (compression == kBiAlphaBitfields || headerSize >= 56) aMask = in.U32(at + 12);
    } else if (compression == kBiRgb) {
        if (bits == 16) {
            // Plain 16-bit pixels use 5 bits per colour with the top bit unused.
            rMask = 0x7C00;
            gMask = 0x03E0;
            bMask = 0x001F;
        } else if (bits == 32) {
            rMask = 0x00FF0000;
            gMask = 0x0000FF00;
            bMask = 0x000000FF;
            // The fourth byte is taken as alpha; a file that leaves it all zero is opaque.
            aMask = 0xFF000000;
            implicitAlpha = true;
        }
    } else if (compression == kBiRle8) {
        if (bits != 8) return false;
    } else if (compression == kBiRle4) {
        if (bits != 4) return false;
    } else {
        return false;  // JPEG or PNG inside a BMP and other rarities
    }

    std::vector<std::uint32_t> palette;
    std::size_t paletteEnd = afterHeader;
    if (bits <= 8) {
        // colorsUsed of 0 means the full 2^bits entries; any count is capped at 256.
        std::size_t entries = colorsUsed != 0 ? colorsUsed : (1u << bits);
        if (entries > 256) entries = 256;
        std::size_t entrySize = core ? 3 : 4;
        // A short palette is read as far as the file holds it; missing entries are black.
        for (std::size_t i = 0; i < entries; ++i) {
            std::size_t at = afterHeader + i * entrySize;
            if (!in.Has(at, 3)) break;
            palette.push_back(Argb(255, in.U8(at + 2), in.U8(at + 1), in.U8(at)));
        }
        // The pixel start after the palette uses the claimed count even when the file held fewer
        // entries.
        paletteEnd = afterHeader + entries * entrySize;
    }
    // A BMP gives its pixel offset in the file header; a DIB's pixels follow the palette directly.
    std::size_t offset = pixelOffset != 0 ? pixelOffset : paletteEnd;

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<std::uint32_t> pixels;
    ImageSourceLayout layout = ImageSourceLayout::Rgb24;

    if (compression == kBiRle8 || compression == kBiRle4) {
        if (topDown) return false;  // compressed bitmaps are always stored bottom-up
        pixels.assign(w * h, 0);
        if (!DecodeRle(in, offset, bits, static_cast<int>(w), static_cast<int>(h), false, palette,
                       &pixels)) {
            return false;
        }
    } else {
        // Rows are padded to 4 bytes: width 5 at 24 bits is 15 bytes, stride 16.
        const std::size_t stride = (w * static_cast<std::size_t>(bits) + 31u) / 32u * 4u;
        // Every row must be in the file, the last one without its padding.
        const std::size_t lastRow = (w * static_cast<std::size_t>(bits) + 7u) / 8u;
        // h is at least 1 after SizeAcceptable, so h - 1 doesn't wrap. Width 5 at 24 bits and
        // height 3 needs 2 x 16 + 15 = 47 bytes.
        if (!in.Has(offset, stride * (h - 1) + lastRow)) return false;
        pixels.assign(w * h, 0);
        MaskChannel r(rMask), g(gMask), b(bMask), a(aMask);
        bool anyAlpha = false;
        for (std::size_t row = 0; row < h; ++row) {
            const std::uint8_t* src = in.At(offset + row * stride);
            std::size_t y = topDown ? row : h - 1 - row;
            std::uint32_t* dst = &pixels[y * w];
            for (std::size_t x = 0; x < w; ++x) {
                std::uint32_t c;
                switch (bits) {
                    case 1:
                    case 4:
                    case 8: {
                        std::size_t bit = x * static_cast<std::size_t>(bits);
                        std::uint32_t byte = src[bit / 8];
                        // Packed pixels are read high bits first: at 1 bit, x = 3 is shifted right
                        // by 8 - 1 - 3 = 4.
                        std::uint32_t index =
                            (byte >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1u);
                        c = index < palette.size() ? palette[index] : 0xFF000000u;
                        break;
                    }
                    case 24:
                        c = Argb(255, src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
                        break;
                    default: {
                        std::uint32_t v =
                            bits == 16
                                ? static_cast<std::uint32_t>(src[x * 2] | (src[x * 2 + 1] << 8))
                                : static_cast<std::uint32_t>(
                                      src[x * 4] | (src[x * 4 + 1] << 8) | (src[x * 4 + 2] << 16) |
                                      (static_cast<std::uint32_t>(src[x * 4 + 3]) << 24));
                        std::uint32_t alpha = aMask != 0 ? a.Extract(v) : 255u;
                        // Records whether any pixel carried a non-zero alpha, which the fix-up
                        // below and the layout choice depend on.
                        anyAlpha = anyAlpha || alpha != 0;
                        c = Argb(alpha, r.Extract(v), g.Extract(v), b.Extract(v));
                        break;
                    }
                }
                dst[x] = c;
            }
        }
        if (aMask != 0 && implicitAlpha && !anyAlpha) {
            for (auto& p : pixels) p |= 0xFF000000u;
        }
        if (bits == 32) {
            // 32-bit pixels count as Argb32 when their mask is explicit or some pixel had alpha,
            // else Xrgb32; 16-bit ones are told apart by the alpha and green masks.
            layout = aMask != 0 && (anyAlpha || !implicitAlpha) ? ImageSourceLayout::Argb32
                                                                : ImageSourceLayout::Xrgb32;
        } else if (bits == 16) {
            if (aMask != 0) {
                layout = ImageSourceLayout::Argb1555;
            } else {
                layout = gMask == 0x07E0 ? ImageSourceLayout::Rgb565 : ImageSourceLayout::Xrgb1555;
            }
        }
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->pixels = std::move(pixels);
    out->layout = layout;
    out->mipLevels = 1;
    return true;
}

bool DecodeBmp(const ByteReader& in, DecodedImage* out) {
    if (!in.Has(0, 14)) return false;
    std::uint32_t offset = in.U32(10);
    // The pixel offset must lie past the 14-byte file header and the smallest (12-byte) info
    // header.
    if (offset < 14 + 12) return false;
    if (!DecodeBmpFrom(in, 14, offset, out)) return false;
    out->kind = ImageFileKind::Bmp;
    return true;
}

bool LooksLikeDib(const ByteReader& in) {
    // Only the listed info header sizes are accepted, and the planes field must be 1. Input too
    // short for the planes field reads it as 0 and is rejected.
    std::uint32_t headerSize = in.U32(0);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 64 && headerSize != 108 && headerSize != 124) {
        return false;
    }
    std::uint16_t planes = headerSize == 12 ? in.U16(8) : in.U16(12);
    return planes == 1;
}

// ---------------------------------------------------------------- DDS

constexpr std::uint32_t kDdpfAlphaPixels = 0x1;
constexpr std::uint32_t kDdpfFourCC = 0x4;
constexpr std::uint32_t kDdpfRgb = 0x40;
constexpr std::uint32_t kDdpfLuminance = 0x20000;

// The first character goes in the lowest byte, matching a little-endian read of four bytes in the
// file.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

std::uint32_t Expand565(std::uint16_t c) {
    std::uint32_t r = (c >> 11) & 0x1F;
    std::uint32_t g = (c >> 5) & 0x3F;
    std::uint32_t b = c & 0x1F;
    // Top bits are repeated into the low bits so that full scale stays full scale: red 31 gives
    // 248 | 7 = 255.
    return Argb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// Weighted average of each colour channel with alpha forced to 255: 255 and 0 with weights 2 and 1
// over 3 give 170.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t wb,
                  std::uint32_t div) {
    std::uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        std::uint32_t ca = (a >> s) & 0xFF;
        std::uint32_t cb = (b >> s) & 0xFF;
        out |= ((ca * wa + cb * wb) / div) << s;
    }
    return out;
}

// Colour part of a DXT block; `allowTransparent` is the DXT1 three-colour mode.
void DecodeColorBlock(const std::uint8_t* block, bool allowTransparent, std::uint32_t out[16]) {
    std::uint16_t c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    std::uint16_t c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    std::uint32_t colors[4];
    colors[0] = Expand565(c0);
    colors[1] = Expand565(c1);
    // DXT1 uses four colours only when c0 > c1; DXT3 and DXT5 always use four, whatever the order.
    if (c0 > c1 || !allowTransparent) {
        colors[2] = Mix(colors[0], colors[1], 2, 1, 3);
        colors[3] = Mix(colors[0], colors[1], 1, 2, 3);
    } else {
        colors[2] = Mix(colors[0], colors[1], 1, 1, 2);
        colors[3] = 0;  // transparent black
    }
    std::uint32_t indices =
        static_cast<std::uint32_t>(block[4]) | (static_cast<std::uint32_t>(block[5]) << 8) |
        (static_cast<std::uint32_t>(block[6]) << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    // Two index bits per texel, texel 0 in the lowest bits, texels in rows of four from the top
    // left.
    for (int i = 0; i < 16; ++i) out[i] = colors[(indices >> (2 * i)) & 3];
}

void DecodeDxtBlock(const std::uint8_t* block, ImageSourceLayout layout, std::uint32_t out[16]) {
    if (layout == ImageSourceLayout::Dxt1) {
        DecodeColorBlock(block, true, out);
        return;
    }
    // In DXT3 and DXT5 the first 8 bytes hold alpha and the colour part follows.
    DecodeColorBlock(block + 8, false, out);
    std::uint32_t alpha[16];
    if (layout == ImageSourceLayout::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            // Low nibble first: byte 0x3A gives texel 0 the alpha 0xA x 17 = 170 and texel 1 0x3 x
            // 17 = 51.
            std::uint32_t nibble = (block[i / 2] >> ((i % 2) * 4)) & 0xF;
            alpha[i] = nibble * 17;
        }
    } else {
        std::uint32_t a0 = block[0];
        std::uint32_t a1 = block[1];
        std::uint32_t table[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
        if (a0 > a1) {
            // When a0 > a1 six values are interpolated between them: a0 = 255 and a1 = 0 give
            // table[2] = 1530 / 7 = 218.
            for (std::uint32_t i = 1; i < 7; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            // Otherwise four values are interpolated and the last two entries are fixed at 0 and
            // 255.
            for (std::uint32_t i = 1; i < 5; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            table[6] = 0;
            table[7] = 255;
        }
        std::uint64_t bits = 0;
        // The 16 three-bit indices fill 48 bits in six bytes, texel 0 lowest.
        for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
    }
    for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (alpha[i] << 24);
}

bool DecodeDds(const ByteReader& in, DecodedImage* out) {
    // The header size field must read 124 before any other field is trusted.
    if (!in.Has(0, 128) || in.U32(4) != 124) return false;
    long long height = in.U32(12);
    long long width = in.U32(16);
    std::uint32_t mips = in.U32(28);
    std::uint32_t pfFlags = in.U32(80);
    std::uint32_t fourCC = in.U32(84);
    std::uint32_t bitCount = in.U32(88);
    std::uint32_t rMask = in.U32(92);
    std::uint32_t gMask = in.U32(96);
    std::uint32_t bMask = in.U32(100);
    std::uint32_t aMask = in.U32(104);
    if (!SizeAcceptable(width, height)) return false;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t data = 128;
    std::vector<std::uint32_t> pixels;
    ImageSourceLayout layout;
    auto finish = [&](ImageSourceLayout stored) {
        out->width = static_cast<int>(w);
        out->height = static_cast<int>(h);
        out->pixels = std::move(pixels);
        out->kind = ImageFileKind::Dds;
        out->layout = stored;
        // The mip count is reported as the header states it, but only the top level is decoded
        // into pixels.
        out->mipLevels = mips == 0 ? 1 : static_cast<int>(mips);
        return true;
    };

    if ((pfFlags & kDdpfFourCC) != 0) {
        // Some writers put a Direct3D format number where the four letters go.
        struct NumberedFormat {
            std::uint32_t number, bits, r, g, b, a;
        };
        static constexpr NumberedFormat kNumbered[] = {
            {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},           // R8G8B8
            {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},  // A8R8G8B8
            {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},           // X8R8G8B8
            {23, 16, 0xF800, 0x07E0, 0x1F, 0},             // R5G6B5
            {24, 16, 0x7C00, 0x03E0, 0x1F, 0},             // X1R5G5B5
            {25, 16, 0x7C00, 0x03E0, 0x1F, 0x8000},        // A1R5G5B5
            {26, 16, 0x0F00, 0x00F0, 0x0F, 0xF000},        // A4R4G4B4
        };
        // Cleared so that a code missing from the table falls through to the block-compressed
        // branch.
        bitCount = 0;
        for (const auto& f : kNumbered) {
            if (f.number != fourCC) continue;
            bitCount = f.bits, rMask = f.r, gMask = f.g, bMask = f.b, aMask = f.a;
        }
        if (bitCount == 0) {
            if (fourCC == FourCC('D', 'X', 'T', '1')) {
                layout = ImageSourceLayout::Dxt1;
            } else if (fourCC == FourCC('D', 'X', 'T', '2') ||
                       fourCC == FourCC('D', 'X', 'T', '3')) {
                layout = ImageSourceLayout::Dxt3;
            } else if (fourCC == FourCC('D', 'X', 'T', '4') ||
                       fourCC == FourCC('D', 'X', 'T', '5')) {
                layout = ImageSourceLayout::Dxt5;
            } else {
                return false;
            }
            // Blocks cover 4 x 4 texels, so width 5 needs 2 block columns.
            const std::size_t bw = (w + 3) / 4;
            const std::size_t bh = (h + 3) / 4;
            const std::size_t blockSize = layout == ImageSourceLayout::Dxt1 ? 8 : 16;
            if (!in.Has(data, bw * bh * blockSize)) return false;
            pixels.assign(w * h, 0);
            std::uint32_t texels[16];
            for (std::size_t by = 0; by < bh; ++by) {
                for (std::size_t bx = 0; bx < bw; ++bx) {
                    DecodeDxtBlock(in.At(data + (by * bw + bx) * blockSize), layout, texels);
                    for (std::size_t i = 0; i < 16; ++i) {
                        std::size_t x = bx * 4 + i % 4;
                        std::size_t y = by * 4 + i / 4;
                        // Edge blocks reach past the picture; texels outside it are dropped.
                        if (x < w && y < h) pixels[y * w + x] = texels[i];
                    }
                }
            }
            return finish(layout);
        }
    } else if ((pfFlags & (kDdpfRgb | kDdpfLuminance)) == 0) {
        return false;
    }
    // Uncompressed data without the alpha-pixels flag ignores its alpha mask; a format from the
    // table keeps the table's mask.
    if ((pfFlags & kDdpfFourCC) == 0 && (pfFlags & kDdpfAlphaPixels) == 0) aMask = 0;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
    // Luminance data uses the red mask as the grey channel.
    const bool luminance = (pfFlags & kDdpfLuminance) != 0 && (pfFlags & kDdpfFourCC) == 0;
    const std::size_t bpp = bitCount / 8;
    // Rows are taken as tightly packed at width x bytes per pixel; the header's pitch field is not
    // read.
    const std::size_t pitch = w * bpp;
    if (!in.Has(data, pitch * h)) return false;
    pixels.assign(w * h, 0);
    MaskChannel r(rMask), g(gMask), b(bMask), a(aMask);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = in.At(data + y * pitch);
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < bpp; ++k)
                v |= static_cast<std::uint32_t>(row[x * bpp + k]) << (8 * k);
            std::uint32_t alpha = aMask != 0 ? a.Extract(v) : 255u;
            if (luminance) {
                std::uint32_t l = r.Extract(v);
                pixels[y * w + x] = Argb(alpha, l, l, l);
            } else {
                pixels[y * w + x] = Argb(alpha, r.Extract(v), g.Extract(v), b.Extract(v));
            }
        }
    }
    if (bitCount == 32) {
        layout = aMask != 0 ? ImageSourceLayout::Argb32 : ImageSourceLayout::Xrgb32;
    } else if (bitCount == 16) {
        if (aMask == 0xF000) {
            layout = ImageSourceLayout::Argb4444;
        } else if (aMask != 0) {
            layout = ImageSourceLayout::Argb1555;
        } else {
            layout = gMask == 0x07E0 ? ImageSourceLayout::Rgb565 : ImageSourceLayout::Xrgb1555;
        }
    } else {
        // 8-bit and 24-bit data land here; with an alpha mask they are reported as Argb32.
        layout = aMask != 0 ? ImageSourceLayout::Argb32 : ImageSourceLayout::Rgb24;
    }
    return finish(layout);
}

// ---------------------------------------------------------------- PNG, JPG, TGA, PPM

// Binary PNM (P5 grey, P6 colour), 8 or 16 bits per sample scaled by the header's maximum.
// The header gives the exact data size, so a truncated file is refused.
bool DecodePnm(const ByteReader& in, DecodedImage* out) {
    // Parsing starts after the two-byte magic that DecodeImage has already matched.
    std::size_t p = 2;
    long long values[3] = {0, 0, 0};
    for (long long& v : values) {
        for (;;) {  // whitespace and comments
            if (!in.Has(p, 1)) return false;
            std::uint8_t c = in.U8(p);
            if (c == '#') {
                while (in.Has(p, 1) && in.U8(p) != '\n') ++p;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++p;
            } else {
                break;
            }
        }
        int digits = 0;
        // At most 10 digits per value, so a value stays below 10^10 and can't overflow.
        while (in.Has(p, 1) && in.U8(p) >= '0' && in.U8(p) <= '9' && digits < 10) {
            v = v * 10 + (in.U8(p) - '0');
            ++p;
            ++digits;
        }
        if (digits == 0) return false;
    }
    // Exactly one byte is skipped, so data starting with a whitespace byte is not eaten as part of
    // the header.
    ++p;  // the single whitespace before the data
    const long long maxValue = values[2];
    if (maxValue < 1 || maxValue > 65535 || !SizeAcceptable(values[0], values[1])) return false;
    const std::size_t w = static_cast<std::size_t>(values[0]);
    const std::size_t h = static_cast<std::size_t>(values[1]);
    // P6 carries three samples per pixel, P5 one.
    const std::size_t channels = in.U8(1) == '6' ? 3 : 1;
    // A maximum above 255 means two bytes per sample, most significant first.
    const std::size_t bytes = maxValue > 255 ? 2 : 1;
    if (!in.Has(p, w * h * channels * bytes)) return false;
    std::vector<std::uint32_t> pixels(w * h);
    std::size_t at = p;
    auto sample = [&]() {
        std::uint32_t v =
            bytes == 2 ? (static_cast<std::uint32_t>(in.U8(at)) << 8) | in.U8(at + 1) : in.U8(at);
        at += bytes;
        // A sample above the maximum is clamped to it.
        v = std::min<std::uint32_t>(v, static_cast<std::uint32_t>(maxValue));
        // Rounded scaling: with maximum 1023, a sample of 512 gives (130560 + 511) / 1023 = 128.
        return (v * 255u + static_cast<std::uint32_t>(maxValue) / 2u) /
               static_cast<std::uint32_t>(maxValue);
    };
    for (auto& px : pixels) {
        std::uint32_t r = sample();
        std::uint32_t g = channels == 3 ? sample() : r;
        std::uint32_t b = channels == 3 ? sample() : r;
        px = Argb(255, r, g, b);
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->pixels = std::move(pixels);
    out->kind = ImageFileKind::Ppm;
    out->layout = ImageSourceLayout::Rgb24;
    out->mipLevels = 1;
    return true;
}

bool DecodeWithStb(const ByteReader& in, DecodedImage* out) {
    // stb_image takes an int length, so larger buffers are refused.
    if (in.Size() == 0 || in.Size() > static_cast<std::size_t>(INT_MAX)) return false;
    const auto* bytes = in.At(0);
    const int len = static_cast<int>(in.Size());
    ImageFileKind kind;
    if (in.Has(0, 8) && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) {
        kind = ImageFileKind::Png;
    } else if (in.Has(0, 2) && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        kind = ImageFileKind::Jpg;
    } else {
        kind = ImageFileKind::Tga;  // the one format without a signature
    }
    int w = 0;
    int h = 0;
    int comp = 0;
    // The size is checked before the decoder allocates anything.
    if (StbImageInfo(bytes, len, &w, &h, &comp) == 0) return false;
    if (!SizeAcceptable(w, h)) return false;
    std::unique_ptr<unsigned char, void (*)(void*)> rgba(StbImageLoad(bytes, len, &w, &h, &comp),
                                                         StbImageFree);
    // The size is checked again after the load, in case it differs from what the info call
    // reported.
    if (rgba == nullptr || !SizeAcceptable(w, h)) return false;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint32_t> pixels(count);
    const unsigned char* p = rgba.get();
    // The buffer is read as four bytes per pixel in R, G, B, A order.
    for (std::size_t i = 0; i < count; ++i, p += 4) pixels[i] = Argb(p[3], p[0], p[1], p[2]);
    out->width = w;
    out->height = h;
    out->pixels = std::move(pixels);
    out->kind = kind;
    // comp is the file's own channel count; 2 (grey and alpha) or 4 give Argb32.
    out->layout = comp == 2 || comp == 4 ? ImageSourceLayout::Argb32 : ImageSourceLayout::Rgb24;
    out->mipLevels = 1;
    return true;
}

}  // namespace

const char* ImageDecodeRefusal() {
    // Points at this thread's buffer; the next decode or file read on the same thread overwrites
    // it.
    return t_refusal;
}

bool DecodeImage(const void* data, std::size_t size, DecodedImage* out) {
    // Set first so every early return leaves a reason; a decoder replaces it only for an over-size
    // picture.
    Refuse("not a complete image of a known format");
    if (data == nullptr || size == 0 || out == nullptr) return false;
    ByteReader in(static_cast<const std::uint8_t*>(data), size);
    DecodedImage result;
    bool ok;
    if (in.Has(0, 4) && std::memcmp(in.At(0), "DDS ", 4) == 0) {
        ok = DecodeDds(in, &result);
    } else if (in.Has(0, 2) && in.U8(0) == 'B' && in.U8(1) == 'M') {
        ok = DecodeBmp(in, &result);
    } else if (in.Has(0, 2) && in.U8(0) == 'P' && (in.U8(1) == '5' || in.U8(1) == '6')) {
        ok = DecodePnm(in, &result);
    } else if (LooksLikeDib(in)) {
        ok = DecodeBmpFrom(in, 0, 0, &result);
        result.kind = ImageFileKind::Dib;
    } else {
        ok = DecodeWithStb(in, &result);
    }
    if (!ok) return false;
    *out = std::move(result);
    Refuse("");
    return true;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    Refuse("the file cannot be read");
    if (path == nullptr || bytes == nullptr) return false;
    // fclose is bound to the handle and runs on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (f == nullptr) return false;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        data.insert(data.end(), chunk, chunk + n);
        // A short read means end of file or an error; ferror below tells them apart.
        if (n < sizeof chunk) break;
    }
    if (std::ferror(f.get()) != 0) return false;
    *bytes = std::move(data);
    Refuse("");
    return true;
}

bool DecodeImageFile(const char* path, DecodedImage* out) {
    std::vector<std::uint8_t> bytes;
    // A failed read keeps the read's refusal text; otherwise DecodeImage sets its own.
    if (!ReadWholeFile(path, &bytes)) return false;
    return DecodeImage(bytes.data(), bytes.size(), out);
}

}  // namespace vemtrax
