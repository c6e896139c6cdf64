// Files and paths by name: attributes and sizes, the current directory, directories, copy and
// delete, running another program, directory listings (entries of the FileTable) and the path
// keys.
#pragma once

#include "engine/core/dxstring.h"

namespace vemtrax {

// "tempdir": TMPDIR, else /tmp, ending in '/'. "systemdir": /usr/lib, the system's shared
// libraries. "windowsdir": /usr, the tree of the installed system. "appdir": CurrentDirectory().
// Keys are case-sensitive; any other key gives "". No answer is cut to a fixed length.
DXString ResolvePathKey(const DXString& key);

int FileKind(const DXString& path);  // 0 nothing, 1 a file, 2 a directory
int FileSize(const DXString& path);  // 0 when it cannot be opened as a file (a directory included)
DXString CurrentDirectory();         // "" when it cannot be read
int ChangeDirectory(const DXString& path);
int MakeDirectory(const DXString& path);    // one level; the parent must exist
int DeleteDirectory(const DXString& path);  // only an empty directory
// Replaces an existing destination. Copying a file onto itself fails (and leaves it intact).
int CopyFileTo(const DXString& source, const DXString& destination);
void EraseFile(const DXString& path);  // files only; failure is not reported
// Replaces the process with the program at path (execv, no shell), argv = { path }. Pending
// output of C streams is flushed first. Returns -1 when the program cannot be started.
int RunProgram(const DXString& path);

// A listing of an existing directory, as an entry of the FileTable; 0 for anything else, when
// the table is full or does not exist. A trailing '/' on the path is accepted.
int OpenDirectory(const DXString& path);
// The next entry's bare name: "." and ".." first, then the others (subdirectories and hidden
// entries included) in the system's order; "" at the end and from then on, and for a handle
// that is not a listing.
DXString NextFileName(int handle);
void CloseDirectory(int handle);  // listings only; any other handle is ignored

}  // namespace vemtrax
