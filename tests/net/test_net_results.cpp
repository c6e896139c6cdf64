// What hosting, joining and searching answer when the session refuses them, and that the reason
// reaches debug.log instead of vanishing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/net/net_internal.h"
#include "engine/shell/debug_log.h"

namespace vemtrax {
namespace {

std::string ReadLog() {
    std::ifstream in("debug.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plain UDP socket on the address and port, so that a session cannot bind them.
class PortBlocker {
  public:
    PortBlocker(const char* ip, int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, ip, &a.sin_addr);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~PortBlocker() {
        if (fd_ >= 0) close(fd_);
    }
    bool Bound() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

struct RefusalCase {
    const char* name;
    DWORD port;
    std::function<int()> call;
    int expected;     // the failure's result: 0 for every one of these
    const char* why;  // a word the logged line must hold
};

TEST(NetResults, RefusalsKeepTheirResultsAndAreLogged) {
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.26.1", 1);
    PortBlocker blocker("127.0.26.1", 27126);
    ASSERT_TRUE(blocker.Bound());
    const RefusalCase cases[] = {
        {"host on a port in use", 27126, [] { return NetHost("Me", "Busy", 4); }, 0, "NetHost"},
        {"host on a port beyond 65535", 70000, [] { return NetHost("Me", "Far", 4); }, 0,
         "NetHost"},
        {"host twice", 27127,
         [] {
             NetHost("Me", "First", 4);
             return NetHost("Me", "Again", 4);
         },
         0, "NetHost"},
        {"join while hosting", 27128,
         [] {
             NetHost("Me", "Mine", 4);
             return NetJoin("Me", "127.0.26.1");
         },
         0, "NetJoin"},
        {"join on port 0", 0, [] { return NetJoin("Me", "127.0.26.1"); }, 0, "NetJoin"},
        {"search on port 0", 0, [] { return NetFindHosts(); }, 0, "NetFindHosts"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case: the first line after the removal creates it again.
        CloseDebugLog();
        std::filesystem::remove("debug.log");
        NetSetPort(c.port);
        EXPECT_EQ(c.call(), c.expected);
        NetClose();
        std::string log = ReadLog();
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace vemtrax
