#include "engine/shell/checking.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "engine/shell/debug_log.h"

namespace vemtrax::check {

namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// Names are shown up to this many bytes; a longer one is cut with "...".
constexpr std::size_t kMaxNameShown = 200;

struct Key {
    const void* site;
    const char* function;  // __func__ of the public function: one array per function
    std::int64_t handle;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<const void*>()(k.site);
        h = h * 31 + std::hash<const void*>()(k.function);
        return h * 31 + std::hash<std::int64_t>()(k.handle);
    }
};

// The game's thread reports; the lock only matters for a call from another thread.
std::mutex g_lock;
std::unordered_set<Key, KeyHash> g_reported;
bool g_full = false;
thread_local int t_quiet = 0;

// Where the call came from, as a program and an offset addr2line reads ("game+0x1a2b").
std::string SiteText(const void* site) {
    if (site == nullptr) return "";
    char text[64];
    Dl_info info{};
    if (dladdr(site, &info) != 0 && info.dli_fname != nullptr && info.dli_fbase != nullptr) {
        // The program itself has no file name in the loader's list.
        const char* file = std::strrchr(info.dli_fname, '/');
        file = file != nullptr ? file + 1 : info.dli_fname;
        if (file[0] == '\0') file = program_invocation_short_name;
        // The call instruction itself, one byte before the return address: addr2line then names
        // the calling line rather than the next one.
        const auto offset = reinterpret_cast<std::uintptr_t>(site) - 1 -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::snprintf(text, sizeof text, "+0x%zx", static_cast<std::size_t>(offset));
        return std::string(" (from ") + file + text + ")";
    }
    std::snprintf(text, sizeof text, " (from %p)", site);
    return text;
}

// Control characters would break the one-line form.
std::string Printable(const char* name) {
    std::string out;
    if (name == nullptr) return out;
    for (const char* p = name; *p != '\0'; ++p) {
        if (out.size() == kMaxNameShown) return out + "...";
        const unsigned char c = static_cast<unsigned char>(*p);
        out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return out;
}

// True when the line is new for this key and there is room to remember it.
bool FirstReport(const Key& key) {
    if (g_reported.count(key) != 0 || g_full) return false;
    if (g_reported.size() >= static_cast<std::size_t>(kMaxReports)) {
        g_full = true;
        DebugLog("check: " + std::to_string(kMaxReports) +
                 " call sites reported, further reports are dropped");
        return false;
    }
    g_reported.insert(key);
    return true;
}

void Write(const Key& key, const std::string& call, const char* what) {
    if (what == nullptr || t_quiet > 0) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!FirstReport(key)) return;
    DebugLog("check: " + call + ": " + what + SiteText(key.site));
}

bool ReadMode() {
    return ModeFromSetting(std::getenv("VEMTRAX_CHECK"), kDebugBuild);
}

}  // namespace

bool g_on = ReadMode();

void Handle(const void* site, const char* function, std::int64_t handle, const char* what) {
    if (what == nullptr) return;
    Write(Key{site, function, handle}, std::string(function) + "(" + std::to_string(handle) + ")",
          what);
}

void Name(const void* site, const char* function, const char* name, const char* what) {
    if (what == nullptr) return;
    Write(Key{site, function, 0}, std::string(function) + "(\"" + Printable(name) + "\")", what);
}

void Call(const void* site, const char* function, const char* what) {
    if (what == nullptr) return;
    Write(Key{site, function, 0}, function, what);
}

void EnterQuiet() {
    ++t_quiet;
}

void LeaveQuiet() {
    --t_quiet;
}

bool ModeFromSetting(const char* value, bool debugBuild) {
    if (value == nullptr || value[0] == '\0') return debugBuild;
    if (std::strcmp(value, "1") == 0) return true;
    if (std::strcmp(value, "0") == 0) return false;
    return debugBuild;
}

void SetMode(bool on) {
    g_on = on;
    ForgetReports();
}

void ForgetReports() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_reported.clear();
    g_full = false;
}

}  // namespace vemtrax::check
