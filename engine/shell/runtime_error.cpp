#include "engine/shell/runtime_error.h"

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
    // The text is copied first: the message may live in something the teardown frees.
    const std::string text(message.CStr());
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
