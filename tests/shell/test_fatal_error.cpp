// Fatal errors seen from outside: the message and its reason on stderr and in debug.log, and a
// box that a termination signal still ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/shell/app.h"
#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "platform/window/window.h"

namespace vemtrax {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line of text that starts with "Runtime Error: " + message, empty when there is none.
std::string ErrorLine(const std::string& text, const std::string& message) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Runtime Error: " + message, 0) == 0) return line;
    }
    return "";
}

// A scratch directory per test, made anew; the fatal error runs with it as current directory
// and its stderr in stderr.txt there.
fs::path ScratchDir(const std::string& name) {
    const fs::path dir = fs::absolute(fs::path("scratch_fatal_") += name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void EnterScratch(const fs::path& dir) {
    if (chdir(dir.c_str()) != 0) std::_Exit(10);
    if (std::freopen("stderr.txt", "w", stderr) == nullptr) std::_Exit(11);
}

void OpenAWindowOfTheClass() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = AppInstance;
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassExA(&windowClass);
    CreateWindowExA(0, kWindowClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, AppInstance,
                    nullptr);
}

struct ReasonCase {
    const char* name;
    std::function<void()> fail;
    const char* message;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

// One test per case: the re-executed death-test process then runs only that case's body.
class FatalErrorReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FatalErrorReasonTest, MessageAndReasonGoToStderrAndTheLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ReasonCase& c = GetParam();
    const fs::path dir = ScratchDir(c.name);
    EXPECT_EXIT(
        {
            EnterScratch(dir);
            c.fail();
        },
        ::testing::ExitedWithCode(1), "");
    for (const char* file : {"stderr.txt", "debug.log"}) {
        const std::string text = ReadText(dir / file);
        EXPECT_NE(ErrorLine(text, c.message).find(c.reason), std::string::npos)
            << file << " holds:\n"
            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FatalErrorReasonTest,
    ::testing::Values(
        ReasonCase{"ModeNeitherFullScreenNorWindowed", [] { SetGraphicMode(0, 0, 13, 7, 0); },
                   "Could not set graphic mode",
                   "mode 7 is neither 1, full screen, nor 2, windowed"},
        ReasonCase{"ClassStillTaken",
                   [] {
                       OpenAWindowOfTheClass();
                       CreateDXWindow(640, 480, 2, 0);
                   },
                   "CreateDXWindow : Cannot register window class",
                   "\"Vemtrax\" is already registered"},
        // SDL names the driver it could not start.
        ReasonCase{"NoVideoDriver",
                   [] {
                       setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
                       CreateDXWindow(640, 480, 2, 0);
                   },
                   "CreateDXWindow : Cannot create window", "no-such-driver"},
        // Mesa held below 3.3: the window opens, the device's GL context does not.
        ReasonCase{"NoGlContext",
                   [] {
                       setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
                       SetGraphicMode(640, 480, 32, 2, 0);
                   },
                   "Could not set graphic mode. This app requires a video card capable to "
                   "enter 640x480 32",
                   "OpenGL 3.3 core context creation failed: "}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadText(entry.path() / "stat");
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == pid) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

// True when the process is gone or a zombie: it no longer runs.
bool Ended(pid_t pid) {
    const std::string stat = ReadText(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Polls until done() or the bound runs out; a hang guard, not a timing.
bool Within(std::chrono::seconds bound, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs a process that hits a fatal error with the box shown (SDL shows it from a helper process
// of its own), signals it while the box waits and reports what went wrong, or 0.
int SignalEndsTheBox(int signal, bool windowFirst, const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        EnterScratch(dir);
        unsetenv("VEMTRAX_NO_MESSAGE_BOX");
        // Without a session bus, SDL's start-up would launch one from a child process: a child
        // that is not the box.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        if (windowFirst) SetGraphicMode(640, 480, 32, 2, 0);
        SetGraphicMode(0, 0, 13, 7, 0);
        _exit(2);
    }
    const auto kBound = std::chrono::seconds(30);
    pid_t box = 0;
    int status = 0;
    const auto cleanUp = [&](const char* what) {
        kill(child, SIGKILL);
        if (box != 0) kill(box, SIGKILL);
        waitpid(child, &status, 0);
        std::fprintf(stderr, "%s\n", what);
    };
    const bool boxUp = Within(kBound, [&] {
        // The box comes after the line.
        if (ErrorLine(ReadText(dir / "stderr.txt"), "Could not set graphic mode").empty()) {
            return Ended(child);
        }
        const std::vector<pid_t> helpers = ChildrenOf(child);
        if (!helpers.empty()) box = helpers.front();
        return box != 0 || Ended(child);
    });
    if (!boxUp || box == 0) return cleanUp("no box came up"), 3;
    kill(child, signal);
    if (!Within(kBound, [&] { return waitpid(child, &status, WNOHANG) == child; })) {
        return cleanUp("the signal did not end the process"), 4;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
        std::fprintf(stderr, "ended with status 0x%x\n", static_cast<unsigned>(status));
        return 5;
    }
    if (!Within(kBound, [&] { return Ended(box); })) {
        kill(box, SIGKILL);
        std::fprintf(stderr, "the box outlived the process\n");
        return 6;
    }
    return 0;
}

struct SignalCase {
    const char* name;
    int signal;
    bool windowFirst;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class FatalErrorSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FatalErrorSignalTest, EndsTheProcessWhileTheBoxWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SignalCase& c = GetParam();
    const fs::path dir = ScratchDir(c.name);
    // A fresh process: no window or display connection is shared with the forked one.
    EXPECT_EXIT(std::exit(SignalEndsTheBox(c.signal, c.windowFirst, dir)),
                ::testing::ExitedWithCode(0), "");
    // The box does not keep the reason from the log.
    const std::string log = ReadText(dir / "debug.log");
    EXPECT_NE(ErrorLine(log, "Could not set graphic mode").find("mode 7 is neither"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalErrorSignalTest,
                         ::testing::Values(SignalCase{"TermAfterAWindow", SIGTERM, true},
                                           SignalCase{"IntAsTheFirstCall", SIGINT, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vemtrax
