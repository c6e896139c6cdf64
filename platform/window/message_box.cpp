// The message box: SDL's own, or a line on stderr where no box can be shown.
#ifdef __EMSCRIPTEN__

#include <cstdio>

#include "engine/shell/debug_log.h"
#include "platform/window/window.h"

namespace vemtrax {

// A page has no box the program could wait on without stopping the browser with it: the text goes
// to the console (stderr) and the debug log, and the answer is the one a click on OK gives.
int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT /*type*/) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    DXString line("MessageBox: ");
    line.Append(caption);
    line.Append(": ");
    line.Append(text);
    DebugLog(line);
    return IDOK;
}

}  // namespace vemtrax

#else
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "platform/window/window.h"

namespace vemtrax {

namespace {

// The process showing a box, 0 while none is up, and the signal handlers the box replaced.
pid_t boxOwner = 0;
struct sigaction savedTerm {};
struct sigaction savedInterrupt {};

void EndForSignal(int) {
    _exit(1);
}

// SDL shows the box from a child process of its own, which would stay on screen after we end:
// a child forked while a box is up ends with us.
void FollowBoxOwner() {
#if defined(__linux__)
    if (boxOwner == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxOwner) _exit(1);  // we ended before the line above took effect
#endif
}

// While the box is up, SIGTERM and SIGINT end the process: SDL's own handlers only queue a quit
// message, which nobody reads while the box waits for its click.
void SignalsEndTheProcess(bool on) {
    if (!on) {
        sigaction(SIGTERM, &savedTerm, nullptr);
        sigaction(SIGINT, &savedInterrupt, nullptr);
        boxOwner = 0;
        return;
    }
    static const bool followed = pthread_atfork(nullptr, nullptr, FollowBoxOwner) == 0;
    static_cast<void>(followed);
    boxOwner = getpid();
    struct sigaction action {};
    action.sa_handler = EndForSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &savedTerm);
    sigaction(SIGINT, &action, &savedInterrupt);
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";
    const char* quiet = std::getenv("VEMTRAX_NO_MESSAGE_BOX");
    if (quiet == nullptr || quiet[0] == '\0') {
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        if ((type & 0xF0u) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
        if ((type & 0xF0u) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
        SignalsEndTheProcess(true);
        const int shown =
            SDL_ShowSimpleMessageBox(flags, caption, text, IsWindow(owner) ? owner : nullptr);
        SignalsEndTheProcess(false);
        if (shown == 0) return IDOK;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    return IDOK;
}

}  // namespace vemtrax

#endif
