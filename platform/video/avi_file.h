// The AVIFile service the video animations call: the first video stream of an AVI file, its
// stream information, length and timing, and frames as packed 32-bit bottom-up DIBs fetched in any
// order. Built on FFmpeg's AVI demuxer and decoders; sound tracks are ignored.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace vemtrax {

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: the bottom row comes first in memory
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr UINT OF_READ = 0;

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;  // dwRate / dwScale frames per second
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;  // in frames
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

using ULONG = std::uint32_t;

struct AviStream;
struct AviGetFrame;
using PAVISTREAM = AviStream*;
using PGETFRAME = AviGetFrame*;

// Frames wider or taller than this are refused: 8192 x 8192 x 4 bytes is the most one DIB takes.
inline constexpr int kAviMaxFrameSide = 8192;

// Reference-counted library start and end; each open animation holds one.
void AVIFileInit();
void AVIFileExit();

// Opens the stream of type `type` with index `index` among those of that type. 0 on success.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, const char* path, DWORD type, LONG index,
                               UINT mode, const void* handler);
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
LONG AVIStreamLength(PAVISTREAM stream);
// Milliseconds from the stream's start to sample n.
LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample);
ULONG AVIStreamRelease(PAVISTREAM stream);

// Only the default format (null): 32 bits per pixel, the stream's frame size, bottom row first.
// Null when the stream's codec cannot be decoded or its frame size is refused.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// Frame n as a packed DIB (header, then the pixels), valid until the next call on the reader;
// null when n is outside the stream or nothing at or before it can be decoded.
void* AVIStreamGetFrame(PGETFRAME reader, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME reader);

}  // namespace vemtrax
