// The main window: creation, its procedure and its state (engine-internal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shell/shell.h"
#include "engine/shell/shell_state.h"
#include "platform/window/window.h"

namespace vemtrax {

constexpr char kWindowClassName[] = "Vemtrax";

constexpr UINT kWindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;  // 0x2B
constexpr HBRUSH kWindowBackgroundBrush = 5;
constexpr DWORD kFullScreenStyle = WS_POPUP;
constexpr DWORD kWindowStyleMinMax = 0x00CB0000u;  // caption, system menu, minimize, maximize
constexpr DWORD kWindowStylePlain = 0x00C80000u;   // caption and system menu
constexpr UINT_PTR kFrameTimerId = 0;
constexpr UINT kFrameTimerPeriod = 1000;

// Registers the class and opens the window, replacing any earlier one. Mode 1 is full screen,
// any other mode a window; width and height are the client size. Ends the process through
// RuntimeError when the class or the window cannot be made.
void CreateDXWindow(int width, int height, int mode, std::uint8_t allowMinMax);

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetMainWindow();

// Fields of ShellModule (shell_state.h).
extern HWND& MainWindow;
extern HCURSOR& CurrentCursor;
extern int& WindowWidth;
extern int& WindowHeight;
extern int& WindowX;
extern int& WindowY;
extern DWORD& WindowStyle;
extern int& WindowMode;
extern char (&WindowTitle)[kWindowTitleSize];

}  // namespace vemtrax
