/*
 * Emulates a subset of the Win32 windowing and message API on SDL2, with each SDL_Window pointer
 * serving as the HWND. Registered classes, window records, a deque of posted messages, timers,
 * observers and an icon cache all live in file-scope state here. PeekMessageA drives everything:
 * it pumps SDL events, and Translate turns them into posted key, mouse, activation, size and close
 * messages. It then returns queued messages first, then a pending quit, then WM_PAINT and WM_TIMER
 * messages made on demand. DispatchMessageA and SendMessageA call the class's window procedure
 * directly, and SDL video starts lazily on the first call that needs it.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/resources/resources.h"
#include "platform/window/icons.h"
#include "platform/window/virtual_keys.h"

namespace vemtrax {

// Gives programModule a distinct address; GetModuleHandleA hands that address out as the program's
// HINSTANCE, and LoadIconA checks for it.
struct ModuleInstance {
    int unused;
};

namespace {

ModuleInstance programModule{0};

// The fields copied from WNDCLASSEXA by RegisterClassExA. UnregisterClassA refuses to remove a
// record while any window still points at it.
struct WindowClass {
    std::string name;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = 0;
};

// Minimized is kept apart from Inactive so that WM_ACTIVATE carries the minimized flag in its high
// word, and so that restoring counts as a change and activates the window again.
enum class Activation { Inactive, Active, Minimized };

// The HWND handed out is `sdl` itself, so Find compares handles against it, and sdlId leads SDL
// events back to the record. rect and client are stored here rather than asked of SDL; they are
// set at creation and resized by ClientResized.
struct Window {
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    WindowClass* windowClass = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};    // outer rectangle, screen coordinates
    RECT client{};  // client rectangle, screen coordinates
    // Starts true, so a new window gets its first WM_PAINT from PeekMessageA without a call to
    // InvalidateRect.
    bool invalid = true;
    bool minimized = false;
    Activation activation = Activation::Inactive;
};

// A timer is keyed by the pair (window, id). due is a millisecond tick, compared with wrap-around
// arithmetic in TimerDue.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    TIMERPROC proc;
    DWORD due;
};

// Both vectors hold unique_ptr, so the raw pointers returned by Find and FindClass and stored in
// Window::windowClass stay valid when the vectors reallocate; a pointer dies only when its entry
// is erased.
std::vector<std::unique_ptr<WindowClass>> classes;
std::vector<std::unique_ptr<Window>> windows;
// Posted messages in arrival order. PeekMessageA takes the first one that matches the filter, so a
// filtered read can leave earlier messages behind.
std::deque<MSG> queue;
std::vector<Timer> timers;
// PostQuitMessage sets this instead of queuing a message; PeekMessageA reports WM_QUIT from it and
// clears it when the message is removed.
bool quitPending = false;
// GetLastWindowFailure's text.
std::string lastFailure;

// Pairs an observer with the id that AddWindowObserver returned and RemoveWindowObserver matches.
struct Observer {
    int id;
    WindowObserver observer;
};
std::vector<Observer> observers;
// Ids start at 1 and only count up, so a removed id is not handed out again.
int nextObserverId = 1;

// Calls every observer synchronously, in the order added. Observers added during the call are not
// told this time, because the loop walks a snapshot.
void Tell(HWND window, WindowChange change) {
    // A copy: an observer may remove itself.
    const std::vector<Observer> current = observers;
    for (const Observer& o : current) o.observer(window, change);
}
int quitCode = 0;
// Timers without a window take their ids from here upward, starting at 0x7FFF0001; the id a caller
// passes for such a timer is replaced.
UINT_PTR nextThreadTimerId = 0x7FFF0000u;
// The handle GetForegroundWindow reports. It becomes null on focus loss, hiding, minimizing or
// destruction of the foreground window.
HWND foreground = nullptr;
HCURSOR currentCursor = nullptr;
// Created once by LoadCursorA and reused for every IDC_ARROW request.
SDL_Cursor* arrowCursor = nullptr;
// Made once by LoadIconA on the first IDI_APPLICATION request.
HICON applicationIcon = nullptr;

// HICON values here are SDL surfaces, so the icon cache's unique_ptr frees them with
// SDL_FreeSurface.
struct FreeSurface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// Loaded icons are shared and live as long as the process; the cache owns them, so that they
// are freed with it at exit instead of being left behind.
struct LoadedIcon {
    int resource;             // resource number, or -1 for a file icon
    std::string path;         // file icons
    std::size_t contentHash;  // file icons: a changed file is loaded anew
    // The decoded size is part of the cache key, so one file asked for at two sizes is cached
    // twice.
    int width;
    int height;
    std::unique_ptr<SDL_Surface, FreeSurface> icon;
};
std::vector<LoadedIcon> loadedIcons;

// Only its address matters: GetDesktopWindow returns it as a handle that cannot equal any SDL
// window's address.
char desktopTag;

// The timer grain of the system: shorter periods are raised to it.
constexpr UINT kMinimumTimerPeriod = 10;

// Message times and timer due ticks all come from this one millisecond clock, so they can be
// compared with each other.
DWORD Now() {
    return platform::MillisecondTick();
}

// Returns at once once video is up; otherwise it sets the hint and starts the subsystem, returning
// false if SDL fails.
bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    SDL_SetMainReady();
    // A closed window is a message to the program, not the end of it.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// A linear search. A null handle or the handle of a destroyed window gives null, which is how the
// public calls reject stale handles.
Window* Find(HWND handle) {
    if (handle == nullptr) return nullptr;
    for (auto& window : windows) {
        if (window->sdl == handle) return window.get();
    }
    return nullptr;
}

// Leads an SDL event's window ID back to its record; gives null for windows not created here.
Window* FindBySdlId(Uint32 id) {
    for (auto& window : windows) {
        if (window->sdlId == id) return window.get();
    }
    return nullptr;
}

// Classes are keyed by name and instance together, with an exact, case-sensitive name comparison,
// so two instances may register the same name.
WindowClass* FindClass(const char* name, HINSTANCE instance) {
    if (name == nullptr) return nullptr;
    for (auto& windowClass : classes) {
        if (windowClass->instance == instance && windowClass->name == name) {
            return windowClass.get();
        }
    }
    return nullptr;
}

// What the frame takes off each side of the outer rectangle.
struct Insets {
    int left;
    int top;
    int right;
    int bottom;
};

// A dialog frame takes precedence over a thin border when both bits are set, and only a full
// caption (every WS_CAPTION bit) adds kCaptionHeight on top. Example: a style with WS_DLGFRAME and
// no full caption gets kDialogFrameWidth on the left and right and kDialogFrameHeight on the top
// and bottom.
Insets FrameInsets(DWORD style) {
    Insets insets{0, 0, 0, 0};
    int frameX = 0;
    int frameY = 0;
    if ((style & WS_DLGFRAME) != 0) {
        frameX = kDialogFrameWidth;
        frameY = kDialogFrameHeight;
    } else if ((style & WS_BORDER) != 0) {
        frameX = kBorderSize;
        frameY = kBorderSize;
    }
    insets.left = insets.right = frameX;
    insets.top = insets.bottom = frameY;
    if ((style & WS_CAPTION) == WS_CAPTION) insets.top += kCaptionHeight;
    return insets;
}

// Bounds of 0 and 0 mean no filter; otherwise the range is inclusive at both ends.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

// A null window matches messages for any window, including those posted with a null hwnd.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    return InRange(msg.message, filterMin, filterMax);
}

// The time and cursor position are stamped when the message is posted, not when it is read.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = Now();
    POINT point{0, 0};
    GetCursorPos(&point);
    msg.pt = point;
    queue.push_back(msg);
}

// Packs WM_ACTIVATE's wParam: the state in the low word, the minimized flag in the high word.
WPARAM ActivationWParam(Activation activation) {
    switch (activation) {
        case Activation::Active:
            return MAKEWPARAM(WA_ACTIVE, 0);
        case Activation::Minimized:
            return MAKEWPARAM(WA_INACTIVE, 1);
        default:
            return MAKEWPARAM(WA_INACTIVE, 0);
    }
}

// Posts only on a real change, so repeated focus events do not flood the queue. Observers hear
// Activated and Deactivated but not the move to Minimized, which MarkMinimized reports itself.
void SetActivation(Window& window, Activation activation) {
    if (window.activation == activation) return;
    window.activation = activation;
    Post(window.sdl, WM_ACTIVATE, ActivationWParam(activation), 0);
    if (activation == Activation::Active) Tell(window.sdl, WindowChange::Activated);
    if (activation == Activation::Inactive) Tell(window.sdl, WindowChange::Deactivated);
}

// Deactivates the previous foreground window first, so its WM_ACTIVATE is queued before the new
// window's. A minimized previous window keeps its Minimized state.
void Activate(Window& window) {
    Window* previous = Find(foreground);
    if (previous != nullptr && previous != &window && !previous->minimized) {
        SetActivation(*previous, Activation::Inactive);
    }
    foreground = window.sdl;
    SetActivation(window, Activation::Active);
}

// On minimize, the window gives up the foreground and its activation becomes Minimized. On restore
// it is activated again through Activate, which deactivates whichever window held the foreground.
void MarkMinimized(Window& window, bool minimized) {
    if (window.minimized == minimized) return;
    window.minimized = minimized;
    Tell(window.sdl, minimized ? WindowChange::Minimized : WindowChange::Restored);
    if (minimized) {
        if (foreground == window.sdl) foreground = nullptr;
        SetActivation(window, Activation::Minimized);
    } else {
        Activate(window);
    }
}

bool CanMinimize(const Window& window) {
    // Captioned windows need the minimize box; full-screen popups give way to other programs.
    return (window.style & WS_CAPTION) != WS_CAPTION || (window.style & WS_MINIMIZEBOX) != 0;
}

// The client area took a new size (a drag of the sizing border, a maximize, SetClientSize): its
// top-left corner stays, and the window hears of each new size once.
void ClientResized(Window& window, int width, int height) {
    // Non-positive sizes are dropped. Larger ones are capped at kMaxClientSize before the
    // comparison, so a capped size equal to the current one posts nothing.
    if (width <= 0 || height <= 0) return;
    width = std::min(width, kMaxClientSize);
    height = std::min(height, kMaxClientSize);
    if (width == window.client.right - window.client.left &&
        height == window.client.bottom - window.client.top)
        return;
    // Only right and bottom move, and the outer rectangle follows by the frame insets. Example: a
    // client of {100,130,740,610} resized to 800x600 becomes {100,130,900,730}, and rect.right
    // becomes 900 + insets.right.
    const Insets insets = FrameInsets(window.style);
    window.client.right = window.client.left + width;
    window.client.bottom = window.client.top + height;
    window.rect.right = window.client.right + insets.right;
    window.rect.bottom = window.client.bottom + insets.bottom;
    // WM_SIZE's wParam reports whether SDL sees the window maximized at this moment.
    const bool maximized = (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_MAXIMIZED) != 0;
    Post(window.sdl, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void OnWindowEvent(Window& window, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            ClientResized(window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            window.invalid = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Focus on a minimized window does not activate it; restoring does that through
            // MarkMinimized.
            if (!window.minimized) Activate(window);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (foreground == window.sdl) foreground = nullptr;
            if (!window.minimized) SetActivation(window, Activation::Inactive);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // Windows that may not minimize are restored at once and are never marked minimized.
            if (!CanMinimize(window)) {
                SDL_RestoreWindow(window.sdl);
                break;
            }
            MarkMinimized(window, true);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Maximizing is undone the same way for windows without WS_MAXIMIZEBOX.
            if ((window.style & WS_MAXIMIZEBOX) == 0) SDL_RestoreWindow(window.sdl);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            MarkMinimized(window, false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // WM_CLOSE is only posted; the window stays open until its procedure, or
            // DefWindowProcA, destroys it.
            Post(window.sdl, WM_CLOSE, 0, 0);
            Tell(window.sdl, WindowChange::CloseRequested);
            break;
        default:
            break;
    }
}

// Builds WM_MOUSEMOVE's wParam from SDL's button mask and the current Shift and Ctrl state.
WPARAM MouseKeyFlags(Uint32 buttons) {
    WPARAM flags = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0) flags |= MK_LBUTTON;
    if ((buttons & SDL_BUTTON_RMASK) != 0) flags |= MK_RBUTTON;
    if ((buttons & SDL_BUTTON_MMASK) != 0) flags |= MK_MBUTTON;
    if ((buttons & SDL_BUTTON_X1MASK) != 0) flags |= MK_XBUTTON1;
    if ((buttons & SDL_BUTTON_X2MASK) != 0) flags |= MK_XBUTTON2;
    const SDL_Keymod mods = SDL_GetModState();
    if ((mods & KMOD_SHIFT) != 0) flags |= MK_SHIFT;
    if ((mods & KMOD_CTRL) != 0) flags |= MK_CONTROL;
    return flags;
}

// Key events with window ID 0 go to the foreground window; an unknown nonzero ID drops the event.
Window* KeyTarget(Uint32 sdlId) {
    Window* window = FindBySdlId(sdlId);
    if (window == nullptr && sdlId == 0) window = Find(foreground);
    return window;
}

// Only key, mouse motion, window and quit events become messages; every other SDL event is
// discarded here.
void Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Window* window = KeyTarget(event.key.windowID);
            if (window == nullptr) return;
            const BYTE vk = VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym);
            if (vk == 0) return;
            // Repeat count 1; bit 30 = the key was already down; bit 31 = released.
            LPARAM lParam = 1;
            if (event.type == SDL_KEYUP) {
                lParam |= static_cast<LPARAM>(0xC0000000u);
            } else if (event.key.repeat != 0) {
                lParam |= static_cast<LPARAM>(0x40000000u);
            }
            Post(window->sdl, event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, lParam);
            return;
        }
        case SDL_MOUSEMOTION: {
            Window* window = FindBySdlId(event.motion.windowID);
            if (window == nullptr) return;
            // A WM_SETCURSOR with HTCLIENT in the low word is posted before each WM_MOUSEMOVE, so
            // DefWindowProcA reapplies the class cursor as the mouse moves. The coordinates are
            // client-relative and packed into 16 bits each.
            Post(window->sdl, WM_SETCURSOR, reinterpret_cast<WPARAM>(window->sdl),
                 MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
            Post(window->sdl, WM_MOUSEMOVE, MouseKeyFlags(event.motion.state),
                 MAKELPARAM(static_cast<WORD>(event.motion.x), static_cast<WORD>(event.motion.y)));
            return;
        }
        case SDL_WINDOWEVENT: {
            Window* window = FindBySdlId(event.window.windowID);
            if (window != nullptr) OnWindowEvent(*window, event.window);
            return;
        }
        case SDL_QUIT:
            // The session or a signal asks the program to end: every window is asked to close.
            for (auto& window : windows) Post(window->sdl, WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}

// Does nothing until SDL's event subsystem is up; after that it drains every pending SDL event
// through Translate in one go.
void PumpPlatformEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        Translate(event);
    }
}

// The signed difference keeps the test right across the wrap of the 32-bit tick: with due =
// 0xFFFFFFF0 and now = 0x10, now - due is 0x20, which is not negative, so the timer is due.
bool TimerDue(const Timer& timer, DWORD now) {
    return static_cast<std::int32_t>(now - timer.due) >= 0;
}

// A null cursor hides the pointer rather than showing an arrow. Before video starts the screen is
// left alone, though SetCursor still records the value.
void ApplyCursor(HCURSOR cursor) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
}

// Falls back to the application icon when the class has none.
void ApplyIcon(Window& window) {
    HICON icon = window.windowClass != nullptr ? window.windowClass->icon : nullptr;
    if (icon == nullptr) icon = LoadIconA(nullptr, IDI_APPLICATION);
    if (icon != nullptr) SDL_SetWindowIcon(window.sdl, icon);
}

// Reads the whole file. Returns false if the file cannot be opened or a read fails; an empty file
// gives an empty vector and true.
bool ReadFile(const char* path, std::vector<unsigned char>* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

// Observers are called synchronously from event handling and from window calls. The returned id is
// the one RemoveWindowObserver takes.
int AddWindowObserver(WindowObserver observer) {
    const int id = nextObserverId++;
    observers.push_back({id, std::move(observer)});
    return id;
}

// An unknown id changes nothing.
void RemoveWindowObserver(int id) {
    observers.erase(std::remove_if(observers.begin(), observers.end(),
                                   [id](const Observer& o) { return o.id == id; }),
                    observers.end());
}

// Only the program's own module is known: a null name gives programModule's address, and any other
// name gives null.
HINSTANCE GetModuleHandleA(const char* moduleName) {
    return moduleName == nullptr ? &programModule : nullptr;
}

// Rejects a record that lacks its cbSize, procedure or name, and a name already registered for the
// same instance, leaving the reason in lastFailure. Only the fields copied below are kept.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (windowClass == nullptr || windowClass->cbSize != kWndClassExSize ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpszClassName[0] == '\0') {
        lastFailure = "RegisterClassExA: the class record lacks its size, procedure or name";
        return 0;
    }
    if (const WindowClass* taken = FindClass(windowClass->lpszClassName, windowClass->hInstance)) {
        const bool open = std::any_of(windows.begin(), windows.end(),
                                      [&](const auto& w) { return w->windowClass == taken; });
        lastFailure = "RegisterClassExA: the class \"" + taken->name + "\" is already registered" +
                      (open ? " (a window of it is still open)" : "");
        return 0;
    }
    auto record = std::make_unique<WindowClass>();
    record->name = windowClass->lpszClassName;
    record->instance = windowClass->hInstance;
    record->style = windowClass->style;
    record->proc = windowClass->lpfnWndProc;
    record->icon = windowClass->hIcon;
    record->cursor = windowClass->hCursor;
    record->background = windowClass->hbrBackground;
    // The atom comes from the class count after the push, so the first class gives 0xC001. Only
    // the low 14 bits of the count are used, so atoms can repeat, and they are not used to find a
    // class.
    classes.push_back(std::move(record));
    // Atoms of registered classes live in 0xC000..0xFFFF.
    return static_cast<ATOM>(0xC000 + (classes.size() & 0x3FFF));
}

// Fails for an unknown class and while any window of the class is open; otherwise frees the
// record.
BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
    WindowClass* windowClass = FindClass(className, instance);
    if (windowClass == nullptr) return 0;
    for (auto& window : windows) {
        if (window->windowClass == windowClass) return 0;
    }
    classes.erase(std::find_if(classes.begin(), classes.end(),
                               [&](const auto& c) { return c.get() == windowClass; }));
    return 1;
}

// Parent, menu and creation parameter are ignored. width and height are the outer size: the client
// gets what remains after the insets, at least 1, and the SDL window is placed at the client's
// corner. Example: with insets of 3, 28, 3 and 3, a 646x671 window at (10,20) gets a 640x640
// client at (13,48).
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND /*parent*/, void* /*menu*/,
                     HINSTANCE instance, void* /*param*/) {
    WindowClass* windowClass = FindClass(className, instance);
    if (windowClass == nullptr) {
        lastFailure = std::string("CreateWindowExA: no class \"") +
                      (className != nullptr ? className : "") + "\" is registered";
        return nullptr;
    }
    if (!EnsureVideo()) {
        lastFailure = std::string("SDL could not start its video: ") + SDL_GetError();
        return nullptr;
    }
    // Negative sizes count as 0, which leaves a 1x1 client.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const Insets insets = FrameInsets(style);
    const int clientWidth = std::max(1, width - insets.left - insets.right);
    const int clientHeight = std::max(1, height - insets.top - insets.bottom);

    // Depth and stencil live in the GPU module's own buffers; a window without them also lets
    // Mesa's software rasterizer draw sprites as rectangles.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if ((style & WS_VISIBLE) == 0) flags |= SDL_WINDOW_HIDDEN;
    // A window without a full caption is borderless; with one, WS_THICKFRAME makes it resizable.
    if ((style & WS_CAPTION) != WS_CAPTION) {
        flags |= SDL_WINDOW_BORDERLESS;
    } else if ((style & WS_THICKFRAME) != 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if ((exStyle & WS_EX_TOPMOST) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const char* title = windowName != nullptr ? windowName : "";
    SDL_Window* sdl =
        SDL_CreateWindow(title, x + insets.left, y + insets.top, clientWidth, clientHeight, flags);
    if (sdl == nullptr) {
        // Without OpenGL the window still opens; the device then reports its own failure.
        sdl = SDL_CreateWindow(title, x + insets.left, y + insets.top, clientWidth, clientHeight,
                               flags & ~static_cast<Uint32>(SDL_WINDOW_OPENGL));
    }
    if (sdl == nullptr) {
        lastFailure = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return nullptr;
    }

    // The record is added only after SDL succeeds, so a failed call leaves nothing behind but
    // lastFailure.
    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->windowClass = windowClass;
    window->style = style;
    window->exStyle = exStyle;
    window->rect = RECT{x, y, x + width, y + height};
    window->client = RECT{x + insets.left, y + insets.top, x + insets.left + clientWidth,
                          y + insets.top + clientHeight};
    // The reference is taken before the move; the unique_ptr keeps the Window object in place
    // inside the vector.
    Window& record = *window;
    windows.push_back(std::move(window));
    ApplyIcon(record);
    // Visible windows are activated at once; hidden ones wait for ShowWindow.
    if ((style & WS_VISIBLE) != 0) Activate(record);
    return sdl;
}

// WM_DESTROY goes to the procedure before anything is torn down, so the procedure still sees a
// live window. Then the window's timers and queued messages are dropped, the foreground is
// cleared, observers hear Destroying, and the SDL window is destroyed last.
BOOL DestroyWindow(HWND handle) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    if (window->windowClass != nullptr && window->windowClass->proc != nullptr) {
        window->windowClass->proc(handle, WM_DESTROY, 0, 0);
    }
    window = Find(handle);  // the procedure may have destroyed it already
    if (window == nullptr) return 1;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == handle; }),
                 timers.end());
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
        queue.end());
    if (foreground == handle) foreground = nullptr;
    Tell(window->sdl, WindowChange::Destroying);
    SDL_DestroyWindow(window->sdl);
    windows.erase(std::find_if(windows.begin(), windows.end(),
                               [&](const auto& w) { return w.get() == window; }));
    return 1;
}

