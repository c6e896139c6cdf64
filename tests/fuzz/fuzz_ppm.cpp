// Binary PGM (P5) and PPM (P6) files through the image decoder; the magic is forced.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "platform/image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() >= 2) {
        file[1] = (file[1] & 1) != 0 ? '6' : '5';
        file[0] = 'P';
    }
    vemtrax::fuzz::CheckDecode(file);
    return 0;
}
