// Process entry and the process-wide state it sets (engine-internal).
#pragma once

#include "engine/shell/shell.h"
#include "platform/window/window.h"

namespace vemtrax {

// The Windows-style entry: records the command line, the show command and the instance, clears
// the key tables, marks the application active, runs GameMain and tears the engine down.
// Returns 0.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);

// Provided by the umbrella library: registers every linked subsystem's lifecycle steps. The
// engine's main() calls it before WinMain; a test that drives a subsystem calls it itself.
void RegisterEngineModules();

// The arguments after the program path, joined by single spaces.
DXString JoinCommandLine(int argc, const char* const* argv);

// Set by WinMain. Before it runs they hold the program's module and a normal show command, so
// that a window can be opened without it (tests do).
extern HINSTANCE AppInstance;
extern int AppShowCommand;
extern DXString AppCommandLine;
// 1 while the window is not minimized.
extern BYTE AppActive;

}  // namespace vemtrax