BOOL IsWindow(HWND window) {
    return Find(window) != nullptr ? 1 : 0;
}

// Returns whether the window was shown before the call, not whether the call worked. SW_HIDE
// deactivates unless minimized, the minimize commands show and then minimize, and the no-activate
// commands only show. Every other command shows, restores, maximizes for SW_SHOWMAXIMIZED, raises,
// focuses and activates.
BOOL ShowWindow(HWND handle, int command) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    const BOOL wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(window->sdl);
            if (foreground == handle) foreground = nullptr;
            if (!window->minimized) SetActivation(*window, Activation::Inactive);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            SDL_ShowWindow(window->sdl);
            SDL_MinimizeWindow(window->sdl);
            MarkMinimized(*window, true);
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            SDL_ShowWindow(window->sdl);
            break;
        default:
            SDL_ShowWindow(window->sdl);
            if (window->minimized) SDL_RestoreWindow(window->sdl);
            if (command == SW_SHOWMAXIMIZED) SDL_MaximizeWindow(window->sdl);
            SDL_RaiseWindow(window->sdl);
            SDL_SetWindowInputFocus(window->sdl);
            // minimized changes only through MarkMinimized, so it is still true after
            // SDL_RestoreWindow. The bookkeeping is done here, and the later
            // SDL_WINDOWEVENT_RESTORED finds nothing to change.
            if (window->minimized) {
                MarkMinimized(*window, false);
            } else {
                Activate(*window);
            }
            break;
    }
    return wasVisible;
}

