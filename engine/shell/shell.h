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

/// SetWindowResizing: the window keeps the size SetGraphicMode gave it and has no sizing border
/// (the default).
constexpr int kWindowFixed = 0;
/// SetWindowResizing: the user may resize the window; the screen keeps the size SetGraphicMode
/// set (GetScreenWidth and GetScreenHeight do not change) and its picture is scaled into the
/// window with its aspect ratio kept, centred between black bars.
constexpr int kWindowLetterbox = 1;
/// SetWindowResizing: the user may resize the window and the screen follows it: from the next
/// UpdateFrame the back buffer has the window's client size, which GetScreenWidth and
/// GetScreenHeight report. Images, fonts and render images (with their pictures) stay usable; a
/// viewport set with SetViewportRect gives way to the whole new screen.
constexpr int kWindowFollow = 2;

/// How a windowed mode answers a change of its window's size: kWindowFixed (0),
/// kWindowLetterbox (1, what a call without an argument picks) or kWindowFollow (2); any other
/// value changes nothing. Callable before or after SetGraphicMode: it applies to the current
/// window from the next frame and to the windows later SetGraphicMode calls make. Going back
/// from kWindowFollow brings the screen back to the SetGraphicMode size at the next UpdateFrame.
/// Full-screen modes have no border to drag and keep their scaled picture under every policy.
/// Should the device refuse a new size (larger than the GPU's texture limit), the screen keeps
/// its size, is shown scaled, and debug.log says why.
void SetWindowResizing(int policy = kWindowLetterbox);
/// The policy in force, 0 to 2; 0 until SetWindowResizing is called.
int GetWindowResizing();
/// True once after the window's client area changed size (a drag of the sizing border, a
/// maximize), whatever the policy: the first call after the change answers true, the next ones
/// false until the size changes again. The change is seen by UpdateFrame, which under
/// kWindowFollow has already resized the screen when it returns. False before the first window.
bool WindowResized();
/// Width in pixels of the window's client area as UpdateFrame last saw it (the size
/// SetGraphicMode asked for until the window is resized); 0 before the first window.
int GetWindowClientWidth();
/// Height in pixels of the window's client area, as GetWindowClientWidth.
int GetWindowClientHeight();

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
