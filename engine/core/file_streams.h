// Numbered binary files: the FileTable of 256 slots, opening, typed little-endian readers and
// writers, and temporary files that live until the table is deleted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/core/dxstring.h"
#include "platform/limits.h"

namespace vemtrax::platform {
struct DirectorySearch;
}

namespace vemtrax {

constexpr int kFileTableSlots = 256;
constexpr int kFileKindFile = 1;
constexpr int kFileKindListing = 2;

struct FileRecord {
    std::FILE* stream;                  // null for listings and closed temporary files
    DXString path;                      // as given; for a unique temporary file, the made name
    std::int32_t position;              // bytes read or written as counted here
    std::int32_t size;                  // length at open, never updated by writes
    int kind;                           // kFileKindFile or kFileKindListing
    platform::DirectorySearch* search;  // null until a listing's first entry is read
    int temporary;                      // 1: the file is deleted with the table
};

// The device set-up creates the table and the shutdown deletes it. Creating it while one exists
// deletes the old one first. Deleting closes every stream, removes temporary files from disk and
// ends directory searches. Without a table every operation below answers 0, false or "".
void CreateFileTable();
void DeleteFileTable();

// Where ReadString and ReadLine report a text cut at kMaxFileTextLength, with the file's path.
// The device set-up points this at the debug log; null (the start) reports nothing.
void SetFileLimitLog(void (*log)(const DXString& line));

// Each returns a handle (1..256) or 0 when the file cannot be opened or all slots are taken.
// A directory is never opened as a file.
int OpenFileRead(const DXString& path);    // "rb"
int OpenFileWrite(const DXString& path);   // "wb+": created or truncated
int OpenFileUpdate(const DXString& path);  // "rb+"
int CreateTempFile(const DXString& name);  // temporary directory + name, "wb+"
// A new empty file "VEM" + six random characters + ".tmp" in the temporary directory, made
// with O_CREAT|O_EXCL so that no other process can take the same name.
int CreateUniqueTempFile();

// An ordinary file is closed and its slot freed. A temporary file is closed but keeps its slot
// and path until the table is deleted; it then accepts no reads or writes. Closing a directory
// listing ends its search and frees its slot, as CloseDirectory does.
void CloseFile(int handle);
int FilePosition(int handle);
// Moves the stream to offset bytes from the start; the position becomes the stream's actual
// position (unchanged when the seek fails, e.g. for a negative offset) and is returned.
int SeekFile(int handle, int offset);
int FileLength(int handle);
bool EndOfFile(int handle);
int BytesLeft(int handle);
DXString FilePath(int handle);

// Short reads: the bytes that were there fill the value from the low end and the missing high
// bytes are 0 (at the end of the file the result is 0); the position grows by the bytes read.
int ReadByte(int handle);   // 0..255; the position grows by 1 even at the end of the file
int ReadShort(int handle);  // 0..65535, not sign-extended
int ReadInt(int handle);
float ReadFloat(int handle);
// Reads up to and including the 0 byte (or to the end of the file); the position grows by the
// characters + 1. Text longer than kMaxFileTextLength (1023) characters is read to its end but only
// its first 1023 characters are returned, so the next read starts after it; the position counts
// every byte, and the cut is reported to the limit log.
DXString ReadString(int handle);
// A line ends at CR, LF, CR LF or the end of the file. Lines longer than 1023 characters are
// handled as in ReadString: read to their end, first 1023 characters returned.
DXString ReadLine(int handle);
// Reads up to count bytes to buffer + offset; returns the number read. A negative offset, which
// would point before the buffer, reads nothing.
int ReadBlock(void* buffer, int handle, int offset, int count);
// Reads into memory block `block` at offset, at most its size - offset bytes; returns the number
// read. Nothing is read for a block handle that names nothing or an offset outside the block.
int ReadMemoryBlock(int block, int handle, int offset, int length);

void WriteByte(int handle, int value);   // the low 8 bits
void WriteShort(int handle, int value);  // the low 16 bits
void WriteInt(int handle, std::int32_t value);
void WriteFloat(int handle, float value);
void WriteString(int handle, const DXString& text);  // the bytes, then a 0 byte
void WriteLine(int handle, const DXString& text);    // the bytes, then CR LF
// Writes count bytes from buffer + offset; returns the number written (0 for a negative offset).
int WriteBlock(const void* buffer, int handle, int offset, int count);
// Writes from memory block `block` at offset, at most its size - offset bytes; returns the number
// written.
int WriteMemoryBlock(int block, int handle, int offset, int length);

// For the directory listings of the file system operations: registers an entry as every open
// does (0 when the table is missing or full) and gives access to an occupied slot's record.
int RegisterFileEntry(std::FILE* stream, const DXString& path, int kind, int temporary);
FileRecord* GetFileRecord(int handle);  // null unless the handle names an occupied slot
// Frees a slot: closes its stream, ends its search; the file stays on disk.
void ReleaseFileEntry(int handle);

}  // namespace vemtrax