// Sends WM_PAINT straight to the procedure, bypassing the queue, and only when the window is
// invalid.
BOOL UpdateWindow(HWND handle) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    if (window->invalid) SendMessageA(handle, WM_PAINT, 0, 0);
    return 1;
}

BOOL SetWindowTextA(HWND handle, const char* text) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    SDL_SetWindowTitle(window->sdl, text != nullptr ? text : "");
    return 1;
}

// Copies at most size - 1 bytes, always adds the terminator, and returns the count copied. The
// buffer is emptied even when the handle is unknown.
int GetWindowTextA(HWND handle, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    const char* title = SDL_GetWindowTitle(window->sdl);
    const std::size_t length = std::min(std::strlen(title), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, title, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// rect is ignored: the whole window is validated, which stops PeekMessageA from making WM_PAINT
// for it.
BOOL ValidateRect(HWND handle, const RECT* /*rect*/) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    window->invalid = false;
    return 1;
}

// The whole window is invalidated, so PeekMessageA makes WM_PAINT for it again.
BOOL InvalidateRect(HWND handle, const RECT* /*rect*/, BOOL /*erase*/) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    window->invalid = true;
    return 1;
}

// Only captioned windows can change. WS_THICKFRAME is kept in step, so GetWindowStyle reports the
// change.
BOOL SetWindowSizable(HWND handle, BOOL sizable) {
    Window* window = Find(handle);
    if (window == nullptr || (window->style & WS_CAPTION) != WS_CAPTION) return 0;
    if (sizable) {
        window->style |= WS_THICKFRAME;
    } else {
        window->style &= ~WS_THICKFRAME;
    }
    SDL_SetWindowResizable(window->sdl, sizable ? SDL_TRUE : SDL_FALSE);
    return 1;
}

