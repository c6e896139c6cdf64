// What a window shows, read back from the X server (the display the tests run on).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace vemtrax::test_support {

// The window's top-left width x height pixels as 0xAARRGGBB, rows top first; empty when the
// display can't give them (not X11, a window off the screen, another pixel layout).
std::vector<std::uint32_t> ReadWindowPixels(SDL_Window* window, int width, int height);

// Whether the window is on an X display. SDL falls back to its offscreen driver when the display
// can't be reached; its windows show nothing and keep their first drawable size.
bool OnXDisplay(SDL_Window* window);

}  // namespace vemtrax::test_support
