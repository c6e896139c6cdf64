// Any file through the image loader's entry as it is: PNG, JPEG and TGA (the stb decoders behind
// our size checks), and whatever the signature dispatch makes of the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vemtrax::fuzz::CheckDecode(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
