/*
 * Reads back from the X server what an SDL window shows, and tells whether the window is on X at
 * all. ReadWindowPixels syncs the display, grabs the client area with XGetImage under an error
 * handler that only records a failure, and turns 24-bit RGB pixels into opaque 0xAARRGGBB values,
 * top row first.
 */
#include "graphics/window_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vemtrax::test_support {

namespace {

// Set by Refuse when the X server reports an error during the read; Xlib's default handler would
// end the process instead.
bool refused = false;
int Refuse(Display*, XErrorEvent*) {
    refused = true;
    return 0;
}

}  // namespace

std::vector<std::uint32_t> ReadWindowPixels(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || width <= 0 || height <= 0 || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    Display* display = info.info.x11.display;
    // Everything the GL driver sent for the last swap is drawn before the read.
    XSync(display, False);
    refused = false;
    auto* previous = XSetErrorHandler(Refuse);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // The second sync makes any error from XGetImage arrive while Refuse is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    std::vector<std::uint32_t> pixels;
    // Only the 8-8-8 RGB layout is converted; any other layout, or a refused read, leaves the
    // result empty.
    if (image != nullptr && !refused && image->red_mask == 0xFF0000 &&
        image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y) * width + x] =
                    0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    if (image != nullptr) XDestroyImage(image);
    return pixels;
}

bool OnXDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) &&
           info.subsystem == SDL_SYSWM_X11;
}

}  // namespace vemtrax::test_support
