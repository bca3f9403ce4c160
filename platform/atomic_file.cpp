#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <atomic>
#include <random>
#include <string>

#include <fmt/format.h>

#include "platform/fd.h"

namespace platform {
namespace {

// A name no other writer uses at the same time: ".<file>.<pid>-<counter>-<random>.tmp",
// hidden, and never ending like the file itself (a folder scanned for "*.desktop" or
// "*.json" does not take it for an entry).
std::filesystem::path temporary_name(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random{std::random_device{}()};
  return path.parent_path() / fmt::format(".{}.{}-{}-{:08x}.tmp", path.filename().string(), ::getpid(), counter++,
                                          static_cast<unsigned>(random()));
}

}  // namespace

std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temporary_name(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return std::unexpected(errno);
  }
  UniqueFd file(fd);
  const auto fail = [&](int code) -> std::expected<void, int> {
    file.reset();
    ::unlink(temp.c_str());
    return std::unexpected(code);
  };
  if (auto written = write_all(file.get(), data); !written) return fail(written.error().os_code);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (const int code = file.reset(); code != 0) return fail(code);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace platform
