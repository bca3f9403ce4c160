/*
 * Descriptor ownership and the transfer loops: write_all and read_to_end retry on EINTR and carry
 * on after short transfers until done or failed.
 */
#include "platform/fd.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <unistd.h>

namespace platform {

int UniqueFd::reset() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails, so it is never retried.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

std::expected<void, Error> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::last_os());
    }
    // A write that takes zero bytes would loop forever, so it ends the call as an io error.
    if (n == 0) return std::unexpected(Error{ErrorKind::io, "failed to write whole buffer", EIO});
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, Error> read_to_end(int fd, std::size_t size_hint, std::size_t max) {
  std::string data;
  data.reserve(std::min({size_hint, max, std::size_t{256} << 20}));
  std::array<char, 1 << 16> buf;
  while (data.size() < max) {
    // Each read asks for at most the bytes left under max, so the result never exceeds it; with
    // max 10 and 8 already read, the next read asks for 2.
    const ssize_t n = ::read(fd, buf.data(), std::min(buf.size(), max - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::last_os());
    }
    if (n == 0) break;
    data.append(buf.data(), static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace platform
