// Opens a small window, draws three frames with a shape and text, and ends.
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"

namespace vemtrax {

void GameMain() {
    SetGraphicMode(320, 240, 32, 2, 0);
    for (int frame = 0; frame < 3 && UpdateFrame(); ++frame) {
        SetClearColor(0, 117, 0);
        ClearScreen();
        DrawRect(10, 10, 50, 20, true);
        DrawString(10, 40, "Vemtrax", false, false);
        EndFrame();
    }
}

}  // namespace vemtrax
