// Window icons: .ico directories with BMP and PNG entries, and single pictures. The first byte
// chooses the wanted size (0: the picture's own), so the scaling path runs too.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "platform/window/icons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int kSides[4] = {0, 16, 32, 48};
    const int side = kSides[data[0] & 3];
    SDL_Surface* icon = vemtrax::DecodeIconImage(data + 1, size - 1, side, side);
    if (icon == nullptr) return 0;
    if (icon->w < 1 || icon->h < 1 || (side != 0 && (icon->w != side || icon->h != side))) {
        __builtin_trap();
    }
    SDL_FreeSurface(icon);
    return 0;
}
