// The frame update and the message pump (engine-internal; UpdateFrame and GetFPS are public in
// shell.h).
#pragma once

#include "engine/shell/shell.h"
#include "engine/shell/shell_state.h"
#include "platform/window/window.h"

namespace vemtrax {

// 0 when no message waits, 1 when one was translated and dispatched, 2 when the quit message
// was taken.
int PumpMessage();

// The one-second timer: frames per second = FrameCounter, then FrameCounter = 0.
void FrameTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// True when the last UpdateFrame returned 0 because of a quit message (not a lost device);
// the waiting queries end on it.
bool LastFrameSawQuit();

// Fields of ShellModule (shell_state.h).
extern DWORD& FrameCounter;
extern DWORD& FramesPerSecond;
extern BYTE& RestorePending;

}  // namespace vemtrax
