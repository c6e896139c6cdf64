#include "engine/video/gif_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell/debug_log.h"

namespace vemtrax {

namespace {

constexpr std::uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr int kMaxCodes = 4096;

void Log(const char* name, const std::string& what) {
    std::string line = "LoadGif : ";
    line += name;
    line += " : ";
    line += what;
    DebugLog(DXString(line.c_str()));
}

std::uint32_t Rgb(const std::uint8_t* rgb) {
    return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 |
           rgb[2];
}

// Reads the file's bytes in order; a read past the end fails and leaves the reader at the end.
class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Byte(std::uint8_t* out) {
        if (pos_ >= size_) return false;
        *out = data_[pos_++];
        return true;
    }
    bool Bytes(std::uint8_t* out, std::size_t n) {
        if (size_ - pos_ < n) {
            pos_ = size_;
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Word(std::uint16_t* out) {
        std::uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        *out = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    void Skip(std::size_t n) { pos_ += std::min(n, size_ - pos_); }
    // Data sub-blocks (a size byte, that many bytes) up to and including the empty one.
    void SkipSubBlocks() {
        std::uint8_t n = 0;
        while (Byte(&n) && n != 0) Skip(n);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Turns decoded colour indices into the frame's rows, a line of `width` indices at a time.
class LineSink {
  public:
    LineSink(GifFrame& frame, const std::vector<std::uint8_t>& globalTable, int globalCount)
        : frame_(frame), line_(frame.width) {
        if (!frame.localColorTable.empty()) {
            table_ = frame.localColorTable.data();
            count_ = frame.localColorCount;
        } else if (!globalTable.empty()) {
            table_ = globalTable.data();
            count_ = globalCount;
        }
        const GifGraphicControl* gc = frame.graphicControl.get();
        transparent_ = gc != nullptr && (gc->packedFlags & 1) != 0;
        transparentIndex_ = gc != nullptr ? gc->transparentIndex : 0;
    }

    bool Full() const { return row_ >= frame_.height; }

    void Put(int index) {
        line_[fill_++] = index;
        if (fill_ == line_.size()) {
            Store(fill_);
            fill_ = 0;
        }
    }

    // At the end code a last incomplete line still goes to the start of its own row.
    void FinishAtEndCode() {
        if (fill_ > 0) Store(fill_);
        fill_ = 0;
    }

  private:
    std::uint32_t Pixel(int index) const {
        if (table_ == nullptr) return 0xFF000000u | Rgb(kDefaultPalette[index % 16]);
        // An index past the colour table is black rather than a read beyond it.
        const std::uint32_t rgb = index < count_ ? Rgb(table_ + index * 3) : 0;
        const bool clear = transparent_ && index == transparentIndex_;
        return (clear ? 0u : 0xFF000000u) | rgb;
    }

    void Store(std::size_t count) {
        if (row_ < frame_.height) {
            std::uint32_t* out =
                frame_.pixels.data() + static_cast<std::size_t>(row_) * frame_.width;
            for (std::size_t i = 0; i < count; ++i) out[i] = Pixel(line_[i]);
        }
        ++row_;
    }

    GifFrame& frame_;
    std::vector<int> line_;
    std::size_t fill_ = 0;
    int row_ = 0;
    const std::uint8_t* table_ = nullptr;
    int count_ = 0;
    bool transparent_ = false;
    int transparentIndex_ = 0;
};

enum class LzwResult { EndCode, DataEnded, Error };

// The LZW-coded image data of one frame, through its block terminator.
class LzwDecoder {
  public:
    explicit LzwDecoder(ByteReader& reader) : reader_(reader) {}

    LzwResult Decode(LineSink& sink) {
        std::uint8_t size = 0;
        if (!reader_.Byte(&size) || size < 2 || size > 9) return LzwResult::Error;
        const int clear = 1 << size;
        const int end = clear + 1;
        int width = size + 1;
        int nextFree = clear + 2;
        int prev = -1;  // none: the stream starts as if after a clear code
        for (int c = 0; c < clear; ++c) first_[c] = static_cast<std::uint16_t>(c);
        LzwResult result = LzwResult::DataEnded;
        while (!sink.Full()) {
            int code = 0;
            if (!NextCode(width, &code)) break;
            if (code == clear) {
                width = size + 1;
                nextFree = clear + 2;
                prev = -1;
                continue;
            }
            if (code == end) {
                result = LzwResult::EndCode;
                break;
            }
            if (prev < 0) {
                if (code >= nextFree) code = 0;
                Emit(code, clear, sink);
                prev = code;
                continue;
            }
            if (code < nextFree) {
                const int first = Emit(code, clear, sink);
                Add(prev, first, &nextFree, &width);
                prev = code;
            } else {
                // Not in the table yet: the previous string and its own first character. Codes
                // further ahead than the next free one are read the same way.
                const int first = first_[prev];
                Emit(prev, clear, sink);
                sink.Put(first);
                // The new entry names the string just written, so it becomes the previous code.
                prev = Add(prev, first, &nextFree, &width);
            }
        }
        if (result == LzwResult::EndCode || sink.Full()) {
            sink.FinishAtEndCode();
            result = LzwResult::EndCode;
        }
        if (!terminatorSeen_) {
            reader_.Skip(blockLeft_);
            reader_.SkipSubBlocks();
        }
        return result;
    }

  private:
    bool NextCode(int width, int* code) {
        while (bits_ < width) {
            if (blockLeft_ == 0) {
                std::uint8_t n = 0;
                if (!reader_.Byte(&n)) return false;
                if (n == 0) {
                    terminatorSeen_ = true;
                    return false;
                }
                blockLeft_ = n;
            }
            std::uint8_t b = 0;
            if (!reader_.Byte(&b)) return false;
            --blockLeft_;
            buffer_ |= static_cast<std::uint32_t>(b) << bits_;
            bits_ += 8;
        }
        *code = static_cast<int>(buffer_ & ((1u << width) - 1));
        buffer_ >>= width;
        bits_ -= width;
        return true;
    }

    // Writes the string of `code` to the sink; returns its first character.
    int Emit(int code, int clear, LineSink& sink) {
        int sp = 0;
        while (code >= clear) {
            stack_[sp++] = suffix_[code];
            code = prefix_[code];
        }
        stack_[sp++] = static_cast<std::uint16_t>(code);
        const int first = code;
        while (sp > 0) sink.Put(stack_[--sp]);
        return first;
    }

    // A new entry (prev + ch) when the table has room; returns its code, or prev when full. The
    // code width grows when the next free code reaches its limit, up to 12 bits.
    int Add(int prev, int ch, int* nextFree, int* width) {
        if (*nextFree >= kMaxCodes) return prev;
        const int code = (*nextFree)++;
        prefix_[code] = static_cast<std::uint16_t>(prev);
        suffix_[code] = static_cast<std::uint16_t>(ch);
        first_[code] = first_[prev];
        if (*nextFree == (1 << *width) && *width < 12) ++*width;
        return code;
    }

    ByteReader& reader_;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
    int blockLeft_ = 0;
    bool terminatorSeen_ = false;
    // Every entry's prefix is a lower code, so a string is at most kMaxCodes long.
    std::uint16_t prefix_[kMaxCodes] = {};
    std::uint16_t suffix_[kMaxCodes] = {};
    std::uint16_t first_[kMaxCodes] = {};
    std::uint16_t stack_[kMaxCodes + 1] = {};
};

// Rows decoded in the order of the four interlace passes go to rows 0, 8, 16, ..., then 4, 12,
// ..., then 2, 6, ..., then 1, 3, ....
void Deinterlace(GifFrame& frame) {
    const std::size_t w = frame.width;
    const int h = frame.height;
    std::vector<std::uint32_t> out(frame.pixels.size());
    int source = 0;
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < h; y += steps[pass], ++source) {
            std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(source * w), w,
                        out.begin() + static_cast<std::ptrdiff_t>(y * w));
        }
    }
    frame.pixels.swap(out);
}

// A frame that is not canvas-sized goes onto transparent black at (left, top), cut at the edges.
void Expand(GifFrame& frame, int canvasWidth, int canvasHeight) {
    if (frame.width != canvasWidth || frame.height != canvasHeight) {
        const std::size_t cw = static_cast<std::size_t>(canvasWidth);
        std::vector<std::uint32_t> canvas(cw * static_cast<std::size_t>(canvasHeight), 0);
        if (frame.left < canvasWidth) {
            const std::size_t n = std::min<std::size_t>(frame.width, cw - frame.left);
            for (int y = 0; y < frame.height && frame.top + y < canvasHeight; ++y) {
                std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, n,
                            canvas.begin() +
                                static_cast<std::ptrdiff_t>((frame.top + y) * cw + frame.left));
            }
        }
        frame.pixels.swap(canvas);
    }
    frame.left = 0;
    frame.top = 0;
    frame.width = static_cast<std::uint16_t>(canvasWidth);
    frame.height = static_cast<std::uint16_t>(canvasHeight);
}

void ReverseRows(GifFrame& frame) {
    const std::size_t w = frame.width;
    for (std::size_t top = 0, bottom = frame.height; top + 1 < bottom; ++top, --bottom) {
        std::swap_ranges(frame.pixels.begin() + static_cast<std::ptrdiff_t>(top * w),
                         frame.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * w),
                         frame.pixels.begin() + static_cast<std::ptrdiff_t>((bottom - 1) * w));
    }
}

// The background colour: the global entry of the background index (black when the index is past
// the table), or default entry 0 without a global table.
std::uint32_t BackgroundRgb(const GifDecoder& d) {
    if (d.globalColorTable.empty()) return Rgb(kDefaultPalette[0]);
    const int index = d.screenDescriptor->backgroundIndex;
    return index < d.globalColorCount ? Rgb(d.globalColorTable.data() + index * 3) : 0;
}

void Composite(GifDecoder& d) {
    if (d.frames.empty()) return;
    const std::uint32_t background = BackgroundRgb(d);
    std::uint32_t fill = 0xFF000000u | background;
    const GifGraphicControl* first = d.frames.front()->graphicControl.get();
    if (!d.globalColorTable.empty() && first != nullptr &&
        first->transparentIndex == d.screenDescriptor->backgroundIndex) {
        fill = background;
    }
    std::vector<std::uint32_t> work(
        static_cast<std::size_t>(d.canvasWidth) * static_cast<std::size_t>(d.canvasHeight), fill);
    for (auto& frame : d.frames) {
        std::vector<std::uint32_t>& p = frame->pixels;
        for (std::size_t i = 0; i < p.size(); ++i)
            if ((p[i] >> 24) == 0) p[i] = work[i];
        const int disposal =
            frame->graphicControl ? (frame->graphicControl->packedFlags >> 2) & 7 : 0;
        if (disposal == 0 || disposal == 1) {
            work = p;
        } else if (disposal == 2) {
            std::fill(work.begin(), work.end(), 0xFF000000u | background);
        }
    }
}

void Reset(GifDecoder& d) {
    std::memset(d.header, 0, sizeof d.header);
    d.screenDescriptor.reset();
    d.globalColorCount = 0;
    d.globalColorTable.clear();
    d.frames.clear();
    d.canvasWidth = d.canvasHeight = d.frameCount = 0;
}

bool IsGifHeader(const std::uint8_t* h) {
    return std::memcmp(h, "GIF", 3) == 0 &&
           (std::memcmp(h + 3, "87a", 3) == 0 || std::memcmp(h + 3, "89a", 3) == 0);
}

// One image block after its ","; false ends the block loop.
bool ReadImage(GifDecoder& d, ByteReader& r, std::unique_ptr<GifGraphicControl> control,
               std::size_t* totalPixels, const char* name) {
    auto frame = std::make_unique<GifFrame>();
    frame->graphicControl = std::move(control);
    std::uint8_t packed = 0;
    if (!r.Word(&frame->left) || !r.Word(&frame->top) || !r.Word(&frame->width) ||
        !r.Word(&frame->height) || !r.Byte(&packed)) {
        return false;
    }
    frame->packedFlags = packed;
    frame->localColorCount = 1 << ((packed & 7) + 1);
    const std::size_t own = std::size_t{frame->width} * frame->height;
    const std::size_t canvas =
        static_cast<std::size_t>(d.canvasWidth) * static_cast<std::size_t>(d.canvasHeight);
    if (own > kGifMaxCanvasPixels) {
        Log(name, "frame " + std::to_string(d.frameCount) + " is larger than 4096 x 4096 pixels");
        return false;
    }
    if (*totalPixels + canvas > kGifMaxTotalFramePixels) {
        Log(name, "frames beyond " + std::to_string(d.frameCount) + " exceed 256 MiB");
        return false;
    }
    if ((packed & 0x80) != 0) {
        frame->localColorTable.resize(static_cast<std::size_t>(frame->localColorCount) * 3);
        if (!r.Bytes(frame->localColorTable.data(), frame->localColorTable.size())) return false;
    }
    if (own == 0) {
        // Nothing to decode: the data is skipped and the frame shows what lies beneath it.
        std::uint8_t size = 0;
        if (!r.Byte(&size)) return false;
        r.SkipSubBlocks();
    } else {
        // Rows that truncated data never reached stay transparent black.
        frame->pixels.assign(own, 0);
        LineSink sink(*frame, d.globalColorTable, d.globalColorCount);
        auto lzw = std::make_unique<LzwDecoder>(r);
        if (lzw->Decode(sink) == LzwResult::Error) return false;
        if ((packed & 0x40) != 0) Deinterlace(*frame);
    }
    Expand(*frame, d.canvasWidth, d.canvasHeight);
    ReverseRows(*frame);
    *totalPixels += canvas;
    d.frames.push_back(std::move(frame));
    ++d.frameCount;
    return true;
}

// One extension block after its "!".
void ReadExtension(ByteReader& r, std::unique_ptr<GifGraphicControl>* pending) {
    std::uint8_t label = 0;
    if (!r.Byte(&label)) return;
    if (label == 0xF9) {
        std::uint8_t size = 0;
        r.Byte(&size);
        std::uint8_t block[255] = {};
        r.Bytes(block, std::min<std::size_t>(size, sizeof block));
        auto control = std::make_unique<GifGraphicControl>();
        control->packedFlags = block[0];
        control->delay = static_cast<std::uint16_t>(block[1] | block[2] << 8);
        control->transparentIndex = block[3];
        *pending = std::move(control);
    } else if (label == 0x01) {
        std::uint8_t size = 0;
        r.Byte(&size);
        r.Skip(12);
    }
    // Every extension ends with its data sub-blocks and the empty one, however many there are.
    r.SkipSubBlocks();
}

}  // namespace

