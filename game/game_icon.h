// The program's icon (resource 101): an .ico file with 32 x 32 and 16 x 16 pictures of 16
// colours, made by tools/make_art and embedded at build time.
#pragma once

#include <cstddef>

namespace vantorix {

extern const unsigned char kGameIcon[];
extern const std::size_t kGameIconSize;

}  // namespace vantorix
