/*
 * Reads the mouse state that the frame update keeps in shared globals, and offers helpers on top
 * of it. MouseButtonReleased keeps one release latch between calls. WaitMouseButton runs frames
 * until a button mask is set. SetMousePosition also moves the system cursor.
 */
#include "engine/input/input_devices.h"
#include "engine/shell/frame_update.h"
#include "engine/shell/window.h"

namespace vemtrax {

int GetMouseX() {
    return MouseX;
}
int GetMouseY() {
    return MouseY;
}
int GetMouseWheel() {
    return MouseWheel;
}
int GetMouseDeltaX() {
    return MouseState.lX;
}
int GetMouseDeltaY() {
    return MouseState.lY;
}
int GetMouseDeltaZ() {
    return MouseState.lZ;
}
std::uint32_t GetMouseButtons() {
    return MouseButtonMask;
}

std::uint8_t MouseButtonDown(std::uint32_t mask) {
    // Every bit of mask must be down. For example, mask 3 with only bit 1 held gives 0.
    return (MouseButtonMask & mask) == mask ? 1 : 0;
}

std::uint8_t MouseButtonReleased(std::uint32_t mask) {
    const bool held = MouseButtonDown(mask) == 1;
    // One latch serves every mask. It returns 1 only on the first call that finds mask up after an
    // earlier call saw it held.
    if (held && MouseReleaseLatch == 0) {
        MouseReleaseLatch = 1;
        return 0;
    }
    if (!held && MouseReleaseLatch != 0) {
        MouseReleaseLatch = 0;
        return 1;
    }
    return 0;
}

void ClearMouseButtons() {
    MouseButtonMask = 0;
}

std::uint32_t WaitMouseButton() {
    // Emptied first so that only a mask set by the loop's frames ends the wait.
    ClearMouseButtons();
    for (;;) {
        const int result = UpdateFrame();
        if (MouseButtonMask != 0) return MouseButtonMask;
        // A closed window ends the wait, so that the program can end.
        if (result == 0 && LastFrameSawQuit()) return MouseButtonMask;
    }
}

void SetMousePosition(int x, int y) {
    MouseX = x;
    MouseY = y;
    // Outside mode 1, game coordinates are shifted by the window origin, the dialog frame and the
    // caption to become screen coordinates. For example, x 10 with WindowX 100 gives 110 plus the
    // frame width.
    if (WindowMode != 1) {
        SetCursorPos(
            x + WindowX + GetSystemMetrics(SM_CXDLGFRAME),
            y + WindowY + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME));
    } else {
        SetCursorPos(x, y);
    }
}

}  // namespace vemtrax