int LoadGifMemory(GifDecoder* decoder, const void* data, std::size_t size, const char* name) {
    if (decoder == nullptr) return 0;
    GifDecoder& d = *decoder;
    Reset(d);
    ByteReader r(static_cast<const std::uint8_t*>(data), data == nullptr ? 0 : size);
    if (!r.Bytes(d.header, 6) || !IsGifHeader(d.header)) return 0;
    std::uint8_t screen[7];
    if (!r.Bytes(screen, 7)) return 0;  // no logical screen: nothing to accept
    auto descriptor = std::make_unique<GifScreenDescriptor>();
    descriptor->width = static_cast<std::uint16_t>(screen[0] | screen[1] << 8);
    descriptor->height = static_cast<std::uint16_t>(screen[2] | screen[3] << 8);
    descriptor->packedFlags = screen[4];
    descriptor->backgroundIndex = screen[5];
    descriptor->pixelAspect = screen[6];
    if (std::size_t{descriptor->width} * descriptor->height > kGifMaxCanvasPixels) {
        Log(name, "logical screen " + std::to_string(descriptor->width) + " x " +
                      std::to_string(descriptor->height) + " is larger than 4096 x 4096 pixels");
        return 0;
    }
    d.globalColorCount = 1 << ((descriptor->packedFlags & 7) + 1);
    d.canvasWidth = descriptor->width;
    d.canvasHeight = descriptor->height;
    if ((descriptor->packedFlags & 0x80) != 0) {
        // A table cut short keeps black for the entries the file lacks.
        d.globalColorTable.assign(static_cast<std::size_t>(d.globalColorCount) * 3, 0);
        r.Bytes(d.globalColorTable.data(), d.globalColorTable.size());
    }
    d.screenDescriptor = std::move(descriptor);

    std::unique_ptr<GifGraphicControl> pending;
    std::size_t totalPixels = 0;
    for (;;) {
        std::uint8_t block = ';';
        r.Byte(&block);
        if (block == ',') {
            if (!ReadImage(d, r, std::move(pending), &totalPixels, name)) break;
            pending.reset();
        } else if (block == '!') {
            ReadExtension(r, &pending);
        } else {
            break;
        }
    }
    Composite(d);
    return 1;
}

