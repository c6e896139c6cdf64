/// \file
/// The debug log: plain lines appended to "debug.log" in the current directory.
#pragma once

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup shell
/// @{

/// Writes the line's characters unchanged plus one newline and flushes, so the line is on disk
/// when the call returns. The first line of a run creates the file anew (earlier contents are
/// lost); a line after CloseDebugLog reopens it for appending, so nothing logged in this run is
/// lost. When the file cannot be opened the line is dropped and the next line tries again.
///
/// The engine writes its own lines here too. In the checking mode (the environment variable
/// VEMTRAX_CHECK=1 at start, or a Debug build unless VEMTRAX_CHECK=0) a public call on a handle
/// that names nothing or the wrong kind of thing, or that needs SetGraphicMode and comes before
/// it, writes one line per call site and handle, e.g. "check: DrawImage(4242): no image has this
/// handle (from mygame+0x1a2b)"; the offset is the call's, for addr2line. The call's result is
/// the same as without the mode. After 4096 such lines one more says further ones are dropped.
void DebugLog(const DXString& line);

/// Closes the log if it is open (device shutdown). Closing twice is harmless.
void CloseDebugLog();

/// @}

}  // namespace vemtrax
