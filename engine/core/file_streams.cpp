/*
 * Keeps the program's open files as records in a table of kFileTableSlots slots owned by g_table.
 * CreateFileTable makes the table and DeleteFileTable tears it down, and a handle is a slot index
 * plus 1. The open calls get a stream from platform/filesystem and register it, which measures the
 * file's size once. Readers and writers find the record through StreamRecord, move the stream, and
 * add the bytes they moved to the record's own position with Advance; SeekFile resets that
 * position from ftell. The open, query, read and write calls start with a checking macro fed by
 * FileFault, TableFault or BlockFault, and under Emscripten, releasing a file opened for writing
 * saves the changed files.
 */
#include "engine/core/file_streams.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/file_system.h"
#include "engine/core/memory_blocks.h"
#include "engine/shell/checking.h"
#include "platform/filesystem/filesystem.h"

namespace vemtrax {

namespace {

struct FileTable {
    // Counts occupied slots, so a full table is refused without a scan.
    int count = 0;
    std::array<std::unique_ptr<FileRecord>, kFileTableSlots> slots;
#ifdef __EMSCRIPTEN__
    // Slots of files opened to write (temporary ones aside): closing one saves it in the browser.
    std::array<bool, kFileTableSlots> written{};
#endif
};

// Null before CreateFileTable and after DeleteFileTable; GetFileRecord then gives null, so handle
// calls find no record.
std::unique_ptr<FileTable> g_table;
// Null turns off the report of texts cut by ReadText.
void (*g_limitLog)(const DXString& line) = nullptr;

constexpr int kMaxTextLength = kMaxFileTextLength;

// 3000000000 gives 2147483647.
std::int32_t ClampToInt32(long long v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Positions are 32-bit; huge files saturate instead of wrapping.
void Advance(FileRecord& record, long long bytes) {
    record.position = ClampToInt32(static_cast<long long>(record.position) + bytes);
}

// The record of a file entry with an open stream: the only kind readers and writers accept.
FileRecord* StreamRecord(int handle) {
    FileRecord* record = GetFileRecord(handle);
    // The kind test turns away directory listings, and the stream test turns away closed temporary
    // files.
    if (record == nullptr || record->kind != kFileKindFile || record->stream == nullptr) {
        return nullptr;
    }
    return record;
}

// For the checking mode: what is wrong with a file handle, for a call that reads or writes
// (`stream`) or any other; null when nothing is.
const char* FileFault(int handle, bool stream) {
    // The table is tested first, so a call before the device set-up reports that rather than a bad
    // handle.
    if (!g_table) return check::kBeforeDevice;
    const FileRecord* record = GetFileRecord(handle);
    if (record == nullptr) return "no file has this handle";
    if (!stream) return nullptr;
    if (record->kind != kFileKindFile) return "the handle names a directory listing, not a file";
    return record->stream != nullptr ? nullptr : "the file is closed";
}

const char* TableFault() {
    return g_table ? nullptr : check::kBeforeDevice;
}

const char* BlockFault(int block) {
    return MemoryBlockAddress(block) != nullptr ? nullptr : "no memory block has this handle";
}

// Closes the record's stream and ends its directory search, leaving both null.
void CloseStreamAndSearch(FileRecord& record) {
    if (record.stream != nullptr) std::fclose(record.stream);
    record.stream = nullptr;
    platform::EndDirectorySearch(record.search);
    record.search = nullptr;
}

#ifdef __EMSCRIPTEN__
void SaveIfWritten(std::size_t slot) {
    // The flag is cleared first, so a slot saves once until it is flagged again.
    if (!g_table->written[slot]) return;
    g_table->written[slot] = false;
    platform::SaveChangedFiles();
}
#endif

void DestroyRecord(FileRecord& record) {
    if (record.stream != nullptr) std::fclose(record.stream);
    record.stream = nullptr;
    // The only place a temporary file is removed from disk; CloseFile and ReleaseFileEntry leave
    // it there.
    if (record.temporary != 0) platform::RemoveFile(record.path.CStr());
    platform::EndDirectorySearch(record.search);
    record.search = nullptr;
}

int OpenWithMode(const DXString& path, const char* mode, int temporary) {
    // Testing the table before opening avoids making a stream that could not be registered.
    if (!g_table || g_table->count >= kFileTableSlots) return 0;
    std::FILE* stream = platform::OpenFileStream(path.CStr(), mode);
    if (stream == nullptr) return 0;
    int handle = RegisterFileEntry(stream, path, kFileKindFile, temporary);
    // Registration can still fail, and the stream is then closed.
    if (handle == 0) std::fclose(stream);
#ifdef __EMSCRIPTEN__
    // Any mode but "rb" can change the file, so the slot is flagged for saving.
    if (handle != 0 && temporary == 0 && std::strcmp(mode, "rb") != 0) {
        g_table->written[static_cast<std::size_t>(handle - 1)] = true;
    }
#endif
    return handle;
}

// Reads up to n bytes and assembles them little-endian; missing bytes count as 0.
std::uint32_t ReadLittleEndian(FileRecord& record, int n) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    // fread can return fewer bytes at the end of the file. The zeroed array makes the missing high
    // bytes 0, and the loop assembles from the last byte down: bytes 0x34 0x12 give 0x1234.
    std::size_t got = std::fread(bytes, 1, static_cast<std::size_t>(n), record.stream);
    Advance(record, static_cast<long long>(got));
    std::uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void WriteLittleEndian(FileRecord& record, std::uint32_t value, int n) {
    unsigned char bytes[4];
    // Byte i takes bits 8i to 8i + 7, lowest byte first.
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    std::size_t put = std::fwrite(bytes, 1, static_cast<std::size_t>(n), record.stream);
    Advance(record, static_cast<long long>(put));
}

struct TextRead {
    DXString text;     // at most the first kMaxTextLength bytes
    long long length;  // every byte read before the one that ended the text
    int end;           // the byte that ended the text, EOF at the end of the file
};

// Reads bytes until the end of the file or a byte for which ends(byte) holds; that byte is
// consumed but not part of the text.
template <typename Ends>
TextRead ReadText(std::FILE* stream, Ends ends) {
    // One extra byte for the NUL after kMaxTextLength kept bytes.
    char buffer[kMaxTextLength + 1];
    int kept = 0;
    long long length = 0;
    int c;
    // Bytes past kMaxTextLength are still read and counted in length, so the stream moves past the
    // whole text even when the result is cut.
    while ((c = std::fgetc(stream)) != EOF && !ends(c)) {
        ++length;
        if (kept < kMaxTextLength) buffer[kept++] = static_cast<char>(c);
    }
    buffer[kept] = '\0';
    // c is EOF or the byte that ended the text, which ReadLine uses to tell a CR from an LF.
    return TextRead{DXString(buffer), length, c};
}

void ReportCut(const char* operation, const FileRecord& record, const TextRead& read) {
    // Only a text whose length passed the limit is reported, and only when a log is set.
    if (read.length <= kMaxTextLength || g_limitLog == nullptr) return;
    DXString line(operation);
    line.Append(" : text longer than 1023 characters cut in ");
    line.Append(record.path);
    g_limitLog(line);
}

// The text's bytes, then the ending; the position counts the text bytes the stream took plus
// the whole ending.
void WriteText(int handle, const DXString& text, const char* ending, int endingLength) {
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return;
    std::size_t put =
        std::fwrite(text.CStr(), 1, static_cast<std::size_t>(text.Length()), record->stream);
    std::fwrite(ending, 1, static_cast<std::size_t>(endingLength), record->stream);
    Advance(*record, static_cast<long long>(put) + endingLength);
}

}  // namespace

void SetFileLimitLog(void (*log)(const DXString& line)) {
    g_limitLog = log;
}

void CreateFileTable() {
    // Any existing table is deleted first, so its streams are closed and its temporary files
    // removed before an empty table replaces it.
    DeleteFileTable();
    g_table = std::make_unique<FileTable>();
}

void DeleteFileTable() {
    if (!g_table) return;
    for (auto& slot : g_table->slots) {
        if (slot) {
            DestroyRecord(*slot);
            slot.reset();
        }
    }
#ifdef __EMSCRIPTEN__
    // The written flags outlive the slot resets above, so each flagged slot triggers a save here.
    for (std::size_t i = 0; i < g_table->written.size(); ++i) SaveIfWritten(i);
#endif
    g_table->count = 0;
    g_table.reset();
}

int RegisterFileEntry(std::FILE* stream, const DXString& path, int kind, int temporary) {
    // Gives handle 0, which names nothing.
    if (!g_table || g_table->count >= kFileTableSlots) return 0;
    std::int32_t size = 0;
    if (stream != nullptr) {
        // The size comes from a seek to the end, and the earlier position is then restored, or 0
        // if ftell failed. A failed ftell stores size 0, and files past the int32 range read as
        // its maximum.
        long here = std::ftell(stream);
        if (std::fseek(stream, 0, SEEK_END) == 0) size = ClampToInt32(std::ftell(stream));
        if (size < 0) size = 0;
        std::fseek(stream, here < 0 ? 0 : here, SEEK_SET);
    }
    // The first free slot wins, so a freed handle number is reused by the next open.
    for (int i = 0; i < kFileTableSlots; ++i) {
        auto& slot = g_table->slots[static_cast<std::size_t>(i)];
        if (slot) continue;
        slot.reset(new FileRecord{stream, path, 0, size, kind, nullptr, temporary});
        ++g_table->count;
#ifdef __EMSCRIPTEN__
        g_table->written[static_cast<std::size_t>(i)] = false;
#endif
        // 1-based: slot 0 is handle 1.
        return i + 1;
    }
    return 0;
}

FileRecord* GetFileRecord(int handle) {
    // Out-of-range handles and empty slots both give null.
    if (!g_table || handle < 1 || handle > kFileTableSlots) return nullptr;
    return g_table->slots[static_cast<std::size_t>(handle - 1)].get();
}

void ReleaseFileEntry(int handle) {
    FileRecord* record = GetFileRecord(handle);
    if (record == nullptr) return;
    CloseStreamAndSearch(*record);
    // The slot is emptied only after its stream is closed.
    g_table->slots[static_cast<std::size_t>(handle - 1)].reset();
    --g_table->count;
#ifdef __EMSCRIPTEN__
    SaveIfWritten(static_cast<std::size_t>(handle - 1));
#endif
}

int OpenFileRead(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(), TableFault());
    return OpenWithMode(path, "rb", 0);
}

int OpenFileWrite(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(), TableFault());
    // wb+ creates the file or empties an existing one, and allows both reading and writing.
    return OpenWithMode(path, "wb+", 0);
}

