/// \file
/// Vemtrax application shell. This is the one header of engine/shell that games include.
#pragma once

/// \defgroup shell Shell
/// Entry and lifetime, the main window, the frame update, fatal errors and the debug log
/// (engine/shell/shell.h).
///
/// Linking Vemtrax::main gives the program its main(): it starts the engine, calls GameMain and
/// shuts the engine down when GameMain returns.

#include <cstddef>
#include <cstdint>

#include "engine/core/core.h"
#include "engine/shell/debug_log.h"

namespace vemtrax {

/// \addtogroup shell
/// @{

/// Provided by the game, in namespace vemtrax: the engine calls it once, after start-up, and
/// shuts down when it returns.
void GameMain();

/// The program's arguments (without the program path) as one text, joined by single spaces,
/// exactly as recorded at start; "" without arguments.
DXString GetAppCommandLine();

/// Runs one frame: handles the window's messages, waits while the window is minimized, brings the
/// device back after a restore, reads mouse and controllers and opens the scene. Returns 1 to go
/// on, 0 when a quit was requested (the window was closed) or the device could not be brought
/// back this time (the next call tries again).
int UpdateFrame();

/// UpdateFrame calls counted in the last whole second (frames per second); 0 until the window
/// has been open a second.
std::uint32_t GetFPS();

/// Sets the window's caption; titles are cut to 79 characters. Called before SetGraphicMode, it
/// names the window that call makes.
void SetWindowTitle(const DXString& title);
/// The window's icon from an .ico (or other image) file, shown at 32 × 32 pixels. A null name or
/// a file that can't be read or decoded gives the default icon. Call it after SetGraphicMode,
/// which makes the window anew with the default icon; before there is a window it does nothing.
void SetWindowIconFile(const char* fileName);
/// The window's icon from the program's resources: the icon registered under the number (its
/// low 16 bits) with RegisterIconResource. A number without an icon gives the default icon; as
/// SetWindowIconFile, it needs the window.
void SetWindowIconResource(int resourceNumber);
/// Adds an icon to the program's resources for SetWindowIconResource, so that a game can ship its
/// icon without the platform's headers. data holds an .ico (or other image) file's bytes; they are
/// not copied and must stay alive for the whole run. A later registration of a number hides an
/// earlier one.
void RegisterIconResource(int resourceNumber, const void* data, std::size_t size);
/// Shows the arrow cursor over the window (SetGraphicMode shows it too).
void ShowMouseCursor();
/// Hides the cursor over the window; SetGraphicMode, which makes the window anew, shows it again,
/// so call this after it.
void HideMouseCursor();

/// For conditions the program cannot go on from. Writes the line "Runtime Error: \<message\>" to
/// stderr and to debug.log, takes the graphics down, shows the message in a box captioned
/// "Runtime Error" and ends the process with exit code 1 once the box is closed. Never returns and
/// has no failure result: each step works whether or not its object exists.
/// SIGTERM and SIGINT end the process with exit code 1 while the box waits, so a script or CI job
/// is never left waiting for a click. With the environment variable VEMTRAX_NO_MESSAGE_BOX set to
/// a non-empty value (tests, CI) no box is shown and the process ends at once; the box's text
/// goes to stderr in its place.
[[noreturn]] void RuntimeError(const DXString& message);
/// The same, with the reason the program cannot go on (the platform's or GL's own words, or what
/// was wrong with the call), written after the message on the same line of stderr and debug.log:
/// "Runtime Error: \<message\> (\<reason\>)". The box shows the message alone; an empty reason
/// writes the line of the form above.
[[noreturn]] void RuntimeError(const DXString& message, const DXString& reason);

/// @}

}  // namespace vemtrax
