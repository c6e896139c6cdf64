// The program's own resources: icon images embedded in the executable and registered before main
// by static registrar objects, for example
//
//   static const unsigned char kIconBytes[] = {...};  // an .ico, .bmp or .png file's bytes
//   static const vemtrax::platform::IconResource kIcon101(101, kIconBytes, sizeof kIconBytes);
//
// Put the registrar in a source file of the program itself, not of a static library: the linker
// drops library objects that nothing references.
#pragma once

#include <cstddef>

namespace vemtrax::platform {

class IconResource {
  public:
    // The bytes are not copied and must outlive the registration. A later registration of the
    // same number hides an earlier one until it is destroyed.
    IconResource(int number, const void* data, std::size_t size);
    ~IconResource();
    IconResource(const IconResource&) = delete;
    IconResource& operator=(const IconResource&) = delete;
};

struct ResourceBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The icon registered under the number; false when there is none.
bool FindIconResource(int number, ResourceBytes* out);

}  // namespace vemtrax::platform
