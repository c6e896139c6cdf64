// A test peer in a process of its own (forked), driven by text commands through a pipe, so that
// sessions run with real threads and sockets. Every peer binds its own loopback address; nothing
// is sent outside 127.0.0.0/8 (the test program turns on loopback-only mode for the session
// stand-in).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vemtrax::net_test {

// Waits stretch by VEMTRAX_TEST_TIME_SCALE (the sanitizer runs set it): instrumented peers on a
// busy two-core machine take several times longer to meet each other.
inline int Scaled(int ms) {
    const char* v = std::getenv("VEMTRAX_TEST_TIME_SCALE");
    int scale = v ? std::atoi(v) : 1;
    return ms * (scale >= 1 && scale <= 20 ? scale : 1);
}

// One remote player as a peer sees it.
struct SlotView {
    int slot = 0;
    std::string name;
    std::string host_name;
    bool host = false;
    float interval = 0;
    std::vector<std::string> texts;
    std::vector<std::vector<float>> vectors;
    std::vector<std::vector<float>> matrices;
    bool has_data = false;
    std::string data_hex;
    // Of the stamped state messages (the "stamp" command) applied to the slot: how many, how
    // many were not newer than one before (applied twice, or after a later one), how many were
    // not exactly what their sender stamped, and the latest stamp.
    int stamped = 0;
    int repeated = 0;
    int damaged = 0;
    long last_stamp = -1;
};

struct PeerView {
    int count = -1;
    bool self_host = false;  // the local player is the session's host
    long rss_kib = 0;        // the peer's resident memory
    std::vector<SlotView> slots;
    const SlotView* ByName(const std::string& name) const {
        for (const SlotView& s : slots)
            if (s.name == name) return &s;
        return nullptr;
    }
};

// Runs in the child: reads commands, runs frames, answers reports. Never returns.
[[noreturn]] void RunPeer(int commands, int reports);

PeerView ParseView(const std::string& line);

// Settings for a peer's process: name and value; an empty value removes the variable.
using PeerEnv = std::vector<std::pair<std::string, std::string>>;

class PeerProcess {
  public:
    // bind: the loopback address the peer binds; enum_list: the addresses its searches ask.
    explicit PeerProcess(const std::string& bind, const std::string& enum_list = "127.0.0.1",
                         const PeerEnv& env = {}) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            setenv("VEMTRAX_NET_BIND_ADDRESS", bind.c_str(), 1);
            setenv("VEMTRAX_NET_ENUM_ADDRESSES", enum_list.c_str(), 1);
            for (const auto& [name, value] : env) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            RunPeer(down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        to_child_ = down[1];
        from_child_ = up[0];
    }
    ~PeerProcess() {
        Command("exit");
        Kill();
        close(to_child_);
        close(from_child_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    void Command(const std::string& line) {
        std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = write(to_child_, text.data(), text.size());
        // A join sent before the host listens fails for good (a slow start under a sanitizer
        // took longer than the joiner's time-out): the peer answers a report only after hosting.
        if (line.rfind("host ", 0) == 0) View();
    }

    // The next line the child writes, or "" after the time-out.
    std::string ReadLine(int timeout_ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(timeout_ms));
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return "";
            pollfd p{from_child_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(from_child_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Asks for the peer's view until it satisfies the condition or the time runs out; returns
    // the last view.
    PeerView WaitFor(const std::function<bool(const PeerView&)>& done, int timeout_ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(timeout_ms));
        PeerView view;
        while (std::chrono::steady_clock::now() < end) {
            Command("report");
            std::string line = ReadLine(2000);
            if (line.rfind("view", 0) == 0) {
                view = ParseView(line);
                if (done(view)) return view;
            }
            usleep(20000);
        }
        return view;
    }

    PeerView View() {
        return WaitFor([](const PeerView&) { return true; }, 3000);
    }

    // A command that answers one line (find).
    std::string Ask(const std::string& line, int timeout_ms = 8000) {
        Command(line);
        return ReadLine(timeout_ms);
    }

    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
};

}  // namespace vemtrax::net_test
