/*
 * Writes each GPU-module message to stderr as one "gpu: "-prefixed line and keeps the latest
 * formatted text in a fixed buffer for LastGpuLogLine. NoteEsDifference logs each distinct message
 * only once, also sending it to the debug log. DetectGlFeatures fills the feature flags from the
 * GL version or the matching extensions.
 */
#include "platform/gpu/gpu_log.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "engine/shell/debug_log.h"
#include "platform/gpu/gl_api.h"

namespace vemtrax::gpu {

namespace {
// Shared by GpuLog and LastGpuLogLine; vsnprintf cuts longer lines to 511 bytes plus the
// terminator.
char lastLine[512] = "";
}  // namespace

void GpuLog(const char* format, ...) {
    std::fputs("gpu: ", stderr);
    va_list args;
    va_start(args, format);
    va_list kept;
    // vfprintf consumes args, so a second formatting pass needs its own copy of the list.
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

void NoteEsDifference(const char* line) {
    static std::set<std::string> said;
    // Keyed by the message text: a repeated text returns here before anything is logged.
    if (!said.insert(line).second) return;
    GpuLog("%s", line);
    DebugLog(std::string("gpu: ") + line);
}

GlFeatures DetectGlFeatures() {
    GlFeatures f;
#ifdef __EMSCRIPTEN__
    f.es = true;
#else
    f.es = !epoxy_is_desktop_gl();
    if (!f.es) {
        const int version = epoxy_gl_version();
        // epoxy reports version 4.5 as 45, so on 4.3 copyImage comes from the version while
        // clipControl still needs the extension.
        f.clipControl = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
        f.copyImage = version >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
        f.mirrorClamp =
            version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    }
#endif
    return f;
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