int OpenFileUpdate(const DXString& path) {
    VEMTRAX_CHECK_NAME(path.CStr(), TableFault());
    // rb+ opens an existing file for reading and writing without emptying it, and fails if the
    // file does not exist.
    return OpenWithMode(path, "rb+", 0);
}

int CreateTempFile(const DXString& name) {
    VEMTRAX_CHECK_NAME(name.CStr(), TableFault());
    // Returns 0 without a table before ResolvePathKey is asked for the directory.
    if (!g_table) return 0;
    // Append, not Concat: a path may be longer than Concat's 255 characters.
    DXString path = ResolvePathKey("tempdir");
    path.Append(name);
    // temporary = 1 marks the file for removal from disk when the table is deleted.
    return OpenWithMode(path, "wb+", 1);
}

int CreateUniqueTempFile() {
    VEMTRAX_CHECK_CALL(TableFault());
    if (!g_table || g_table->count >= kFileTableSlots) return 0;
    std::string made;
    // made receives the path the platform chose, which becomes the record's path.
    std::FILE* stream =
        platform::CreateUniqueTempStream(ResolvePathKey("tempdir").CStr(), "VEM", made);
    if (stream == nullptr) return 0;
    int handle = RegisterFileEntry(stream, DXString(made.c_str()), kFileKindFile, 1);
    // When no slot takes it, the stream is closed and the new file removed, so no stray file is
    // left.
    if (handle == 0) {
        std::fclose(stream);
        platform::RemoveFile(made.c_str());
    }
    return handle;
}

