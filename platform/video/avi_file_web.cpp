// The AVIFile stand-in in a browser: there is no FFmpeg to decode with, so no stream opens and an
// AVI animation fails to load through the engine's own failure path, with a line in the debug log
// saying why. GIF animations do not come here and keep working.
#include <string>

#include "engine/shell/debug_log.h"
#include "platform/video/avi_file.h"

namespace vemtrax {

void AVIFileInit() {}

void AVIFileExit() {}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, const char* path, DWORD /*type*/, LONG /*index*/,
                               UINT /*mode*/, const void* /*handler*/) {
    if (stream == nullptr) return E_INVALIDARG;
    *stream = nullptr;
    const std::string line =
        std::string("video: no AVI video in a web browser (") + (path != nullptr ? path : "") + ")";
    DebugLog(line.c_str());
    return E_FAIL;
}

HRESULT AVIStreamInfoA(PAVISTREAM /*stream*/, AVISTREAMINFOA* /*info*/, LONG /*size*/) {
    return E_FAIL;
}

LONG AVIStreamLength(PAVISTREAM /*stream*/) {
    return -1;
}

LONG AVIStreamSampleToTime(PAVISTREAM /*stream*/, LONG /*sample*/) {
    return -1;
}

ULONG AVIStreamRelease(PAVISTREAM /*stream*/) {
    return 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM /*stream*/, const BITMAPINFOHEADER* /*wanted*/) {
    return nullptr;
}

void* AVIStreamGetFrame(PGETFRAME /*reader*/, LONG /*position*/) {
    return nullptr;
}

HRESULT AVIStreamGetFrameClose(PGETFRAME /*reader*/) {
    return S_OK;
}

}  // namespace vemtrax
