// The main window: creation, its procedure and its state (engine-internal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shell/shell.h"
#include "platform/window/window.h"

namespace vemtrax {

constexpr char kWindowClassName[] = "Vemtrax";
constexpr std::size_t kWindowTitleSize = 80;  // 79 characters and the terminator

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

extern HWND MainWindow;
extern HCURSOR CurrentCursor;
extern int WindowWidth;  // outer size
extern int WindowHeight;
extern int WindowX;  // centred position
extern int WindowY;
extern DWORD WindowStyle;
extern int WindowMode;  // the mode CreateDXWindow was last called with
extern char WindowTitle[kWindowTitleSize];

}  // namespace vemtrax
