// The checking mode (engine-internal): a public call on a handle that names nothing, names the
// wrong kind of thing, or that comes before SetGraphicMode made what it needs, writes one line to
// debug.log, once per call site and handle. Results stay exactly as without the mode.
//
// Use at the top of a public function, so that the site is the game's call:
//   VEMTRAX_CHECK(handle, ImageFault(handle));
// The second argument is what is wrong (null when nothing is); it is only evaluated with the mode
// on, so with the mode off a call costs one predictable branch.
#pragma once

#include <cstdint>

namespace vemtrax::check {

// On with VEMTRAX_CHECK=1; in builds without NDEBUG on unless VEMTRAX_CHECK=0. Read once at
// start-up.
extern bool g_on;

inline constexpr const char* kBeforeDevice = "called before SetGraphicMode";

// Freeing handle 0 is the usual "nothing to free": not reported.
inline const char* IgnoreZero(std::int64_t handle, const char* what) {
    return handle == 0 ? nullptr : what;
}

// For fixed slots numbered 0 .. count - 1 (network players).
inline const char* SlotFault(std::int64_t n, std::int64_t count) {
    return n >= 0 && n < count ? nullptr : "no player slot has this number";
}

// How many (site, function, handle) reports are remembered; later ones are dropped, after one
// line that says so.
inline constexpr int kMaxReports = 4096;

// The line for one call: "check: <function>(<handle>): <what>", "check: <function>("<name>"):
// <what>" or "check: <function>: <what>", followed by where the call came from. Nothing when
// `what` is null, while a call that delegates is quiet, or when this (site, function, handle)
// was reported already.
void Handle(const void* site, const char* function, std::int64_t handle, const char* what);
void Name(const void* site, const char* function, const char* name, const char* what);
void Call(const void* site, const char* function, const char* what);

// Held by a public function that calls other public functions with its own arguments: their
// checks stay quiet, so a wrong handle gives the one line of the game's call.
void EnterQuiet();
void LeaveQuiet();
class QuietScope {
  public:
    QuietScope() : active_(__builtin_expect(g_on, 0)) {
        if (active_) EnterQuiet();
    }
    ~QuietScope() {
        if (active_) LeaveQuiet();
    }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

  private:
    bool active_;
};

// The mode the setting gives: value is VEMTRAX_CHECK's (null when unset).
bool ModeFromSetting(const char* value, bool debugBuild);
// For tests: switches the mode, and forgets what was reported.
void SetMode(bool on);
void ForgetReports();

}  // namespace vemtrax::check

#if defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define VEMTRAX_CALL_SITE() __builtin_return_address(0)
#else
#define VEMTRAX_CALL_SITE() nullptr
#endif

// What is wrong is worked out quietly, so that it may ask other public functions.
#define VEMTRAX_CHECK_WHAT(what, fault) \
    ::vemtrax::check::EnterQuiet();     \
    const char* const what = (fault);   \
    ::vemtrax::check::LeaveQuiet()

// A handle argument and what is wrong with it (a const char*, null when nothing).
#define VEMTRAX_CHECK(handle, fault)                                                        \
    do {                                                                                    \
        if (__builtin_expect(::vemtrax::check::g_on, 0)) {                                  \
            VEMTRAX_CHECK_WHAT(vemtraxWhat, fault);                                         \
            ::vemtrax::check::Handle(VEMTRAX_CALL_SITE(), __func__, (handle), vemtraxWhat); \
        }                                                                                   \
    } while (0)

// Two handle arguments, each with what is wrong with it.
#define VEMTRAX_CHECK2(handle1, fault1, handle2, fault2)                                      \
    do {                                                                                      \
        if (__builtin_expect(::vemtrax::check::g_on, 0)) {                                    \
            VEMTRAX_CHECK_WHAT(vemtraxWhat1, fault1);                                         \
            VEMTRAX_CHECK_WHAT(vemtraxWhat2, fault2);                                         \
            ::vemtrax::check::Handle(VEMTRAX_CALL_SITE(), __func__, (handle1), vemtraxWhat1); \
            ::vemtrax::check::Handle(VEMTRAX_CALL_SITE(), __func__, (handle2), vemtraxWhat2); \
        }                                                                                     \
    } while (0)

// A call named by its file or text argument (a const char*).
#define VEMTRAX_CHECK_NAME(name, fault)                                                 \
    do {                                                                                \
        if (__builtin_expect(::vemtrax::check::g_on, 0)) {                              \
            VEMTRAX_CHECK_WHAT(vemtraxWhat, fault);                                     \
            ::vemtrax::check::Name(VEMTRAX_CALL_SITE(), __func__, (name), vemtraxWhat); \
        }                                                                               \
    } while (0)

// A call without a handle or name to show.
#define VEMTRAX_CHECK_CALL(fault)                                               \
    do {                                                                        \
        if (__builtin_expect(::vemtrax::check::g_on, 0)) {                      \
            VEMTRAX_CHECK_WHAT(vemtraxWhat, fault);                             \
            ::vemtrax::check::Call(VEMTRAX_CALL_SITE(), __func__, vemtraxWhat); \
        }                                                                       \
    } while (0)

// After the function's own check: the public calls it makes with its arguments report nothing.
#define VEMTRAX_CHECK_QUIET() ::vemtrax::check::QuietScope vemtraxCheckQuiet
