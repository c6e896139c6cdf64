// WinMain lives alone here: it calls the game's GameMain, so only programs that use the engine's
// entry need to provide one.
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/input/input_devices.h"
#include "engine/shell/app.h"
#include "engine/shell/lifecycle.h"
#include "engine/shell/window.h"

namespace vemtrax {

int WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, char* commandLine,
            int showCommand) {
    AppCommandLine = DXString(commandLine != nullptr ? commandLine : "");
    AppShowCommand = showCommand;
    AppInstance = instance;
    for (int i = 0; i < 256; ++i) {
        KeyDownTable[i] = 0;
        KeyQueue[i] = 0;
    }
    AppActive = 1;

    GameMain();

    // Networking closes first, when the program has it.
    RunLifecycleEvent(LifecycleEvent::Teardown);
    ShutdownDevice();
    KillTimer(MainWindow, kFrameTimerId);
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
    UnregisterClassA(kWindowClassName, AppInstance);
    return 0;
}

}  // namespace vemtrax