void CloseFile(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, FileFault(handle, false)));
    FileRecord* record = GetFileRecord(handle);
    if (record == nullptr) return;
    // An ordinary file loses its slot. A temporary one keeps it with a closed stream and zero
    // position and size, so FilePath still answers for the handle, while reads and writes refuse
    // it.
    if (record->temporary == 0) {
        ReleaseFileEntry(handle);
        return;
    }
    CloseStreamAndSearch(*record);
    record->position = 0;
    record->size = 0;
}

int FilePosition(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, false));
    FileRecord* record = GetFileRecord(handle);
    return record != nullptr ? record->position : 0;
}

int SeekFile(int handle, int offset) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = GetFileRecord(handle);
    if (record == nullptr || record->stream == nullptr) return 0;
    std::fseek(record->stream, offset, SEEK_SET);
    // The position is taken back from ftell rather than from offset, so a failed fseek leaves the
    // tracked position where the stream really is. If ftell fails, the old value stays.
    long now = std::ftell(record->stream);
    if (now >= 0) record->position = ClampToInt32(now);
    return record->position;
}

int FileLength(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, false));
    FileRecord* record = GetFileRecord(handle);
    return record != nullptr ? record->size : 0;
}

bool EndOfFile(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, false));
    FileRecord* record = GetFileRecord(handle);
    // Compares the tracked position with the size measured at registration, not the stream's
    // end-of-file flag.
    return record != nullptr && record->position >= record->size;
}

