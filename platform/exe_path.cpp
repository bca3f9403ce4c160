#include "platform/exe_path.h"

#include <unistd.h>
#include <cerrno>
#include <vector>

#include "platform/os_error.h"
#include "platform/utf8.h"

namespace platform {

std::expected<std::filesystem::path, std::string> exe_path() {
  // readlink does not say whether it truncated: grow until the answer fits with room.
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::unexpected(last_os_error_text());
    if (static_cast<size_t>(n) < buf.size()) return std::filesystem::path(std::string(buf.data(), n));
    if (buf.size() >= (1u << 20)) return std::unexpected(os_error_text(ENAMETOOLONG));
    buf.resize(buf.size() * 2);
  }
}

std::expected<std::string, std::string> exe_path_text() {
  auto p = exe_path();
  if (!p) return std::unexpected(p.error());
  return utf8_lossy(p->native());
}

}  // namespace platform
