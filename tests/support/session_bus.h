#pragma once
// A private session bus (dbus-daemon) for one test program: DBUS_SESSION_BUS_ADDRESS names
// it from start() on, so nothing the test does reaches the desktop's own bus. Start it
// before anything in the process connects to the session bus.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/x_display.h"

namespace test_support {

class PrivateSessionBus {
 public:
  // True once the bus runs; false when dbus-daemon is missing or did not start.
  bool start() {
    if (!on_path("dbus-daemon")) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawn_tied({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])});
    close(fds[1]);
    std::string address;
    pollfd pfd{fds[0], POLLIN, 0};
    while (pid_ > 0 && address.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0) {
      char buf[256];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      address.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (address.find('\n') == std::string::npos) return false;
    address.resize(address.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    address_ = address;
    return true;
  }
  const std::string& address() const { return address_; }
  void stop() {
    end_process(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace test_support