BOOL SetClientSize(HWND handle, int width, int height) {
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    SDL_SetWindowSize(window->sdl, std::clamp(width, 1, kMaxClientSize),
                      std::clamp(height, 1, kMaxClientSize));
    // Told now, not when the desktop's answer comes: that answer then finds the size known.
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    // Reading the size back records what SDL actually granted, which may differ from the request.
    ClientResized(*window, w, h);
    return 1;
}

// The desktop handle reports the bounds of display 0; any other handle gives the stored outer
// rectangle.
BOOL GetWindowRect(HWND handle, RECT* rect) {
    if (rect == nullptr) return 0;
    if (handle == GetDesktopWindow()) {
        if (!EnsureVideo()) return 0;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return 0;
        *rect = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        return 1;
    }
    Window* window = Find(handle);
    if (window == nullptr) return 0;
    *rect = window->rect;
    return 1;
}

// The origin is always (0,0); only the width and height come from the stored client rectangle.
BOOL GetClientRect(HWND handle, RECT* rect) {
    Window* window = Find(handle);
    if (window == nullptr || rect == nullptr) return 0;
    *rect = RECT{0, 0, window->client.right - window->client.left,
                 window->client.bottom - window->client.top};
    return 1;
}

DWORD GetWindowStyle(HWND handle) {
    Window* window = Find(handle);
    return window != nullptr ? window->style : 0;
}

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(&desktopTag);
}

