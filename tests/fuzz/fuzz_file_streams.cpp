// The numbered-file readers on arbitrary bytes: the file is read the way HI.DAT is loaded (twelve
// times ReadString then ReadInt), then line by line, then by a mix of readers that the file's
// own bytes choose.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/file_streams.h"

namespace {

// One scratch file per process; the table lives as long as the process.
const std::string& ScratchPath() {
    static const std::string path = [] {
        char dir[] = "/tmp/vemtrax-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        vemtrax::CreateFileTable();
        return std::string(dir) + "/HI.DAT";
    }();
    return path;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

int Open(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int handle = vemtrax::OpenFileRead(vemtrax::DXString(ScratchPath().c_str()));
    Check(handle != 0 && vemtrax::FileLength(handle) == static_cast<int>(size));
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemtrax;
    if (size > (1u << 20)) return 0;

    int h = Open(data, size);
    for (int i = 0; i < 12; ++i) {
        Check(ReadString(h).Length() <= kMaxFileTextLength);
        ReadInt(h);
    }
    CloseFile(h);

    h = Open(data, size);
    // Every line takes at least one byte, so this ends.
    for (std::size_t i = 0; i <= size && !EndOfFile(h); ++i) {
        Check(ReadLine(h).Length() <= kMaxFileTextLength);
    }
    Check(EndOfFile(h));
    CloseFile(h);

    h = Open(data, size);
    unsigned char block[64];
    for (std::size_t i = 0; i <= size && !EndOfFile(h); ++i) {
        const int before = FilePosition(h);
        switch (ReadByte(h) % 8) {
            case 0:
                Check(ReadString(h).Length() <= kMaxFileTextLength);
                break;
            case 1:
                Check(ReadLine(h).Length() <= kMaxFileTextLength);
                break;
            case 2:
                ReadInt(h);
                break;
            case 3:
                Check(ReadShort(h) <= 0xFFFF);
                break;
            case 4:
                ReadFloat(h);
                break;
            case 5:
                Check(ReadBlock(block, h, 0, ReadByte(h) % 65) <= 64);
                break;
            case 6:
                SeekFile(h, ReadByte(h));
                break;
            default:
                Check(ReadByte(h) <= 255);
                break;
        }
        Check(FilePosition(h) >= 0);
        if (FilePosition(h) <= before) break;  // a seek backwards: stop rather than loop
    }
    CloseFile(h);
    return 0;
}
