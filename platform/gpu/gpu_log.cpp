#include "platform/gpu/gpu_log.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdarg>
#include <cstdio>

namespace vemtrax::gpu {

namespace {
char lastLine[512] = "";
}  // namespace

void GpuLog(const char* format, ...) {
    std::fputs("gpu: ", stderr);
    va_list args;
    va_start(args, format);
    va_list kept;
    va_copy(kept, args);
    std::vfprintf(stderr, format, args);
    std::vsnprintf(lastLine, sizeof lastLine, format, kept);
    va_end(kept);
    va_end(args);
    std::fputc('\n', stderr);
}

const char* LastGpuLogLine() {
    return lastLine;
}

void LogPlatformFailure(const char* what) {
    GpuLog("%s failed: %s", what, SDL_GetError());
}

#ifndef NDEBUG
void CheckGlErrors(const char* where) {
    // A context holds at most a few error flags; stop at a bound in case of a lost context.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        GpuLog("GL error 0x%04X at %s", static_cast<unsigned>(error), where);
    }
}
#endif

}  // namespace vemtrax::gpu