HWND GetForegroundWindow() {
    return foreground;
}

BOOL IsIconic(HWND handle) {
    Window* window = Find(handle);
    return window != nullptr && window->minimized ? 1 : 0;
}

// Uses the same insets as CreateWindowExA, so passing the grown rectangle's size to
// CreateWindowExA gives back the requested client size when menu is false.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (rect == nullptr) return 0;
    const Insets insets = FrameInsets(style);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    if (menu) rect->top -= kMenuHeight;
    return 1;
}

// The screen size comes from display 0. The frame measures are the same constants FrameInsets
// uses, so callers' sums agree with the geometry here. Unknown indices give 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            if (!EnsureVideo()) return 0;
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(0, &bounds) != 0) return 0;
            return index == SM_CXSCREEN ? bounds.w : bounds.h;
        }
        case SM_CXBORDER:
        case SM_CYBORDER:
            return kBorderSize;
        case SM_CYCAPTION:
            return kCaptionHeight;
        case SM_CXDLGFRAME:
            return kDialogFrameWidth;
        case SM_CYDLGFRAME:
            return kDialogFrameHeight;
        case SM_CXICON:
        case SM_CYICON:
            return kIconSize;
        case SM_CYMENU:
            return kMenuHeight;
        default:
            return 0;
    }
}

