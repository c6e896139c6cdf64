#include "platform/video/avi_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace vemtrax {

struct AviStream {
    AviStream() = default;
    AviStream(const AviStream&) = delete;
    AviStream& operator=(const AviStream&) = delete;
    ~AviStream() { avformat_close_input(&format); }

    AVFormatContext* format = nullptr;
    int index = -1;
    AVISTREAMINFOA info{};
    LONG length = 0;
    AVRational timeBase{1, 1};  // in the AVI demuxer one tick of a video stream is one frame
    std::int64_t start = 0;
    ULONG references = 1;
};

struct AviGetFrame {
    AviGetFrame() = default;
    AviGetFrame(const AviGetFrame&) = delete;
    AviGetFrame& operator=(const AviGetFrame&) = delete;
    ~AviGetFrame() {
        sws_freeContext(scaler);
        av_frame_free(&held);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (stream != nullptr) AVIStreamRelease(stream);
    }

    AviStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr;
    SwsContext* scaler = nullptr;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dib;  // header, then width x height x 4 bytes, bottom row first
    LONG shown = -1;                // the frame the DIB holds
    LONG decoded = -1;              // the last frame out of the decoder
    bool needSeek = true;
    bool drained = false;  // the decoder was given the end of the stream
    // An 8-bit stream's colour table as the decoder takes it (AVPALETTE_SIZE bytes), else empty;
    // due again with the first packet after each seek.
    std::vector<std::uint8_t> palette;
    bool paletteDue = false;
    std::int64_t landed = AV_NOPTS_VALUE;   // timestamp of the first packet read since the seek
    std::int64_t nextDts = AV_NOPTS_VALUE;  // one past the last packet given to the decoder
};

