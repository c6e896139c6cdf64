// Multimedia file I/O for RIFF files: open (the whole file is read into memory, or a byte buffer
// is taken as the file), descend into chunks, read, close. Chunk sizes are what the file says;
// reads never go past the bytes that exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END for mmioSeek

#include "platform/limits.h"
#include "platform/win32_types.h"

namespace vemtrax {

using FOURCC = DWORD;
struct MmioFile;
using HMMIO = MmioFile*;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<std::uint8_t>(a)) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(d)) << 24);
}

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMIOERR_CHUNKNOTFOUND = 265;
constexpr UINT MMIOERR_CANNOTOPEN = 259;

// Larger files are refused at open: sounds are loaded whole (256 MiB).
constexpr std::size_t kMmioMaxFileBytes = kMaxSoundBytes;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// Null when the file cannot be opened or is larger than kMmioMaxFileBytes.
HMMIO mmioOpen(const char* path, void* info, DWORD flags);
// The bytes are copied; for parsing buffers that do not come from a file.
HMMIO mmioOpenMemory(const std::uint8_t* data, std::size_t size);
// Bytes read (fewer at the end of the file), or -1 for a bad handle.
LONG mmioRead(HMMIO file, char* buffer, LONG bytes);
// Searches forward from the current position, within the parent chunk when one is given, for
// a chunk with ckid (MMIO_FINDCHUNK) or a RIFF chunk with fccType (MMIO_FINDRIFF), and enters
// it: the position becomes the start of its data and cksize is the size the file states.
// Without a find flag the chunk at the current position is entered.
UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves to `offset` from the start (SEEK_SET), the current position (SEEK_CUR) or the end
// (SEEK_END). The new position, or -1 (and no move) for a bad handle or origin or a position
// outside the file.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Bytes from the current position to the end of the file.
std::size_t mmioBytesLeft(HMMIO file);
UINT mmioClose(HMMIO file, UINT flags);

}  // namespace vemtrax
