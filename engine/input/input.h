/// \file
/// Vemtrax input: keyboard queries, typed characters, mouse and joysticks.
/// This is the one header of engine/input that games include.
#pragma once

/// \defgroup input Input
/// Keyboard queries, typed characters, mouse and joysticks (engine/input/input.h; the key names
/// are in engine/input/keys.h).
///
/// The state is read by UpdateFrame, once per frame; the queries answer what that read found.
/// Mouse and joysticks are opened by SetGraphicMode: before it they answer 0.

#include <cstdint>

#include "engine/core/core.h"
#include "engine/input/keys.h"

namespace vemtrax {

/// \addtogroup input
/// @{

// Keyboard. Key codes are Windows virtual-key codes 0 to 255, named in engine/input/keys.h.

/// 1 while the key is held, else 0 (also after a KeyHit took the press).
std::uint8_t KeyDown(std::uint8_t key);
/// Reads the key's flag and clears it: a press is taken once (again after each auto-repeat).
/// 1 for a press not taken yet, else 0; KeyDown reads 0 too until the next press or repeat.
std::uint8_t KeyHit(std::uint8_t key);
/// 1 when the key went up during the last UpdateFrame, for the first query only; 0 otherwise,
/// also once a later frame has run (a release not asked for in its frame is forgotten). Every
/// code answers: a key that was never pressed gives 0. ClearKeys forgets releases too.
std::uint8_t KeyReleased(std::uint8_t key);
/// The next queued key press as a character of the engine's own keyboard layout (Western code
/// page, Shift and Alt applied); 0 when no key is queued. Keys without a character give their
/// own code.
std::uint8_t TypedChar();
/// Forgets held keys, untaken presses and releases, and empties the typed-character queue.
void ClearKeys();
/// Clears the keys, then runs frames until a key is pressed and returns its code. A quit request
/// ends the wait too and gives 0.
std::uint8_t WaitKey();

// Mouse. The position is in client coordinates: pixels from the window's top left corner.

/// The mouse's x in client pixels.
int GetMouseX();
/// The mouse's y in client pixels.
int GetMouseY();
/// The wheel's position: the sum of its movements since start, 120 per notch (positive away from
/// the user).
int GetMouseWheel();
/// Horizontal mouse movement during the last frame, in the device's counts (about pixels).
int GetMouseDeltaX();
/// Vertical mouse movement during the last frame, in the device's counts (positive down).
int GetMouseDeltaY();
/// Wheel movement during the last frame, 120 per notch.
int GetMouseDeltaZ();
/// Bit b set while button b is held (0 left, 1 right, 2 middle, 3 to 7 the extra buttons).
std::uint32_t GetMouseButtons();
/// 1 when every button of the mask is held, else 0.
std::uint8_t MouseButtonDown(std::uint32_t mask);
/// 1 once when the held buttons of the mask are let go, else 0; a call must have seen them held
/// first. One latch serves every mask.
std::uint8_t MouseButtonReleased(std::uint32_t mask);
/// Forgets the held buttons until the next frame reads them again.
void ClearMouseButtons();
/// Runs frames until a button is held and returns the mask; a quit request ends the wait and
/// gives 0.
std::uint32_t WaitMouseButton();
/// Moves the mouse pointer to client pixel (x, y); GetMouseX and GetMouseY answer it at once.
void SetMousePosition(int x, int y);

// Joysticks, numbered from 0; buttons numbered 1 to 128. A joystick that is not there answers
// with empty text, 0 or 0.0.

/// The joystick's name as the system gives it; "" when it is not there.
DXString GetJoystickName(int n);
/// 1 for a gamepad, 2 for a joystick, wheel or flight stick, 0 for anything else.
int GetJoystickKind(int n);
/// 1 while button (1 to 128) of joystick n is held, else 0 (also for other button numbers).
std::uint8_t JoystickButtonDown(int button, int n);
/// 1 once when the button is let go, else 0; a call must have seen it held first. One latch
/// serves every joystick and button.
std::uint8_t JoystickButtonReleased(int button, int n);
/// The lowest held button (1 to 128), or 0.
int GetJoystickButton(int n);
/// Runs frames until no button of joystick n is held (or a quit is requested). Returns 0.
int WaitJoystickRelease(int n);
/// The x axis from -1.0 (left) to 1.0 (right).
float GetJoystickX(int n);
/// The y axis from -1.0 (up) to 1.0 (down).
float GetJoystickY(int n);
/// The z axis from -1.0 to 1.0.
float GetJoystickZ(int n);
/// The x axis as -1, 0 or 1: the axis at either end, or anywhere between.
float GetJoystickXStep(int n);
/// The y axis as -1, 0 or 1: the axis at either end, or anywhere between.
float GetJoystickYStep(int n);
/// The z axis as -1, 0 or 1: the axis at either end, or anywhere between.
float GetJoystickZStep(int n);
/// The first hat: hundredths of degrees clockwise from north (0 to 35999), 0xFFFFFFFF when
/// centred; 0 for a joystick that is not there.
std::uint32_t GetJoystickPOV(int n);
/// Reads the joysticks now, between frames (UpdateFrame reads them too).
void PollJoysticks();

/// @}

}  // namespace vemtrax