// Search order: queued messages matching the filter, then a pending quit, then WM_PAINT for the
// first invalid window, then the first due timer. PM_REMOVE removes only the first two kinds; a
// paint stays until validated, and a timer is rescheduled.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    if (msg == nullptr) return 0;
#ifdef __EMSCRIPTEN__
    // The browser delivers input only while we wait: a loop on the queue gives it its turns.
    platform::YieldToBrowser();
#endif
    PumpPlatformEvents();
    const bool removing = (remove & PM_REMOVE) != 0;
    // The loop returns right after erase, so the invalidated iterator is never advanced.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (removing) queue.erase(it);
        return 1;
    }
    // The quit message comes after everything posted before it, whatever the filter.
    if (quitPending) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        msg->time = Now();
        if (removing) quitPending = false;
        return 1;
    }
    // Paint and timer messages are made when asked for, and only when nothing else waits.
    for (auto& record : windows) {
        if (!record->invalid || (window != nullptr && record->sdl != window) ||
            !InRange(WM_PAINT, filterMin, filterMax)) {
            continue;
        }
        *msg = MSG{};
        msg->hwnd = record->sdl;
        msg->message = WM_PAINT;
        msg->time = Now();
        return 1;  // stays until the window is validated
    }
    // A timer message carries its callback in lParam. Without PM_REMOVE the timer stays due, and
    // the same message comes again.
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        const DWORD now = Now();
        for (auto& timer : timers) {
            if (!TimerDue(timer, now) || (window != nullptr && timer.window != window)) continue;
            *msg = MSG{};
            msg->hwnd = timer.window;
            msg->message = WM_TIMER;
            msg->wParam = timer.id;
            msg->lParam = reinterpret_cast<LPARAM>(timer.proc);
            msg->time = now;
            // Rescheduling from now rather than from the old due tick means a late read shifts
            // every later tick instead of producing catch-up ticks.
            if (removing) timer.due = now + timer.period;
            return 1;
        }
    }
    return 0;
}

