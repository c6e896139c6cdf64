// BMP files and headerless DIBs through the image decoder. The first byte chooses the form, so
// that mutations of the rest keep reaching the BMP reader instead of other formats.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "platform/image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) == 0 && file.size() >= 2) {
        file[0] = 'B';  // a file header
        file[1] = 'M';
    }
    vemtrax::fuzz::CheckDecode(file);
    return 0;
}
