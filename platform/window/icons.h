// Icon pictures for windows.
#pragma once

#include <cstddef>

struct SDL_Surface;

namespace vemtrax {

// Decodes an .ico file (its BMP and PNG entries; the entry nearest the wanted size, the deepest
// colour among equals) or any single image file the image decoder reads. A wanted size of 0 keeps
// the picture's own size; otherwise the picture is scaled to it. Null when nothing decodes.
SDL_Surface* DecodeIconImage(const unsigned char* data, std::size_t size, int width, int height);

// The system's application icon: a small framed window.
SDL_Surface* MakeApplicationIcon();

}  // namespace vemtrax