// Waits in 10 ms steps until a message arrives. Returns 0 for WM_QUIT and -1 only for a null msg;
// without SDL's event subsystem it just sleeps between tries.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) return -1;
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) {
#ifdef __EMSCRIPTEN__
        // Input arrives only while the browser has its turn.
        platform::Sleep(10);
#else
        if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
            SDL_WaitEventTimeout(nullptr, 10);
        } else {
            SDL_Delay(10);
        }
#endif
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

// Makes no character messages; it only reports whether the message is a key message.
BOOL TranslateMessage(const MSG* msg) {
    return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? 1 : 0;
}

// A timer message with a nonzero lParam never reaches the window procedure; if its timer was
// killed or changed, nothing is called. A timer without a callback reaches the procedure as an
// ordinary WM_TIMER.
LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a running timer's own callback is called, never an address a message names.
        for (const Timer& timer : timers) {
            if (timer.window == msg->hwnd && timer.id == msg->wParam &&
                reinterpret_cast<LPARAM>(timer.proc) == msg->lParam) {
                timer.proc(msg->hwnd, WM_TIMER, msg->wParam, Now());
                return 0;
            }
        }
        return 0;
    }
    Window* window = Find(msg->hwnd);
    if (window == nullptr || window->windowClass == nullptr) return 0;
    return window->windowClass->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Calls the procedure at once for a known window; an unknown handle gives 0.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(handle);
    if (window == nullptr || window->windowClass == nullptr) return 0;
    return window->windowClass->proc(handle, message, wParam, lParam);
}

// With a null window the message has a null hwnd and is returned only by reads whose window filter
// is null.
BOOL PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && Find(window) == nullptr) return 0;
    Post(window, message, wParam, lParam);
    return 1;
}

// A later call overwrites the exit code. One WM_QUIT is reported, then cleared when removed.
void PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

// Close destroys the window, paint validates it, and WM_SETCURSOR in the client area applies the
// class cursor; every other message returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_SETCURSOR: {
            Window* record = Find(window);
            if (record == nullptr || LOWORD(static_cast<std::uintptr_t>(lParam)) != HTCLIENT) {
                return 0;
            }
            SetCursor(record->windowClass != nullptr ? record->windowClass->cursor : nullptr);
            return 1;
        }
        default:
            return 0;
    }
}

// Counts posted messages only, not pending paints, timers or a quit.
int QueuedMessageCount() {
    return static_cast<int>(queue.size());
}

// Periods are clamped to 10..0x7FFFFFFF ms, the upper bound matching the signed comparison in
// TimerDue. An existing (window, id) pair is updated in place. The id is returned, or 1 when it is
// 0. Example: SetTimer(w, 5, 3, cb) fires every 10 ms.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC proc) {
    if (window != nullptr && Find(window) == nullptr) return 0;
    const UINT period = std::clamp<UINT>(periodMs, kMinimumTimerPeriod, 0x7FFFFFFFu);
    if (window == nullptr) id = ++nextThreadTimerId;
    const DWORD due = Now() + period;
    for (auto& timer : timers) {
        if (timer.window == window && timer.id == id) {
            timer.period = period;
            timer.proc = proc;
            timer.due = due;
            return id != 0 ? id : 1;
        }
    }
    timers.push_back(Timer{window, id, period, proc, due});
    return id != 0 ? id : 1;
}

// A thread timer is killed with a null window and the id SetTimer returned for it.
BOOL KillTimer(HWND window, UINT_PTR id) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->window == window && it->id == id) {
            timers.erase(it);
            return 1;
        }
    }
    return 0;
}

