// The file-system stand-in: path attributes, the working directory, directory creation and removal,
// copy and delete, the temporary directory and unique temporary files, directory searches and
// replacing the process with another program. POSIX underneath; the engine's file operations call
// only this.
#pragma once

#include <cstdio>
#include <string>

namespace vemtrax::platform {

// TMPDIR when it is set and not empty, else "/tmp"; always ends in '/'.
std::string TempDirectoryPath();
// The stand-ins for the Windows system and Windows directories: "/usr/lib" holds the system's
// shared libraries (what the system directory holds), "/usr" is the tree they belong to. Neither
// ends in '/'.
std::string SystemDirectoryPath();
std::string OsDirectoryPath();

// The process's working directory, whatever its length; empty when it cannot be read.
std::string WorkingDirectoryPath();
bool SetWorkingDirectory(const char* path);

// 0 = nothing at path, 1 = a file (anything that is not a directory), 2 = a directory.
int PathKind(const char* path);

// fopen that, like the Windows runtime, refuses to open a directory as a stream.
std::FILE* OpenFileStream(const char* path, const char* mode);

// Creates a new empty file named prefix + six random characters + ".tmp" in dir (which ends in
// '/') with O_CREAT|O_EXCL, so no other process can take the same name; opens it "wb+". Returns
// null when no file could be made; otherwise pathOut receives the full name.
std::FILE* CreateUniqueTempStream(const std::string& dir, const char* prefix, std::string& pathOut);

bool MakeOneDirectory(const char* path);  // the parent must exist
bool RemoveEmptyDirectory(const char* path);
// Replaces an existing destination; fails for a source that is not a regular file and when
// source and destination are the same file (which would otherwise be truncated to nothing).
bool CopyFileReplacing(const char* source, const char* destination);
bool RemoveFile(const char* path);  // files only, never directories

// Replaces the process with the program at path, given argv = { path } and no shell. Pending
// output of every C stream is flushed first, since exec would drop it. Returns -1 only when the
// program cannot be started.
int ReplaceProcess(const char* path);

// A directory search yields "." and ".." first, then the other entries in the order the system
// reports them, as bare names. A search of something that cannot be opened yields nothing.
struct DirectorySearch;
DirectorySearch* BeginDirectorySearch(const char* path);  // never null
bool NextDirectoryEntry(DirectorySearch* search, std::string& name);
void EndDirectorySearch(DirectorySearch* search);  // null is allowed

#ifdef __EMSCRIPTEN__
// In a browser the working directory is a folder the page keeps in IndexedDB: this copies what
// changed there into the browser's storage, in the background, so that it survives a reload.
// Called once a write is complete (a written file closed, a copy, a removal, a directory made or
// removed). While a copy runs, further calls add one more copy after it, not one each.
void SaveChangedFiles();
#endif

}  // namespace vemtrax::platform
