// Vemtrax application shell: entry and lifetime, main window, frame update, fatal errors and the
// debug log. This is the one header of engine/shell that games include.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/core.h"
#include "engine/shell/debug_log.h"

namespace vemtrax {

// Provided by the game: the engine calls it once, after start-up, and shuts down when it returns.
void GameMain();

// The program's arguments (without the program path) as one text, exactly as recorded at start.
DXString GetAppCommandLine();

// Runs one frame: handles the window's messages, waits while the window is minimized, brings the
// device back after a restore, reads mouse and controllers and opens the scene. Returns 1 to go
// on, 0 when a quit was requested or the device could not be brought back this time.
int UpdateFrame();

// UpdateFrame calls counted in the last whole second.
std::uint32_t GetFPS();

// Titles are cut to 79 characters.
void SetWindowTitle(const DXString& title);
void SetWindowIconFile(const char* fileName);
void SetWindowIconResource(int resourceNumber);
// Adds an icon to the program's resources for SetWindowIconResource, so that a game can ship its
// icon without the platform's headers. data holds an .ico (or other image) file's bytes; they are
// not copied and must stay alive for the whole run. A later registration of a number hides an
// earlier one.
void RegisterIconResource(int resourceNumber, const void* data, std::size_t size);
void ShowMouseCursor();
void HideMouseCursor();

// Takes the graphics down, shows the message in a box captioned "Runtime Error" and ends the
// process with exit code 1.
[[noreturn]] void RuntimeError(const DXString& message);

}  // namespace vemtrax
