// DDS files through the image decoder; the magic and the header size are forced, so that every
// input reaches the DDS reader's pixel formats.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "platform/image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    static const std::uint8_t kStart[8] = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
    for (std::size_t i = 0; i < 8 && i < file.size(); ++i) file[i] = kStart[i];
    vemtrax::fuzz::CheckDecode(file);
    return 0;
}
