#include "engine/shell/runtime_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/shell/app.h"
#include "engine/shell/window.h"

namespace vemtrax {

namespace {
bool reporting = false;
}  // namespace

void RuntimeError(const DXString& message) {
    RuntimeError(message, DXString());
}

void RuntimeError(const DXString& message, const DXString& reason) {
    // The texts are copied first: they may live in something the teardown frees.
    const std::string text(message.CStr());
    std::string line = std::string(kRuntimeErrorCaption) + ": " + text;
    if (reason.Length() > 0) line += std::string(" (") + reason.CStr() + ")";
    // Written before the teardown and the box, so that a run nobody watches still tells why it
    // ended, whatever happens after.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    DebugLog(line.c_str());
    // A failure inside the teardown below goes straight to the box.
    if (!reporting) {
        reporting = true;
        ShowMouseCursor();
        ShutdownDevice();
        DestroyWindow(MainWindow);
        MainWindow = nullptr;
        UnregisterClassA(kWindowClassName, AppInstance);
    }
    MessageBoxA(nullptr, text.c_str(), kRuntimeErrorCaption, MB_OK);
    std::exit(1);
}

}  // namespace vemtrax
