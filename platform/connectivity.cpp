/*
 * Probes TCP reachability: probe_reach resolves the host with the port as a numeric service, then
 * hands each address in resolver order to try_connect until one succeeds. try_connect opens a
 * non-blocking socket, waits with poll for writability up to a deadline, and reads SO_ERROR to
 * learn whether the handshake finished; the socket is closed before it returns in every case.
 */
#include "platform/connectivity.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// One connection attempt; true once the three-way handshake completed.
bool try_connect(const addrinfo& ai, std::chrono::milliseconds timeout) {
  int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return false;
  bool ok = false;
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // The deadline is fixed once, so a poll interrupted by a signal retries with only the time
    // left, not a fresh timeout.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      int err = 0;
      socklen_t len = sizeof err;
      // Writability also signals a failed connect; only an SO_ERROR of zero means the handshake
      // succeeded.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      break;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

Reach probe_reach(const std::string& host, std::uint16_t port, std::chrono::milliseconds per_address_timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return Reach::unresolved;
  bool online = false;
  for (const addrinfo* ai = list; ai != nullptr && !online; ai = ai->ai_next) {
    online = try_connect(*ai, per_address_timeout);
  }
  freeaddrinfo(list);
  return online ? Reach::connected : Reach::unconnected;
}

}  // namespace platform
