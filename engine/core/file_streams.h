/// \file
/// Numbered binary files: the FileTable of 256 slots, opening, typed little-endian readers and
/// writers, and temporary files that live until the table is deleted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/core/dxstring.h"
#include "platform/limits.h"

namespace vemtrax::platform {
struct DirectorySearch;
}

namespace vemtrax {

/// \addtogroup core
/// @{

/// Slots of the FileTable: handles run from 1 to this.
constexpr int kFileTableSlots = 256;
/// FileRecord::kind of an open file.
constexpr int kFileKindFile = 1;
/// FileRecord::kind of a directory listing (OpenDirectory).
constexpr int kFileKindListing = 2;

/// One slot of the FileTable.
struct FileRecord {
    std::FILE* stream;                  ///< null for listings and closed temporary files
    DXString path;                      ///< as given; for a unique temporary file, the made name
    std::int32_t position;              ///< bytes read or written as counted here
    std::int32_t size;                  ///< length at open, never updated by writes
    int kind;                           ///< kFileKindFile or kFileKindListing
    platform::DirectorySearch* search;  ///< null until a listing's first entry is read
    int temporary;                      ///< 1: the file is deleted with the table
};

/// Makes the table. The device set-up creates it and the shutdown deletes it; creating it while
/// one exists deletes the old one first. Without a table every operation below answers 0, false
/// or "".
void CreateFileTable();
/// Deletes the table: closes every stream, removes temporary files from disk and ends directory
/// searches. Harmless without a table.
void DeleteFileTable();

/// Where ReadString and ReadLine report a text cut at kMaxFileTextLength, with the file's path.
/// The device set-up points this at the debug log; null (the start) reports nothing.
void SetFileLimitLog(void (*log)(const DXString& line));

/// Opens a file for reading ("rb"). Returns a handle (1 to 256), or 0 when the file cannot be
/// opened, all slots are taken or there is no table. A directory is never opened as a file.
int OpenFileRead(const DXString& path);
/// Opens a file for writing and reading ("wb+"): created, or truncated to 0 bytes. Handle or 0
/// as OpenFileRead.
int OpenFileWrite(const DXString& path);
/// Opens an existing file for reading and writing ("rb+"), keeping its bytes. Handle or 0 as
/// OpenFileRead.
int OpenFileUpdate(const DXString& path);
/// Creates the temporary directory (ResolvePathKey("tempdir")) + name ("wb+"), deleted from disk
/// when the table is deleted. Handle or 0 as OpenFileRead.
int CreateTempFile(const DXString& name);
/// A new empty file "VEM" + six random characters + ".tmp" in the temporary directory, made
/// with O_CREAT|O_EXCL so that no other process can take the same name; deleted with the table.
/// Handle or 0 as OpenFileRead (FilePath gives the made name).
int CreateUniqueTempFile();

/// An ordinary file is closed and its slot freed. A temporary file is closed but keeps its slot
/// and path until the table is deleted; it then accepts no reads or writes. Closing a directory
/// listing ends its search and frees its slot, as CloseDirectory does. A handle that names
/// nothing is ignored.
void CloseFile(int handle);
/// Bytes read or written since the open (or the position SeekFile set); 0 for a handle that
/// names nothing.
int FilePosition(int handle);
/// Moves the stream to offset bytes from the start; the position becomes the stream's actual
/// position (unchanged when the seek fails, as for a negative offset) and is returned. 0 for a
/// handle without an open stream.
int SeekFile(int handle, int offset);
/// The file's length in bytes when it was opened (writes do not change it); 0 for a handle that
/// names nothing.
int FileLength(int handle);
/// True when the position has reached FileLength; false for a handle that names nothing.
bool EndOfFile(int handle);
/// FileLength - FilePosition in bytes (negative after writing past the length at open); 0 for a
/// handle that names no file.
int BytesLeft(int handle);
/// The path the file was opened with (for a unique temporary file, the made name); "" for a
/// handle that names nothing.
DXString FilePath(int handle);

// Readers and writers take only handles of files with an open stream; any other handle reads 0
// (or "") and writes nothing. Numbers are little-endian. Short reads: the bytes that were there
// fill the value from the low end and the missing high bytes are 0 (at the end of the file the
// result is 0); the position grows by the bytes read.

/// One byte, 0 to 255; 0 at the end of the file, where the position still grows by 1.
int ReadByte(int handle);
/// Two bytes, 0 to 65535 (not sign-extended).
int ReadShort(int handle);
/// Four bytes as a signed 32-bit value.
int ReadInt(int handle);
/// Four bytes as a 32-bit float.
float ReadFloat(int handle);
/// Reads up to and including the 0 byte (or to the end of the file); the position grows by the
/// characters + 1. Text longer than kMaxFileTextLength (1023) characters is read to its end but
/// only its first 1023 characters are returned, so the next read starts after it; the position
/// counts every byte, and the cut is reported to the limit log.
DXString ReadString(int handle);
/// A line ends at CR, LF, CR LF or the end of the file; the ending is read but not returned.
/// Lines longer than 1023 characters are handled as in ReadString: read to their end, first 1023
/// characters returned.
DXString ReadLine(int handle);
/// Reads up to count bytes to buffer + offset; returns the number read. A null buffer, a negative
/// offset (which would point before the buffer) or a count of 0 or less reads nothing.
int ReadBlock(void* buffer, int handle, int offset, int count);
/// Reads into memory block `block` at offset, at most its size - offset bytes; returns the number
/// read. Nothing is read for a block handle that names nothing or an offset outside the block.
int ReadMemoryBlock(int block, int handle, int offset, int length);

/// Writes the low 8 bits of value.
void WriteByte(int handle, int value);
/// Writes the low 16 bits of value, little-endian.
void WriteShort(int handle, int value);
/// Writes the 32-bit value, little-endian.
void WriteInt(int handle, std::int32_t value);
/// Writes the float's 32 bits, little-endian.
void WriteFloat(int handle, float value);
/// Writes the text's bytes, then a 0 byte (ReadString reads it back).
void WriteString(int handle, const DXString& text);
/// Writes the text's bytes, then CR LF.
void WriteLine(int handle, const DXString& text);
/// Writes count bytes from buffer + offset; returns the number written (0 for a null buffer, a
/// negative offset or a count of 0 or less).
int WriteBlock(const void* buffer, int handle, int offset, int count);
/// Writes from memory block `block` at offset, at most its size - offset bytes; returns the number
/// written. Nothing is written for a block handle that names nothing or an offset outside the
/// block.
int WriteMemoryBlock(int block, int handle, int offset, int length);

/// For the directory listings of the file system operations: registers an entry as every open
/// does and returns its handle (0 when the table is missing or full).
int RegisterFileEntry(std::FILE* stream, const DXString& path, int kind, int temporary);
/// An occupied slot's record; null unless the handle names an occupied slot.
FileRecord* GetFileRecord(int handle);
/// Frees a slot: closes its stream, ends its search; the file stays on disk. A handle that names
/// nothing is ignored.
void ReleaseFileEntry(int handle);

/// @}

}  // namespace vemtrax
