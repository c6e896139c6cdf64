/// \file
/// Files and paths by name: attributes and sizes, the current directory, directories, copy and
/// delete, running another program, directory listings (entries of the FileTable) and the path
/// keys.
#pragma once

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup core
/// @{

/// A system folder by key. "tempdir": TMPDIR, else /tmp, ending in '/'. "systemdir": /usr/lib,
/// the system's shared libraries. "windowsdir": /usr, the tree of the installed system. "appdir":
/// CurrentDirectory(). Keys are case-sensitive; any other key gives "". No answer is cut to a
/// fixed length.
DXString ResolvePathKey(const DXString& key);

/// What is at path: 0 nothing (or it cannot be examined), 1 a file, 2 a directory.
int FileKind(const DXString& path);
/// The file's size in bytes (at most INT_MAX); 0 when it cannot be opened as a file (a directory
/// included).
int FileSize(const DXString& path);
/// The process's working directory as an absolute path; "" when it cannot be read.
DXString CurrentDirectory();
/// Makes path the working directory: 1 when done, 0 when not.
int ChangeDirectory(const DXString& path);
/// Makes one directory level (the parent must exist): 1 when made, 0 when not (it exists
/// already, no parent, no permission).
int MakeDirectory(const DXString& path);
/// Deletes an empty directory: 1 when deleted, 0 when not (not empty, missing, not a directory).
int DeleteDirectory(const DXString& path);
/// Copies a file, replacing an existing destination: 1 when copied, 0 when not. Copying a file
/// onto itself fails (and leaves it intact).
int CopyFileTo(const DXString& source, const DXString& destination);
/// Deletes a file (files only); failure is not reported.
void EraseFile(const DXString& path);
/// Replaces the process with the program at path (execv, no shell), argv = { path }. Pending
/// output of C streams is flushed first. Returns only when the program cannot be started, with -1.
int RunProgram(const DXString& path);

/// A listing of an existing directory, as an entry of the FileTable: its handle, or 0 for
/// anything that is not a directory, when the table is full or does not exist. A trailing '/' on
/// the path is accepted.
int OpenDirectory(const DXString& path);
/// The next entry's bare name: "." and ".." first, then the others (subdirectories and hidden
/// entries included) in the system's order; "" at the end and from then on, and for a handle
/// that is not a listing.
DXString NextFileName(int handle);
/// Ends a listing and frees its slot. Listings only; any other handle is ignored.
void CloseDirectory(int handle);

/// @}

}  // namespace vemtrax
