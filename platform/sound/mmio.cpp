/*
 * Gives RIFF access over an in-memory copy: a handle holds a file's whole bytes and one position
 * that read, descend and seek share. Open reads the whole file, or copies a buffer, into a
 * heap-allocated MmioFile that mmioClose deletes. Descend reads 8-byte little-endian chunk headers
 * from the position, bounded by the parent chunk and the real byte count, and leaves the position
 * at the chosen chunk's data, where reads then copy from.
 */
#include "platform/sound/mmio.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace vemtrax {

struct MmioFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

namespace {

// Assembles the value from bytes as little-endian, whatever the host's byte order.
DWORD ReadU32(const std::uint8_t* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

const FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
const FOURCC kList = MakeFourCC('L', 'I', 'S', 'T');

}  // namespace

HMMIO mmioOpen(const char* path, void*, DWORD) {
    if (path == nullptr) return nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    HMMIO file = nullptr;
    // The size is found by seeking to the end. A file over the limit, or one whose read comes back
    // short, yields a null handle.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size >= 0 && static_cast<unsigned long>(size) <= kMmioMaxFileBytes &&
            std::fseek(f, 0, SEEK_SET) == 0) {
            // A failed allocation of the handle or its bytes returns null rather than throwing.
            try {
                auto* m = new MmioFile;
                m->bytes.resize(static_cast<std::size_t>(size));
                if (std::fread(m->bytes.data(), 1, m->bytes.size(), f) == m->bytes.size()) {
                    file = m;
                } else {
                    delete m;
                }
            } catch (const std::bad_alloc&) {
            }
        }
    }
    std::fclose(f);
    return file;
}

HMMIO mmioOpenMemory(const std::uint8_t* data, std::size_t size) {
    if (size > kMmioMaxFileBytes || (data == nullptr && size != 0)) return nullptr;
    auto* m = new MmioFile;
    // A size of 0 with null data gives an empty file.
    if (size != 0) m->bytes.assign(data, data + size);
    return m;
}

LONG mmioRead(HMMIO file, char* buffer, LONG bytes) {
    if (file == nullptr || bytes < 0 || (buffer == nullptr && bytes > 0)) return -1;
    // The position never exceeds the byte count, since seek, read and descend each keep it at or
    // below it, so `left` cannot wrap.
    const std::size_t left = file->bytes.size() - file->position;
    const std::size_t n = std::min(left, static_cast<std::size_t>(bytes));
    if (n > 0) std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<LONG>(n);
}

UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    if (file == nullptr || chunk == nullptr) return MMIOERR_CHUNKNOTFOUND;
    const std::size_t size = file->bytes.size();
    // The search ends at the parent's end (as far as the file goes) or the file's end.
    std::size_t end = size;
    if (parent != nullptr) {
        // The parent's data starts after its form type for RIFF and LIST chunks.
        const std::size_t start = parent->dwDataOffset;
        // The stated parent size may run past the file's bytes; `end` is then clipped to the file.
        const std::size_t parentEnd = start + parent->cksize;
        if (parentEnd < end) end = parentEnd;
    }
    std::size_t at = file->position;
    // Chunks start on even offsets: a read that ended in a pad byte resumes after it.
    if (parent != nullptr && at > parent->dwDataOffset && ((at - parent->dwDataOffset) & 1u)) ++at;
    while (at + 8 <= end) {
        const std::uint8_t* p = file->bytes.data() + at;
        const FOURCC id = ReadU32(p);
        const DWORD stated = ReadU32(p + 4);
        const std::size_t data = at + 8;
        bool match = false;
        FOURCC type = 0;
        if (flags & MMIO_FINDRIFF) {
            // A RIFF chunk matches only if its 4-byte form type lies inside the file.
            if (id == kRiff && data + 4 <= size) {
                type = ReadU32(p + 8);
                match = type == chunk->fccType;
            }
        } else if (flags & MMIO_FINDCHUNK) {
            match = id == chunk->ckid;
        } else {
            match = true;
        }
        if (match) {
            chunk->ckid = id;
            chunk->cksize = stated;
            chunk->dwDataOffset = static_cast<DWORD>(data);
            chunk->dwFlags = 0;
            std::size_t dataStart = data;
            // For RIFF and LIST, cksize stays the stated size, which includes the form type, while
            // the position moves past that form type.
            if (id == kRiff || id == kList) {
                if (data + 4 > size) return MMIOERR_CHUNKNOTFOUND;
                chunk->fccType = ReadU32(p + 8);
                dataStart = data + 4;
            }
            file->position = dataStart;
            return MMSYSERR_NOERROR;
        }
        // Without a find flag only the chunk at the position is tried.
        if (!(flags & (MMIO_FINDRIFF | MMIO_FINDCHUNK))) break;
        // Skip the chunk and its pad byte; a size past the end ends the search.
        const std::size_t skip = static_cast<std::size_t>(stated) + (stated & 1u);
        if (skip > end - data) break;
        at = data + skip;
    }
    return MMIOERR_CHUNKNOTFOUND;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (file == nullptr) return -1;
    long long base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<long long>(file->position);
    else if (origin == SEEK_END)
        base = static_cast<long long>(file->bytes.size());
    else if (origin != SEEK_SET)
        return -1;
    // `offset` may be negative, for moving back; the sum is computed in 64 bits before the range
    // check.
    const long long to = base + offset;
    if (to < 0 || to > static_cast<long long>(file->bytes.size())) return -1;
    file->position = static_cast<std::size_t>(to);
    return static_cast<LONG>(to);
}

std::size_t mmioBytesLeft(HMMIO file) {
    return file == nullptr ? 0 : file->bytes.size() - file->position;
}

UINT mmioClose(HMMIO file, UINT) {
    // A null handle is accepted, since deleting null does nothing.
    delete file;
    return MMSYSERR_NOERROR;
}

}  // namespace vemtrax
