// Vemtrax input: keyboard queries, typed characters, mouse and joysticks.
// This is the one header of engine/input that games include.
#pragma once

#include <cstdint>

#include "engine/core/core.h"
#include "engine/input/keys.h"

namespace vemtrax {

// Keyboard. Key codes are Windows virtual-key codes 0 to 255, named in engine/input/keys.h.
std::uint8_t KeyDown(std::uint8_t key);
// Reads the key's flag and clears it: a press is taken once (again after each auto-repeat).
std::uint8_t KeyHit(std::uint8_t key);
// 1 when the key went up during the last UpdateFrame, for the first query only; 0 otherwise,
// also once a later frame has run (a release not asked for in its frame is forgotten). Every
// code answers: a key that was never pressed gives 0. ClearKeys forgets releases too.
std::uint8_t KeyReleased(std::uint8_t key);
// The next queued key press as a character of the engine's own keyboard layout (Western code
// page); 0 when no key is queued. Keys without a character give their own code.
std::uint8_t TypedChar();
void ClearKeys();
// Clears the keys, then runs frames until a key is pressed and returns its code. A quit request
// ends the wait too and gives 0.
std::uint8_t WaitKey();

// Mouse. The position is in client coordinates.
int GetMouseX();
int GetMouseY();
int GetMouseWheel();
int GetMouseDeltaX();
int GetMouseDeltaY();
int GetMouseDeltaZ();
// Bit b set while button b is held (0 left, 1 right, 2 middle, 3 to 7 the extra buttons).
std::uint32_t GetMouseButtons();
// 1 when every button of the mask is held.
std::uint8_t MouseButtonDown(std::uint32_t mask);
// 1 once when the held buttons of the mask are let go. One latch serves every mask.
std::uint8_t MouseButtonReleased(std::uint32_t mask);
void ClearMouseButtons();
// Runs frames until a button is held and returns the mask; a quit request ends the wait and
// gives 0.
std::uint32_t WaitMouseButton();
void SetMousePosition(int x, int y);

// Joysticks, numbered from 0; buttons numbered 1 to 128. A joystick that is not there answers
// with empty text, 0 or 0.0.
DXString GetJoystickName(int n);
// 1 for a gamepad, 2 for a joystick, wheel or flight stick, 0 for anything else.
int GetJoystickKind(int n);
std::uint8_t JoystickButtonDown(int button, int n);
// 1 once when the button is let go. One latch serves every joystick and button.
std::uint8_t JoystickButtonReleased(int button, int n);
// The lowest held button, or 0.
int GetJoystickButton(int n);
// Runs frames until no button of joystick n is held (or a quit is requested). Returns 0.
int WaitJoystickRelease(int n);
// Axes from -1.0 to 1.0.
float GetJoystickX(int n);
float GetJoystickY(int n);
float GetJoystickZ(int n);
// -1, 0 or 1: the axis at either end, or anywhere between.
float GetJoystickXStep(int n);
float GetJoystickYStep(int n);
float GetJoystickZStep(int n);
// The first hat: hundredths of degrees clockwise from north, 0xFFFFFFFF when centred.
std::uint32_t GetJoystickPOV(int n);
void PollJoysticks();

}  // namespace vemtrax
