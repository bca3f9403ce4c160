#pragma once
// A file descriptor with one owner, and the loops every reader and writer of one needs
// (short reads and writes, EINTR).
#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Closes the descriptor now; the error of close(2), if any, as an errno value (0: none).
  int reset();
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Writes all of `data` at the file's current position. A write that takes no byte fails
// with "failed to write whole buffer" (kind io, EIO).
std::expected<void, Error> write_all(int fd, std::string_view data);

// Reads from `fd` until its end, or until `max` bytes were read. `size_hint` (a reported
// file size, say) only sizes the first buffer, and never beyond 256 MiB: a file that claims
// to be huge cannot make the reader reserve memory before its bytes have been read.
std::expected<std::string, Error> read_to_end(int fd, std::size_t size_hint = 0,
                                              std::size_t max = std::numeric_limits<std::size_t>::max());

}  // namespace platform