namespace {

int g_initCount = 0;

// Frames this close ahead of the last one decoded are reached by decoding on, not by seeking.
constexpr LONG kDecodeAheadLimit = 64;

LONG ClampLong(std::int64_t v) {
    return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
}

// The demuxer hands the colour table to the decoder with the first packet it reads, and a seek
// drops that packet: the first packet after every seek carries the table again.
void AttachPalette(AviGetFrame* r) {
    if (!r->paletteDue) return;
    r->paletteDue = false;
    if (av_packet_get_side_data(r->packet, AV_PKT_DATA_PALETTE, nullptr) != nullptr) return;
    std::uint8_t* data = av_packet_new_side_data(r->packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (data != nullptr) std::memcpy(data, r->palette.data(), AVPALETTE_SIZE);
}

// 1 with a frame in `out`, 0 at the end of the stream or on a decoder failure.
int DecodeNext(AviGetFrame* r) {
    AviStream* s = r->stream;
    for (;;) {
        const int received = avcodec_receive_frame(r->codec, r->frame);
        if (received == 0) return 1;
        if (received != AVERROR(EAGAIN) || r->drained) return 0;
        if (av_read_frame(s->format, r->packet) < 0) {
            avcodec_send_packet(r->codec, nullptr);
            r->drained = true;
            continue;
        }
        if (r->packet->stream_index == s->index) {
            if (r->landed == AV_NOPTS_VALUE) r->landed = r->packet->dts;
            if (r->packet->dts != AV_NOPTS_VALUE) r->nextDts = av_sat_add64(r->packet->dts, 1);
            AttachPalette(r);
            // A damaged packet is skipped; the next key frame brings the picture back.
            avcodec_send_packet(r->codec, r->packet);
        }
        av_packet_unref(r->packet);
    }
}

// To the last key frame at or before `timestamp`.
void Seek(AviGetFrame* r, std::int64_t timestamp) {
    AviStream* s = r->stream;
    if (av_seek_frame(s->format, s->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(s->format, s->index, s->start, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(r->codec);
    r->drained = false;
    r->decoded = -1;
    r->needSeek = false;
    r->landed = AV_NOPTS_VALUE;
    r->nextDts = AV_NOPTS_VALUE;
    r->paletteDue = !r->palette.empty();
}

// The frame a decoded picture is shown as. AVI keeps no presentation times: a chunk's timestamp
// is its place in decode order. A decoder that reorders B-frames holds its pictures back by
// has_b_frames packets, so the picture that comes out with packet p is shown at p minus that;
// those drained at the end take the places after the last packet.
LONG FrameIndex(AviGetFrame* r, const AVFrame* f) {
    std::int64_t ts = f->pkt_dts;
    if (ts == AV_NOPTS_VALUE) {
        if (r->nextDts == AV_NOPTS_VALUE) return r->decoded + 1;
        ts = r->nextDts;
        r->nextDts = av_sat_add64(ts, 1);
    }
    // Saturating: the timestamps come from the file.
    return ClampLong(av_sat_sub64(av_sat_sub64(ts, r->stream->start), r->codec->has_b_frames));
}

// The held frame into the DIB at the stream's frame size, 32 bits, bottom row first.
bool Convert(AviGetFrame* r) {
    const AVFrame* f = r->held;
    if (f->width < 1 || f->height < 1) return false;
    r->scaler = sws_getCachedContext(r->scaler, f->width, f->height,
                                     static_cast<AVPixelFormat>(f->format), r->width, r->height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (r->scaler == nullptr) return false;
    const int pitch = r->width * 4;
    std::uint8_t* pixels = r->dib.data() + sizeof(BITMAPINFOHEADER);
    // Written top row last: a negative pitch from the last row up.
    std::uint8_t* dst[4] = {pixels + static_cast<std::ptrdiff_t>(r->height - 1) * pitch, nullptr,
                            nullptr, nullptr};
    const int dstPitch[4] = {-pitch, 0, 0, 0};
    return sws_scale(r->scaler, f->data, f->linesize, 0, f->height, dst, dstPitch) > 0;
}

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The colour table that ends an 8-bit stream's format header (the demuxer keeps what follows the
// header as extradata) in the decoder's palette layout: opaque 0xAARRGGBB entries. Empty when the
// stream has no table.
std::vector<std::uint8_t> HeaderPalette(const AVCodecParameters* par) {
    const int bits = par->bits_per_coded_sample;
    if (bits < 1 || bits > 8 || par->extradata == nullptr || par->extradata_size < 4) return {};
    std::size_t size = static_cast<std::size_t>(par->extradata_size);
    // A header may end with the mark "BottomUp" after its table.
    if (size >= 9 && std::memcmp(par->extradata + size - 9, "BottomUp", 9) == 0) size -= 9;
    const std::size_t count = std::min(std::size_t{1} << bits, size / 4);
    if (count == 0) return {};
    const std::uint8_t* table = par->extradata + size - count * 4;
    std::uint32_t entries[AVPALETTE_COUNT] = {};
    for (std::size_t i = 0; i < count; ++i) entries[i] = 0xFF000000u | U32(table + i * 4);
    std::vector<std::uint8_t> palette(AVPALETTE_SIZE);
    std::memcpy(palette.data(), entries, AVPALETTE_SIZE);
    return palette;
}

// The chunks of [at, end) and of the lists among them, up to the "movi" list, all fit in their
// list. The demuxer allocates a header chunk's stated size before reading it (a 267-byte file
// whose stream name claimed 1.6 GB asked for 1.6 GB), so such files are refused before it sees
// them. "movi" and what follows are not checked: a file cut short there plays what it has.
// `head` holds the file's first bytes; chunks whose headers lie past it are not judged.
bool HeaderChunksFit(const std::vector<std::uint8_t>& head, std::uint64_t at, std::uint64_t end,
                     int depth) {
    while (at + 8 <= end) {
        if (at + 12 > head.size()) return true;
        const std::uint8_t* id = head.data() + at;
        const std::uint64_t size = U32(id + 4);
        const bool list = std::memcmp(id, "LIST", 4) == 0;
        if (list && std::memcmp(id + 8, "movi", 4) == 0) return true;
        if (at + 8 + size > end) return false;
        if (list &&
            (size < 4 || depth >= 8 || !HeaderChunksFit(head, at + 12, at + 8 + size, depth + 1)))
            return false;
        at += 8 + size + (size & 1);
    }
    return true;
}

// Checks the header chunks of the file at `path` from its first megabyte, where headers are.
bool HeaderFits(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::vector<std::uint8_t> head(std::size_t{1} << 20);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    long total = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) total = std::ftell(f);
    std::fclose(f);
    if (total < 0 || head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0) return false;
    // The RIFF size may claim more than a file cut short holds; the file's end is what counts.
    const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(total),
                                                      8 + std::uint64_t{U32(head.data() + 4)});
    return HeaderChunksFit(head, 12, end, 0);
}

}  // namespace

void AVIFileInit() {
    if (g_initCount++ == 0) av_log_set_level(AV_LOG_FATAL);
}

void AVIFileExit() {
    if (g_initCount > 0) --g_initCount;
}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, const char* path, DWORD type, LONG index,
                               UINT /*mode*/, const void* /*handler*/) {
    if (stream == nullptr) return E_INVALIDARG;
    *stream = nullptr;
    if (path == nullptr || type != streamtypeVIDEO || index < 0) return E_FAIL;
    if (!HeaderFits(path)) return E_FAIL;
    auto s = new AviStream;
    // AVI only: other containers are not what this service opens.
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avi == nullptr || avformat_open_input(&s->format, path, avi, nullptr) < 0 ||
        avformat_find_stream_info(s->format, nullptr) < 0) {
        delete s;
        return E_FAIL;
    }
    LONG seen = 0;
    for (unsigned i = 0; i < s->format->nb_streams; ++i) {
        if (s->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (seen++ == index) {
            s->index = static_cast<int>(i);
            break;
        }
    }
    if (s->index < 0) {
        delete s;
        return E_FAIL;
    }
    const AVStream* st = s->format->streams[s->index];
    s->timeBase = st->time_base;
    s->start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (st->nb_frames > 0)
        s->length = ClampLong(st->nb_frames);
    else if (st->duration != AV_NOPTS_VALUE)
        s->length = ClampLong(st->duration);
    AVISTREAMINFOA& info = s->info;
    info.fccType = streamtypeVIDEO;
    info.fccHandler = st->codecpar->codec_tag;
    info.dwScale = static_cast<DWORD>(std::max(0, s->timeBase.num));
    info.dwRate = static_cast<DWORD>(std::max(0, s->timeBase.den));
    info.dwLength = static_cast<DWORD>(s->length);
    info.dwQuality = 0xFFFFFFFFu;
    info.rcFrame = {0, 0, st->codecpar->width, st->codecpar->height};
    std::strncpy(info.szName, "video", sizeof info.szName - 1);
    *stream = s;
    return S_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
    if (stream == nullptr || info == nullptr || size < 0) return E_FAIL;
    std::memcpy(info, &stream->info,
                std::min<std::size_t>(sizeof *info, static_cast<std::size_t>(size)));
    return S_OK;
}

LONG AVIStreamLength(PAVISTREAM stream) {
    return stream != nullptr ? stream->length : -1;
}

LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample) {
    if (stream == nullptr || stream->timeBase.den <= 0 || stream->timeBase.num <= 0) return -1;
    return ClampLong(
        av_rescale(sample, std::int64_t{stream->timeBase.num} * 1000, stream->timeBase.den));
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    if (stream == nullptr) return 0;
    const ULONG left = --stream->references;
    if (left == 0) delete stream;
    return left;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
    if (stream == nullptr || (wanted != nullptr && wanted->biBitCount != 32)) return nullptr;
    const AVCodecParameters* par = stream->format->streams[stream->index]->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > kAviMaxFrameSide ||
        par->height > kAviMaxFrameSide) {
        return nullptr;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr) return nullptr;
    auto r = new AviGetFrame;
    r->codec = avcodec_alloc_context3(decoder);
    r->packet = av_packet_alloc();
    r->frame = av_frame_alloc();
    r->held = av_frame_alloc();
    if (r->codec == nullptr || r->packet == nullptr || r->frame == nullptr || r->held == nullptr ||
        avcodec_parameters_to_context(r->codec, par) < 0) {
        delete r;
        return nullptr;
    }
    r->codec->thread_count = 1;
    if (avcodec_open2(r->codec, decoder, nullptr) < 0) {
        delete r;
        return nullptr;
    }
    ++stream->references;
    r->stream = stream;
    r->palette = HeaderPalette(par);
    r->width = par->width;
    r->height = par->height;
    const std::size_t bytes = static_cast<std::size_t>(r->width) * r->height * 4;
    r->dib.assign(sizeof(BITMAPINFOHEADER) + bytes, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = r->width;
    header.biHeight = r->height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(bytes);
    std::memcpy(r->dib.data(), &header, sizeof header);
    return r;
}

void* AVIStreamGetFrame(PGETFRAME reader, LONG position) {
    if (reader == nullptr || position < 0 || position >= reader->stream->length) return nullptr;
    if (position == reader->shown) return reader->dib.data();
    const bool ahead = !reader->needSeek && position > reader->decoded &&
                       position - reader->decoded <= kDecodeAheadLimit;
    if (!ahead) Seek(reader, reader->stream->start + position);
    // Decode up to the frame; a stream without it gives the last frame before it, or failing
    // that the first one after.
    bool have = false;
    std::int64_t lastLanding = INT64_MAX;
    for (;;) {
        if (DecodeNext(reader) == 0) {
            reader->needSeek = true;
            break;
        }
        const LONG index = FrameIndex(reader, reader->frame);
        // The first picture after a seek is past the frame: the key frame found is shown after
        // B-frames that need the picture before it. Start again one key frame earlier.
        if (reader->decoded < 0 && index > position && reader->landed != AV_NOPTS_VALUE &&
            reader->landed > reader->stream->start && reader->landed < lastLanding) {
            lastLanding = reader->landed;
            av_frame_unref(reader->frame);
            Seek(reader, lastLanding - 1);
            continue;
        }
        reader->decoded = index;
        if (index < position || index == position || !have) {
            av_frame_unref(reader->held);
            av_frame_move_ref(reader->held, reader->frame);
            have = true;
            if (index < position) continue;
        } else {
            av_frame_unref(reader->frame);
        }
        break;
    }
    if (!have || !Convert(reader)) {
        reader->shown = -1;
        return nullptr;
    }
    reader->shown = position;
    return reader->dib.data();
}

HRESULT AVIStreamGetFrameClose(PGETFRAME reader) {
    delete reader;
    return S_OK;
}

}  // namespace vemtrax
