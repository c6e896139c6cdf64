// The shell's module state in one record, so that a test resets the module in one statement
// (ShellModule = ShellState{}); app.h, window.h and frame_update.h name its fields through
// references (engine-internal).
#pragma once

#include <cstddef>

#include "engine/core/dxstring.h"
#include "platform/window/window.h"

namespace vemtrax {

constexpr std::size_t kWindowTitleSize = 80;  // 79 characters and the terminator

struct ShellState {
    // Set by WinMain. Before it runs they hold the program's module and a normal show command, so
    // that a window can be opened without it (tests do).
    HINSTANCE AppInstance = GetModuleHandleA(nullptr);
    int AppShowCommand = SW_SHOWNORMAL;
    DXString AppCommandLine;
    BYTE AppActive = 1;  // 1 while the window is not minimized

    // The main window.
    HWND MainWindow = nullptr;
    HCURSOR CurrentCursor = nullptr;
    int WindowWidth = 0;  // outer size
    int WindowHeight = 0;
    int WindowX = 0;  // centred position
    int WindowY = 0;
    DWORD WindowStyle = 0;
    int WindowMode = 0;  // the mode CreateDXWindow was last called with
    char WindowTitle[kWindowTitleSize] = "Vemtrax";
    int WindowResizing = 0;  // SetWindowResizing's policy
    int ClientWidth = 0;     // the client size last seen
    int ClientHeight = 0;
    bool ResizeNotice = false;   // a new client size WindowResized has not reported yet
    bool ResizePending = false;  // the back buffer may have to follow the window or the policy

    // The frame update.
    DWORD FrameCounter = 0;
    DWORD FramesPerSecond = 0;
    BYTE RestorePending = 0;
    MSG PumpedMessage{};
    bool QuitSeen = false;  // the last UpdateFrame returned 0 for a quit message
};
extern ShellState ShellModule;

}  // namespace vemtrax