// Only the system arrow exists: any instance or any other id gives null.
HCURSOR LoadCursorA(HINSTANCE instance, int resourceId) {
    if (instance != nullptr || resourceId != IDC_ARROW) return nullptr;
    if (arrowCursor == nullptr && EnsureVideo()) {
        arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    }
    return arrowCursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    ApplyCursor(cursor);
    return previous;
}

HCURSOR GetCursor() {
    return currentCursor;
}

// Coordinates are in the stored screen space of the client rectangles. A point inside one of our
// windows warps relative to that window, and anything else warps globally.
BOOL SetCursorPos(int x, int y) {
    if (!EnsureVideo()) return 0;
    for (auto& window : windows) {
        const RECT& client = window->client;
        if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) {
            SDL_WarpMouseInWindow(window->sdl, x - client.left, y - client.top);
            return 1;
        }
    }
    return SDL_WarpMouseGlobal(x, y) == 0 ? 1 : 0;
}

// Returns 0 with (0,0) before video starts. A point over one of our windows is moved from SDL's
// real window position into the stored client rectangle, matching SetCursorPos's mapping.
BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) return 0;
    *point = POINT{0, 0};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    // Map a point over one of our windows back to where that window's client area nominally is.
    for (auto& window : windows) {
        int wx = 0;
        int wy = 0;
        int ww = 0;
        int wh = 0;
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
        SDL_GetWindowSize(window->sdl, &ww, &wh);
        if (x >= wx && x < wx + ww && y >= wy && y < wy + wh) {
            *point = POINT{window->client.left + (x - wx), window->client.top + (y - wy)};
            return 1;
        }
    }
    *point = POINT{x, y};
    return 1;
}

// A null instance gives only the built-in application icon. For the program module, numbered icon
// resources are decoded at kIconSize and cached by number, using only the low 16 bits of
// resourceId; any other instance gives null.
HICON LoadIconA(HINSTANCE instance, int resourceId) {
    if (instance == nullptr) {
        if (resourceId != IDI_APPLICATION) return nullptr;
        if (applicationIcon == nullptr) applicationIcon = MakeApplicationIcon();
        return applicationIcon;
    }
    if (instance != &programModule) return nullptr;
    const int number = resourceId & 0xFFFF;
    for (const auto& loaded : loadedIcons) {
        if (loaded.resource == number) return loaded.icon.get();
    }
    platform::ResourceBytes bytes;
    if (!platform::FindIconResource(number, &bytes)) return nullptr;
    HICON icon = DecodeIconImage(bytes.data, bytes.size, kIconSize, kIconSize);
    if (icon == nullptr) return nullptr;
    loadedIcons.push_back(LoadedIcon{number, std::string(), 0, kIconSize, kIconSize,
                                     std::unique_ptr<SDL_Surface, FreeSurface>(icon)});
    return icon;
}

// Loads icons only from files. The cache key includes the path, a content hash and the size, so an
// edited file at the same path is decoded anew while the older surface stays cached.
HICON LoadImageA(HINSTANCE /*instance*/, const char* name, UINT type, int width, int height,
                 UINT flags) {
    if (name == nullptr || type != IMAGE_ICON || (flags & LR_LOADFROMFILE) == 0) return nullptr;
    std::vector<unsigned char> bytes;
    if (!ReadFile(name, &bytes) || bytes.empty()) return nullptr;
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The same file asked for again gives the same icon, so repeated calls do not pile up copies.
    for (const auto& loaded : loadedIcons) {
        if (loaded.resource == -1 && loaded.path == name && loaded.contentHash == hash &&
            loaded.width == width && loaded.height == height) {
            return loaded.icon.get();
        }
    }
    HICON icon = DecodeIconImage(bytes.data(), bytes.size(), width, height);
    if (icon == nullptr) return nullptr;
    loadedIcons.push_back(
        LoadedIcon{-1, name, hash, width, height, std::unique_ptr<SDL_Surface, FreeSurface>(icon)});
    return icon;
}

// Only GCLP_HICON is handled. The icon belongs to the class, so every open window of that class
// gets the new icon; the previous icon is returned as a value.
LONG_PTR SetClassLongPtrA(HWND handle, int index, LONG_PTR value) {
    Window* window = Find(handle);
    if (window == nullptr || window->windowClass == nullptr || index != GCLP_HICON) return 0;
    WindowClass* windowClass = window->windowClass;
    const auto previous = reinterpret_cast<LONG_PTR>(windowClass->icon);
    windowClass->icon = reinterpret_cast<HICON>(value);
    for (auto& other : windows) {
        if (other->windowClass == windowClass) ApplyIcon(*other);
    }
    return previous;
}

HICON GetWindowIcon(HWND handle) {
    Window* window = Find(handle);
    if (window == nullptr || window->windowClass == nullptr) return nullptr;
    return window->windowClass->icon;
}

// The pointer is valid until the next failure rewrites lastFailure.
const char* GetLastWindowFailure() {
    return lastFailure.c_str();
}

}  // namespace vemtrax
