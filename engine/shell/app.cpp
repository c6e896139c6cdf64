/*
 * Keeps the shell's process-wide state in one ShellState object and gives each field a global
 * reference name, so code using those names reads and writes that object; also returns the stored
 * command line and joins argv.
 */
#include "engine/shell/app.h"

#include <cstring>
#include <string>

#include "engine/shell/frame_update.h"
#include "engine/shell/window.h"

namespace vemtrax {

ShellState ShellModule;

// Each name is a reference into ShellModule, so writing through it changes ShellModule itself.
HINSTANCE& AppInstance = ShellModule.AppInstance;
int& AppShowCommand = ShellModule.AppShowCommand;
DXString& AppCommandLine = ShellModule.AppCommandLine;
BYTE& AppActive = ShellModule.AppActive;
HWND& MainWindow = ShellModule.MainWindow;
HCURSOR& CurrentCursor = ShellModule.CurrentCursor;
int& WindowWidth = ShellModule.WindowWidth;
int& WindowHeight = ShellModule.WindowHeight;
int& WindowX = ShellModule.WindowX;
int& WindowY = ShellModule.WindowY;
DWORD& WindowStyle = ShellModule.WindowStyle;
int& WindowMode = ShellModule.WindowMode;
char (&WindowTitle)[kWindowTitleSize] = ShellModule.WindowTitle;
DWORD& FrameCounter = ShellModule.FrameCounter;
DWORD& FramesPerSecond = ShellModule.FramesPerSecond;
BYTE& RestorePending = ShellModule.RestorePending;

DXString GetAppCommandLine() {
    return DXString(AppCommandLine.CStr());
}

DXString JoinCommandLine(int argc, const char* const* argv) {
    std::string text;
    // Skips the program path at index 0 and stops at the first null entry; {"game","-w","800"}
    // gives "-w 800", and a null argv or argc of 1 gives an empty string.
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] == nullptr) break;
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return DXString(text.c_str());
}

}  // namespace vemtrax
