// AVI files through the AVIFile service the video animations use: open the first video stream,
// read its information, then fetch frames as a player does (in order, a jump back, the last one).
// The service opens paths only, so each input is an in-memory file reached by its /proc path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/video/avi_file.h"

namespace {

using namespace vemtrax;

// A returned frame is a whole 32-bit DIB of the stream's size; touching its last byte lets the
// sanitizer check the size.
void CheckFrame(const void* dib, const AVISTREAMINFOA& info) {
    if (dib == nullptr) return;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(dib);
    if (header->biBitCount != 32 || header->biWidth != info.rcFrame.right ||
        header->biHeight != info.rcFrame.bottom ||
        header->biSizeImage != static_cast<DWORD>(header->biWidth) * header->biHeight * 4)
        __builtin_trap();
    const auto* bytes = static_cast<const volatile std::uint8_t*>(dib);
    (void)bytes[sizeof(BITMAPINFOHEADER) + header->biSizeImage - 1];
}

void Play(PAVISTREAM stream) {
    AVISTREAMINFOA info{};
    if (FAILED(AVIStreamInfoA(stream, &info, sizeof info))) __builtin_trap();
    const LONG length = AVIStreamLength(stream);
    if (length < 0 || static_cast<DWORD>(length) != info.dwLength) __builtin_trap();
    (void)AVIStreamSampleToTime(stream, length);
    PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
    if (reader == nullptr) return;
    // At most a few frames: enough to reach decoding, seeking and the end of the stream.
    const LONG positions[] = {0, 1, 2, length / 2, 0, length - 1, length};
    for (LONG n : positions) {
        const void* dib = AVIStreamGetFrame(reader, n);
        if (n >= length && dib != nullptr) __builtin_trap();
        CheckFrame(dib, info);
    }
    AVIStreamGetFrameClose(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("fuzz.avi", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    AVIFileInit();
    PAVISTREAM stream = nullptr;
    if (AVIStreamOpenFromFileA(&stream, path, streamtypeVIDEO, 0, OF_READ, nullptr) == S_OK) {
        Play(stream);
        if (AVIStreamRelease(stream) != 0) __builtin_trap();
    } else if (stream != nullptr) {
        __builtin_trap();
    }
    AVIFileExit();
    close(fd);
    return 0;
}
