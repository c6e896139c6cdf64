/*
 * Maps file and path operations by name onto the platform layer, turning its bool results into 1
 * or 0 and its std::string answers into DXString. Directory listings are FileTable entries of
 * listing kind with no stream: OpenDirectory registers one, NextFileName starts the platform
 * search on its first call and keeps it in the record, and CloseDirectory frees the slot through
 * ReleaseFileEntry, which ends the search.
 */
#include "engine/core/file_system.h"

#include <cstdio>
#include <string>

#include "engine/core/file_streams.h"
#include "engine/shell/checking.h"
#include "platform/filesystem/filesystem.h"

namespace vemtrax {

namespace {

DXString FromStd(const std::string& s) {
    return DXString(s.c_str());
}

// Gives the record only for a listing, so a file handle passed to NextFileName or CloseDirectory
// acts like one that names nothing.
FileRecord* ListingRecord(int handle) {
    FileRecord* record = GetFileRecord(handle);
    return record != nullptr && record->kind == kFileKindListing ? record : nullptr;
}

// For the checking mode: null when the handle names a listing.
const char* ListingFault(int handle) {
    const FileRecord* record = GetFileRecord(handle);
    if (record == nullptr) return "no directory listing has this handle";
    return record->kind == kFileKindListing ? nullptr
                                            : "the handle names a file, not a directory listing";
}

}  // namespace

DXString ResolvePathKey(const DXString& key) {
    if (key.Equals("tempdir")) return FromStd(platform::TempDirectoryPath());
    if (key.Equals("systemdir")) return FromStd(platform::SystemDirectoryPath());
    if (key.Equals("windowsdir")) return FromStd(platform::OsDirectoryPath());
    if (key.Equals("appdir")) return CurrentDirectory();
    return DXString();
}

int FileKind(const DXString& path) {
    return platform::PathKind(path.CStr());
}

int FileSize(const DXString& path) {
    std::FILE* stream = platform::OpenFileStream(path.CStr(), "rb");
    if (stream == nullptr) return 0;
    long size = 0;
    if (std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
    std::fclose(stream);
    if (size < 0) return 0;
    // A failed ftell (-1) gives 0, and a size past INT_MAX is clamped: a 3 GB file answers
    // 0x7FFFFFFF rather than a negative int.
    return size > 0x7FFFFFFFL ? 0x7FFFFFFF : static_cast<int>(size);
}

DXString CurrentDirectory() {
    return FromStd(platform::WorkingDirectoryPath());
}

int ChangeDirectory(const DXString& path) {
    return platform::SetWorkingDirectory(path.CStr()) ? 1 : 0;
}

int MakeDirectory(const DXString& path) {
    return platform::MakeOneDirectory(path.CStr()) ? 1 : 0;
}

int DeleteDirectory(const DXString& path) {
    return platform::RemoveEmptyDirectory(path.CStr()) ? 1 : 0;
}

int CopyFileTo(const DXString& source, const DXString& destination) {
    return platform::CopyFileReplacing(source.CStr(), destination.CStr()) ? 1 : 0;
}

void EraseFile(const DXString& path) {
    platform::RemoveFile(path.CStr());
}

int RunProgram(const DXString& path) {
    return platform::ReplaceProcess(path.CStr());
}

int OpenDirectory(const DXString& path) {
    // Only kind 2, a directory as FileKind reports it, gets a listing; files and missing paths
    // answer 0 without taking a slot.
    if (platform::PathKind(path.CStr()) != 2) return 0;
    return RegisterFileEntry(nullptr, path, kFileKindListing, 0);
}

DXString NextFileName(int handle) {
    VEMTRAX_CHECK(handle, ListingFault(handle));
    FileRecord* record = ListingRecord(handle);
    if (record == nullptr) return DXString();
    // The search starts at the first call and is kept even when it cannot be opened, so that
    // every later call answers "" too.
    if (record->search == nullptr)
        record->search = platform::BeginDirectorySearch(record->path.CStr());
    std::string name;
    // A false answer, at the end of the entries or from a search that could not begin, gives "".
    if (!platform::NextDirectoryEntry(record->search, name)) return DXString();
    return FromStd(name);
}

void CloseDirectory(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, ListingFault(handle)));
    // Without this check, a file handle would reach ReleaseFileEntry and have its stream closed
    // and its slot freed.
    if (ListingRecord(handle) == nullptr) return;
    ReleaseFileEntry(handle);
}

}  // namespace vemtrax