int BytesLeft(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, false));
    FileRecord* record = GetFileRecord(handle);
    if (record == nullptr || record->kind != kFileKindFile) return 0;
    // Size 10 and position 4 give 6; a position past the size gives a negative count.
    return ClampToInt32(static_cast<long long>(record->size) - record->position);
}

DXString FilePath(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, false));
    FileRecord* record = GetFileRecord(handle);
    return record != nullptr ? record->path : DXString();
}

int ReadByte(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return 0;
    int c = std::fgetc(record->stream);
    // The position moves by 1 even when fgetc meets the end of the file. A byte comes back as 0 to
    // 255, and EOF comes back as 0.
    Advance(*record, 1);
    return c == EOF ? 0 : c;
}

int ReadShort(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return 0;
    // Not sign-extended: bytes 0xFF 0xFF give 65535.
    return static_cast<int>(ReadLittleEndian(*record, 2));
}

int ReadInt(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return 0;
    // The cast to int32 makes the top bit the sign, so four 0xFF bytes give -1.
    return static_cast<std::int32_t>(ReadLittleEndian(*record, 4));
}

float ReadFloat(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return 0.0f;
    // The four bytes are the float's bit pattern, copied with memcpy, not converted.
    std::uint32_t bits = ReadLittleEndian(*record, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

DXString ReadString(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return DXString();
    TextRead read = ReadText(record->stream, [](int c) { return c == 0; });
    ReportCut("ReadString", *record, read);
    // The + 1 counts the NUL that ended the text and is added at the end of the file too.
    Advance(*record, read.length + 1);
    return read.text;
}

DXString ReadLine(int handle) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return DXString();
    TextRead read = ReadText(record->stream, [](int c) { return c == '\r' || c == '\n'; });
    ReportCut("ReadLine", *record, read);
    long long advance = read.length + 1;
    // A CR followed by LF is one ending, and both bytes count. After a lone CR, the next byte is
    // pushed back for the next read, so "ab\r\ncd" gives "ab" and moves the position by 4.
    if (read.end == '\r') {
        int next = std::fgetc(record->stream);
        if (next == '\n') {
            ++advance;
        } else if (next != EOF) {
            std::ungetc(next, record->stream);
        }
    }
    Advance(*record, advance);
    return read.text;
}

int ReadBlock(void* buffer, int handle, int offset, int count) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    // offset is into buffer, not into the file; buffer must hold offset + count bytes.
    if (record == nullptr || buffer == nullptr || offset < 0 || count <= 0) return 0;
    std::size_t got = std::fread(static_cast<unsigned char*>(buffer) + offset, 1,
                                 static_cast<std::size_t>(count), record->stream);
    Advance(*record, static_cast<long long>(got));
    return static_cast<int>(got);
}

