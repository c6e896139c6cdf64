#include "engine/shell/debug_log.h"

#include <cstdio>

namespace vemtrax {

namespace {

std::FILE* g_log = nullptr;
// Set once the file was created in this run; later opens append instead of emptying it.
bool g_createdThisRun = false;

}  // namespace

void DebugLog(const DXString& line) {
    if (g_log == nullptr) {
        // Text mode; Linux makes no newline translation.
        g_log = std::fopen("debug.log", g_createdThisRun ? "a" : "w");
        if (g_log == nullptr) return;
        g_createdThisRun = true;
    }
    std::fwrite(line.CStr(), 1, static_cast<std::size_t>(line.Length()), g_log);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

void CloseDebugLog() {
    if (g_log == nullptr) return;
    std::fclose(g_log);
    g_log = nullptr;
}

}  // namespace vemtrax
