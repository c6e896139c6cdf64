// Process entry and the process-wide state it sets (engine-internal).
#pragma once

#include "engine/shell/shell.h"
#include "engine/shell/shell_state.h"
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

// Fields of ShellModule (shell_state.h).
extern HINSTANCE& AppInstance;
extern int& AppShowCommand;
extern DXString& AppCommandLine;
extern BYTE& AppActive;

}  // namespace vemtrax
