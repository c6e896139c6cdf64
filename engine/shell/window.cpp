/*
 * Opens and runs the main window and keeps its state in ShellModule. CreateDXWindow drops any
 * earlier window and class, picks the size and style from the mode, centres the window on the
 * desktop, records its client size and starts the frame timer. WindowProc then turns messages into
 * shared state: activity, key tables and queue, mouse position and a new client size. The setters
 * store the title, resize policy, icon and cursor, and apply them to the window where the code
 * does so. WindowResized consumes the notice that WM_SIZE raises, while ResizePending stays set
 * for the frame update.
 */
#include "engine/shell/window.h"

#include <cstring>

#include "engine/input/input_devices.h"
#include "engine/shell/app.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/lifecycle.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

HWND GetMainWindow() {
    return MainWindow;
}

void CreateDXWindow(int width, int height, int mode, std::uint8_t allowMinMax) {
    // The old window and class go first, so that RegisterClassExA below can register the class
    // name again on a later call.
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
    UnregisterClassA(kWindowClassName, AppInstance);

    CurrentCursor = LoadCursorA(nullptr, IDC_ARROW);

    WindowMode = mode;
    if (mode == 1) {
        WindowWidth = width;
        WindowHeight = height;
    } else {
        // A windowed mode takes width and height as the client size and adds the frame. If
        // SM_CXDLGFRAME were 3 and SM_CYCAPTION 19, a 640x480 client would give 646x504.
        WindowWidth = width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
        WindowHeight =
            height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    }

    if (mode == 1) {
        WindowStyle = kFullScreenStyle;
    } else {
        WindowStyle = allowMinMax != 0 ? kWindowStyleMinMax : kWindowStylePlain;
        // A policy that lets the user resize the window gives it the sizing border.
        if (ShellModule.WindowResizing != kWindowFixed) WindowStyle |= WS_THICKFRAME;
    }

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.style = kWindowClassStyle;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = AppInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = CurrentCursor;
    windowClass.hbrBackground = kWindowBackgroundBrush;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    windowClass.hIconSm = nullptr;
    if (RegisterClassExA(&windowClass) == 0) {
        RuntimeError("CreateDXWindow : Cannot register window class", GetLastWindowFailure());
    }

    // The centre uses the rect AdjustWindowRect grows from the outer size. With a 1920-wide
    // desktop and an adjusted width of 652, WindowX is 960 - 326 = 634.
    RECT desktop{0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT adjusted{0, 0, WindowWidth, WindowHeight};
    AdjustWindowRect(&adjusted, WindowStyle, 1);
    WindowX = (desktop.right - desktop.left) / 2 - (adjusted.right - adjusted.left) / 2;
    WindowY = (desktop.bottom - desktop.top) / 2 - (adjusted.bottom - adjusted.top) / 2;

    HWND window = nullptr;
    if (mode == 1) {
        // Full screen ignores WindowX and WindowY and covers the whole screen from 0,0 as a
        // topmost popup.
        window = CreateWindowExA(WS_EX_TOPMOST, kWindowClassName, WindowTitle, WindowStyle, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                 nullptr, nullptr, AppInstance, nullptr);
    } else {
        window = CreateWindowExA(0, kWindowClassName, WindowTitle, WindowStyle, WindowX, WindowY,
                                 WindowWidth, WindowHeight, nullptr, nullptr, AppInstance, nullptr);
    }
    if (window == nullptr) {
        RuntimeError("CreateDXWindow : Cannot create window", GetLastWindowFailure());
    }
    // The client size is recorded so that a first WM_SIZE at this same size raises no notice. Both
    // flags start cleared for the new window.
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    ShellModule.ClientWidth = client.right;
    ShellModule.ClientHeight = client.bottom;
    ShellModule.ResizeNotice = false;
    ShellModule.ResizePending = false;
    SetWindowedLetterbox(ShellModule.WindowResizing != kWindowFixed);

    ShowWindow(window, AppShowCommand);
    UpdateWindow(window);
    // MainWindow is stored only after ShowWindow and UpdateWindow, so messages sent during them
    // still see the old value.
    MainWindow = window;
    // FrameTimerProc then runs every kFrameTimerPeriod milliseconds under timer id kFrameTimerId.
    SetTimer(window, kFrameTimerId, kFrameTimerPeriod, FrameTimerProc);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE: {
            const WORD state = LOWORD(wParam);
            // An inactive state with a nonzero high word means the window was minimized. Resources
            // are released for a reset and a restore is marked pending.
            if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
                AppActive = 1;
            } else if (state == WA_INACTIVE && HIWORD(wParam) != 0) {
                RunLifecycleEvent(LifecycleEvent::ReleaseForReset);
                AppActive = 0;
                RestorePending = 1;
            }
            return 0;
        }
        case WM_PAINT:
            // The window the paint is for: it is the main window, except while CreateDXWindow
            // has not yet stored it, and an unvalidated window would be painted again and again.
            ValidateRect(window, nullptr);
            return 0;
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_SETCURSOR:
            // Returning 1 keeps DefWindowProcA from setting a cursor of its own. A null
            // CurrentCursor leaves the pointer hidden.
            SetCursor(CurrentCursor);
            return 1;
        case WM_KEYDOWN:
            // Key codes are 0 to 255; anything larger is not a key.
            if (wParam > 255) return 0;
            KeyDownTable[wParam] = 1;
            KeyQueue[KeyQueueWrite] = static_cast<DWORD>(wParam);
            // The queue is a ring of 256 entries, so the write index wraps from 255 to 0.
            KeyQueueWrite = (KeyQueueWrite + 1) & 0xFF;
            return 0;
        case WM_KEYUP:
            if (wParam > 255) return 0;
            KeyDownTable[wParam] = 0;
            KeyUpPending[wParam] = 1;
            return 0;
        case WM_MOUSEMOVE:
            // LOWORD and HIWORD give unsigned 16-bit values, so a position left of or above the
            // client, such as -1, arrives as 65535.
            MouseX = LOWORD(static_cast<std::uintptr_t>(lParam));
            MouseY = HIWORD(static_cast<std::uintptr_t>(lParam));
            return 0;
        case WM_SIZE: {
            // Noted for WindowResized; the next frame update lets the back buffer follow where
            // the policy says so. A minimized window's empty size is no size to follow.
            const int width = LOWORD(static_cast<std::uintptr_t>(lParam));
            const int height = HIWORD(static_cast<std::uintptr_t>(lParam));
            if (width == 0 || height == 0) return 0;
            if (width == ShellModule.ClientWidth && height == ShellModule.ClientHeight) return 0;
            ShellModule.ClientWidth = width;
            ShellModule.ClientHeight = height;
            ShellModule.ResizeNotice = true;
            ShellModule.ResizePending = true;
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The terminator is written below because strncpy leaves none when the title has 79 or more
// characters.
void SetWindowTitle(const DXString& title) {
    // Longer titles are cut to what the buffer holds.
    std::strncpy(WindowTitle, title.CStr(), kWindowTitleSize - 1);
    WindowTitle[kWindowTitleSize - 1] = '\0';
    if (MainWindow != nullptr) SetWindowTextA(MainWindow, WindowTitle);
}

void SetWindowResizing(int policy) {
    // A policy outside kWindowFixed to kWindowFollow changes nothing, not even ResizePending.
    if (policy < kWindowFixed || policy > kWindowFollow) return;
    ShellModule.WindowResizing = policy;
    SetWindowedLetterbox(policy != kWindowFixed);
    // A full-screen window gets no sizing border. WindowStyle is read back so that it matches the
    // live window.
    if (MainWindow != nullptr && WindowMode != 1) {
        SetWindowSizable(MainWindow, policy != kWindowFixed ? 1 : 0);
        WindowStyle = GetWindowStyle(MainWindow);
    }
    // Into or out of kWindowFollow: the back buffer takes its size again at the next frame.
    ShellModule.ResizePending = true;
}

int GetWindowResizing() {
    return ShellModule.WindowResizing;
}

// Reading clears the notice, so each change is reported once.
bool WindowResized() {
    const bool changed = ShellModule.ResizeNotice;
    ShellModule.ResizeNotice = false;
    return changed;
}

int GetWindowClientWidth() {
    return ShellModule.ClientWidth;
}

int GetWindowClientHeight() {
    return ShellModule.ClientHeight;
}

void SetWindowIconFile(const char* fileName) {
    // A null file name puts a null icon on the class.
    HICON icon = fileName != nullptr ? LoadImageA(nullptr, fileName, IMAGE_ICON, kIconSize,
                                                  kIconSize, LR_LOADFROMFILE)
                                     : nullptr;
    SetClassLongPtrA(MainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void SetWindowIconResource(int resourceNumber) {
    // Only the low 16 bits of the number are passed as the resource identifier.
    HICON icon = LoadIconA(AppInstance, resourceNumber & 0xFFFF);
    SetClassLongPtrA(MainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void ShowMouseCursor() {
    CurrentCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Sending WM_SETCURSOR for the client area makes WindowProc apply the new cursor now, not at
    // the next mouse message.
    SendMessageA(MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(MainWindow),
                 MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
}

void HideMouseCursor() {
    CurrentCursor = nullptr;
    SendMessageA(MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(MainWindow),
                 MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
}

}  // namespace vemtrax
