// The reachability probe and the lines the "checkOnline" command prints for it.
#include "core/online_check.h"

#include "platform/connectivity.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A loopback listener on a port the system picks.
struct Listener {
  explicit Listener(int backlog) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("listener");
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  int fd = -1;
  std::uint16_t port = 0;
};

std::uint16_t closed_port() {
  Listener l(1);
  return l.port;  // closed again when `l` goes
}

struct Probe {
  bool online;
  std::string out;
  platform::Reach reach;  // what the platform's probe alone answers, printing nothing
};

Probe probe(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout = 3s) {
  testing::internal::CaptureStdout();
  bool online = core::check_online(host, port, timeout);
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const platform::Reach reach = platform::probe_reach(host, port, timeout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return {online, std::move(out), reach};
}

TEST(CheckOnline, ReachableListenerAnswersTrueAndPrintsNothing) {
  Listener l(8);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto r = probe(host, l.port);
    EXPECT_TRUE(r.online);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.reach, platform::Reach::connected);
  }
}

TEST(CheckOnline, ClosedPortAnswersFalseWithTheTcpLine) {
  const std::uint16_t port = closed_port();
  auto r = probe("127.0.0.1", port);
  EXPECT_FALSE(r.online);
  EXPECT_EQ(r.reach, platform::Reach::unconnected);
  EXPECT_EQ(r.out, "checkOnline: TCP connection to 127.0.0.1:" + std::to_string(port) + " failed\n");
}

TEST(CheckOnline, UnresolvableNameAnswersFalseWithTheDnsLine) {
  // ".invalid" never resolves.
  for (const char* host : {"ombravista-probe.invalid", ""}) {
    SCOPED_TRACE(host);
    auto r = probe(host, 443);
    EXPECT_FALSE(r.online);
    EXPECT_EQ(r.reach, platform::Reach::unresolved);
    EXPECT_EQ(r.out, std::string("checkOnline: DNS resolution failed for ") + host + ":443\n");
  }
}

TEST(CheckOnline, AttemptThatNeverCompletesEndsAtTheTimeLimit) {
  // A listener with a full accept queue drops further handshakes: connects hang.
  Listener l(0);
  std::vector<int> fillers;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(l.port);
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Non-blocking: the handshake is left pending (or takes a queue slot), whatever connect says.
    (void)connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  usleep(100 * 1000);
  auto r = probe("127.0.0.1", l.port, 300ms);
  EXPECT_FALSE(r.online);
  EXPECT_EQ(r.reach, platform::Reach::unconnected);
  EXPECT_EQ(r.out, "checkOnline: TCP connection to 127.0.0.1:" + std::to_string(l.port) + " failed\n");
  for (int fd : fillers) close(fd);
}

}  // namespace