int ReadMemoryBlock(int block, int handle, int offset, int length) {
    VEMTRAX_CHECK2(block, BlockFault(block), handle, FileFault(handle, true));
    VEMTRAX_CHECK_QUIET();
    void* data = MemoryBlockAddress(block);
    int size = MemoryBlockSize(block);
    if (data == nullptr || offset < 0 || offset >= size || length <= 0) return 0;
    // Cut at the block's end: size 100, offset 90 and length 20 read 10 bytes.
    if (length > size - offset) length = size - offset;
    return ReadBlock(data, handle, offset, length);
}

void WriteByte(int handle, int value) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return;
    // Only the low 8 bits are written, so 300 writes 44.
    std::fputc(value & 0xFF, record->stream);
    Advance(*record, 1);
}

void WriteShort(int handle, int value) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return;
    // The low 16 bits, lowest byte first, as ReadShort assembles them.
    WriteLittleEndian(*record, static_cast<std::uint32_t>(value), 2);
}

void WriteInt(int handle, std::int32_t value) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return;
    WriteLittleEndian(*record, static_cast<std::uint32_t>(value), 4);
}

void WriteFloat(int handle, float value) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    if (record == nullptr) return;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(*record, bits, 4);
}

void WriteString(int handle, const DXString& text) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    // The NUL after the text is the byte ReadString stops at.
    WriteText(handle, text, "", 1);  // the literal's own NUL
}

void WriteLine(int handle, const DXString& text) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    // CR LF, which ReadLine takes as a single ending.
    WriteText(handle, text, "\r\n", 2);
}

int WriteBlock(const void* buffer, int handle, int offset, int count) {
    VEMTRAX_CHECK(handle, FileFault(handle, true));
    FileRecord* record = StreamRecord(handle);
    // As in ReadBlock, offset is into buffer, which must hold offset + count bytes.
    if (record == nullptr || buffer == nullptr || offset < 0 || count <= 0) return 0;
    std::size_t put = std::fwrite(static_cast<const unsigned char*>(buffer) + offset, 1,
                                  static_cast<std::size_t>(count), record->stream);
    Advance(*record, static_cast<long long>(put));
    return static_cast<int>(put);
}

int WriteMemoryBlock(int block, int handle, int offset, int length) {
    VEMTRAX_CHECK2(block, BlockFault(block), handle, FileFault(handle, true));
    VEMTRAX_CHECK_QUIET();
    const void* data = MemoryBlockAddress(block);
    int size = MemoryBlockSize(block);
    if (data == nullptr || offset < 0 || offset >= size || length <= 0) return 0;
    // Cut at the block's end, as in ReadMemoryBlock.
    if (length > size - offset) length = size - offset;
    return WriteBlock(data, handle, offset, length);
}

}  // namespace vemtrax