int LoadGif(GifDecoder* decoder, const char* path) {
    if (decoder == nullptr) return 0;
    Reset(*decoder);
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    std::vector<std::uint8_t> bytes(6);
    if (std::fread(bytes.data(), 1, 6, file) != 6 || !IsGifHeader(bytes.data())) {
        std::fclose(file);
        return 0;
    }
    // The rest in chunks, so that the size is checked against what is really there.
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + n > kGifMaxFileBytes) {
            std::fclose(file);
            Log(path, "file is larger than 256 MiB");
            return 0;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    return LoadGifMemory(decoder, bytes.data(), bytes.size(), path);
}

int GifWidth(const GifDecoder* decoder) {
    return decoder != nullptr ? decoder->canvasWidth : 0;
}

int GifHeight(const GifDecoder* decoder) {
    return decoder != nullptr ? decoder->canvasHeight : 0;
}

int GifFrameCount(const GifDecoder* decoder) {
    return decoder != nullptr ? decoder->frameCount : 0;
}

const std::uint32_t* GifFramePixels(const GifDecoder* decoder, int n) {
    if (decoder == nullptr || n < 0 || n >= decoder->frameCount) return nullptr;
    return decoder->frames[static_cast<std::size_t>(n)]->pixels.data();
}

int GifFrameDelay(const GifDecoder* decoder, int n) {
    if (decoder == nullptr || n < 0 || n >= decoder->frameCount) return 0;
    const GifGraphicControl* gc =
        decoder->frames[static_cast<std::size_t>(n)]->graphicControl.get();
    return gc != nullptr ? gc->delay : 0;
}

}  // namespace vemtrax
