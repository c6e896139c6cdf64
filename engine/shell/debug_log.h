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
void DebugLog(const DXString& line);

/// Closes the log if it is open (device shutdown). Closing twice is harmless.
void CloseDebugLog();

/// @}

}  // namespace vemtrax
