# Writes the bytes of INPUT as the C++ array kGameIcon into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made from vantorix.ico by embed_icon.cmake.
#include \"game/game_icon.h\"

namespace vantorix {

const unsigned char kGameIcon[] = {
    ${bytes}
};
const std::size_t kGameIconSize = ${size};

}  // namespace vantorix
")
