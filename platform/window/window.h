// Windows, the message queue, timers, cursors, icons, system metrics and the message box, in the
// vocabulary the shell is written in, on SDL2. SDL events become queued messages only while the
// queue is read (PeekMessageA / GetMessageA), so window procedures run inside message dispatch.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32_types.h"

struct SDL_Cursor;
struct SDL_Surface;

namespace vemtrax {

struct ModuleInstance;
using HINSTANCE = ModuleInstance*;
using HCURSOR = SDL_Cursor*;
using HICON = SDL_Surface*;
// Only stored: the device paints every pixel of the client area.
using HBRUSH = std::uintptr_t;
using ATOM = WORD;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
// The client area took a new size: wParam SIZE_RESTORED or SIZE_MAXIMIZED, lParam the client
// width (low word) and height (high word) in pixels.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;

// WM_ACTIVATE low word.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SETCURSOR hit-test code for the client area.
constexpr WORD HTCLIENT = 1;

// WM_MOUSEMOVE wParam button flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_DLGFRAME = 0x00400000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// PeekMessageA removal flags.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;

// The fixed frame metrics of this platform. Window sizing, centring and cursor placement all use
// these same numbers, so the client area always lands where the arithmetic says.
constexpr int kDialogFrameWidth = 3;
constexpr int kDialogFrameHeight = 3;
constexpr int kCaptionHeight = 22;
constexpr int kMenuHeight = 20;
constexpr int kBorderSize = 1;
constexpr int kIconSize = 32;

// Resource numbers of the system cursor and icon.
constexpr int IDC_ARROW = 32512;
constexpr int IDI_APPLICATION = 32512;

// LoadImageA.
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_LOADFROMFILE = 0x0010;

// SetClassLongPtrA index of the class icon.
constexpr int GCLP_HICON = -14;

// MessageBoxA types and results.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr int IDOK = 1;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

// The size a caller must put in cbSize: the extended class record as Windows lays it out on the
// 32-bit platform the engine was written for.
constexpr UINT kWndClassExSize = 48;

constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// The program's own module. Its resources are the ones registered in platform/resources.
HINSTANCE GetModuleHandleA(const char* moduleName);

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Fails while a window of the class still exists, or when no such class is registered.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// Width and height are the outer size, frame and caption included; captioned windows get a client
// area of the outer size less the fixed frame metrics. Windows are created hidden unless the style
// has WS_VISIBLE.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, void* menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
// The window's title as SDL holds it; empty for no window.
int GetWindowTextA(HWND window, char* buffer, int size);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Gives a captioned window a sizing border the user can drag (the style gains WS_THICKFRAME), or
// takes it away. The border takes no pixels of its own: the frame metrics stay as they are.
// Refused (0) for a popup or a window that does not exist.
BOOL SetWindowSizable(HWND window, BOOL sizable);
// Gives the client area width x height pixels (each kept within 1 to kMaxClientSize), its
// top-left corner staying, as a drag of the sizing border would; works whether or not the window
// has one. A size that differs from the current one posts WM_SIZE. 0 for no window.
constexpr int kMaxClientSize = 16384;
BOOL SetClientSize(HWND window, int width, int height);
// Outer rectangle in screen coordinates, as the window was created or last moved by the system;
// a new client size moves its right and lower edges.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// The style bits the window was created with, WS_THICKFRAME as SetWindowSizable last set it.
DWORD GetWindowStyle(HWND window);
// The desktop stands for the whole primary display; only GetWindowRect accepts it.
HWND GetDesktopWindow();
// The window that has the input focus: the last one shown or activated and not since deactivated
// or minimized; none when another program is in front.
HWND GetForegroundWindow();
BOOL IsIconic(HWND window);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
int GetSystemMetrics(int index);

// Message queue.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Waits for a message; returns 0 for the quit message, -1 for a null record, else 1.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Characters are never read from WM_CHAR in this engine: the key messages go through unchanged.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Appends a message to the queue, as the system does for input. A null window posts a message
// that belongs to no window; a window that does not exist is refused.
BOOL PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Messages waiting in the queue (posted and input; paint, timer and quit are made when read).
int QueuedMessageCount();

// Timers run from the platform clock (platform/clock). A timer due more than once when the queue
// is read fires once, and its next period starts from that moment.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Cursors. A null cursor hides the pointer over every window.
HCURSOR LoadCursorA(HINSTANCE instance, int resourceId);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Screen coordinates; a point inside the client area of one of our windows lands on that client
// point even when the desktop placed the window elsewhere.
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);

// Icons. LoadIconA reads the resource registry (or the system application icon for a null
// instance); LoadImageA reads .ico files (BMP and PNG entries) and plain image files.
HICON LoadIconA(HINSTANCE instance, int resourceId);
HICON LoadImageA(HINSTANCE instance, const char* name, UINT type, int width, int height,
                 UINT flags);
LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);
// The icon the window currently shows (its class icon).
HICON GetWindowIcon(HWND window);

// Modules that follow a window (the GPU device follows its window's minimize and destruction)
// subscribe here, so this module calls nobody by name. Observers run on the thread that reads
// the queue, when the change is seen.
enum class WindowChange { Activated, Deactivated, Minimized, Restored, CloseRequested, Destroying };
using WindowObserver = std::function<void(HWND window, WindowChange change)>;
// Returns an id for RemoveWindowObserver.
int AddWindowObserver(WindowObserver observer);
void RemoveWindowObserver(int id);

// Shows a modal box, or writes "caption: text" to stderr when no display can show one or when the
// environment variable VEMTRAX_NO_MESSAGE_BOX is set. While the box waits for its click, SIGTERM
// and SIGINT end the process with exit code 1, as closing the box and giving up would, so that a
// script or a CI job can still stop a program that shows one. In a browser no box can wait without
// stopping the page: the line goes to the console and the debug log, and the answer is IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Why the latest failing call of this module failed, as one line for a person (with SDL's own
// reason where SDL refused); empty while no call has failed. Calls that succeed leave it as it
// is, so read it right after a call reported its failure. Covers RegisterClassExA and
// CreateWindowExA.
const char* GetLastWindowFailure();

}  // namespace vemtrax
