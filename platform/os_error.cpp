#include "platform/os_error.h"

#include <fmt/format.h>
#include <cerrno>
#include <cstring>

namespace platform {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, code);
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace platform
