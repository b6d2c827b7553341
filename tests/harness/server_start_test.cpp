// The server fixtures start again on fresh ports when another process took one of theirs
// between the pick and the server's bind (ctest runs many test programs at once).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/server_process.h"

namespace {

using fixtures::LoopbackListener;

// A connection to 127.0.0.1:port; -1 when nothing accepts it.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The first bytes a server sends on 127.0.0.1:port; empty when it cannot be reached.
std::string Greeting(int port) {
    const int fd = Connect(port);
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    if (fd >= 0 && poll(&p, 1, 5000) > 0) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        got.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (fd >= 0) {
        close(fd);
    }
    return got;
}

// Free ports, except that the first `takenPicks` picks put `taken` at position `at`.
class TakenPortPicker {
  public:
    TakenPortPicker(int taken, int takenPicks, size_t at)
        : taken_(taken), takenPicks_(takenPicks), at_(at) {}
    std::vector<int> operator()(int count) {
        std::vector<int> ports = fixtures::FreeLoopbackPorts(count);
        if (++picks_ <= takenPicks_) {
            ports.at(at_) = taken_;
        }
        return ports;
    }
    int picks() const { return picks_; }

  private:
    int taken_;
    int takenPicks_;
    size_t at_;
    int picks_ = 0;
};

class ServerStart : public ::testing::Test {
  protected:
    void TearDown() override { close(taken_.fd); }

    // A port this process listens on, so that no server can bind it.
    LoopbackListener taken_ = fixtures::ListenOnLoopback();
};

TEST_F(ServerStart, DovecotStartsAgainOnFreshPorts) {
    for (const size_t at : {size_t{0}, size_t{3}}) {  // IMAP, POP3S
        SCOPED_TRACE(at);
        TakenPortPicker picker(taken_.port, 2, at);
        const fixtures::DovecotServer server(std::ref(picker));
        EXPECT_GE(picker.picks(), 3);  // more only if another process took a port, too
        const std::vector<int> ports = {server.ImapPort(), server.ImapsPort(), server.Pop3Port(),
                                        server.Pop3sPort()};
        EXPECT_EQ(std::count(ports.begin(), ports.end(), taken_.port), 0);
        EXPECT_EQ(Greeting(server.ImapPort()).rfind("* OK", 0), 0u);
        EXPECT_EQ(Greeting(server.Pop3Port()).rfind("+OK", 0), 0u);
    }
}

TEST_F(ServerStart, PostgresStartsAgainOnAFreshPort) {
    TakenPortPicker picker(taken_.port, 2, 0);
    const fixtures::PostgresServer server(std::ref(picker));
    EXPECT_GE(picker.picks(), 3);
    EXPECT_NE(server.port(), taken_.port);
    const int fd = Connect(server.port());
    EXPECT_GE(fd, 0) << "nothing accepts on port " << server.port();
    if (fd >= 0) {
        close(fd);
    }
}

TEST_F(ServerStart, APortTakenAtEveryStartEndsWithTheLog) {
    TakenPortPicker always(taken_.port, fixtures::kServerStartAttempts, 1);
    try {
        const fixtures::DovecotServer server(std::ref(always));
        FAIL() << "started on a port that is taken";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("port taken at each of 5 starts"), std::string::npos) << what;
        EXPECT_NE(what.find("Address already in use"), std::string::npos) << what;
    }
    EXPECT_EQ(always.picks(), fixtures::kServerStartAttempts);
}

}  // namespace
