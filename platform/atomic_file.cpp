/*
 * Replaces a file by writing a hidden, uniquely named temporary beside it, flushing it and
 * renaming it over the target. It also sweeps up temporaries that ended writers left behind.
 * temporary_name builds each name from the process id, a process-wide atomic counter and a
 * per-thread random number. temporary_name_writer parses exactly that form back to a process id,
 * and remove_abandoned_temporaries passes it to remove_abandoned_files as the filter.
 * remove_if_abandoned is the last check before a matching entry is unlinked.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <atomic>
#include <charconv>
#include <optional>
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
  // The counter keeps names from one process apart across threads and calls; the random part makes
  // a clash with a leftover of an earlier process with the same id unlikely.
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random{std::random_device{}()};
  return path.parent_path() / fmt::format(".{}.{}-{}-{:08x}.tmp", path.filename().string(), ::getpid(), counter++,
                                          static_cast<unsigned>(random()));
}

// The writer's process id when `name` is a temporary name temporary_name() makes for a file
// named `file`: ".<file>.<pid>-<counter>-<8 hex digits>.tmp".
std::optional<pid_t> temporary_name_writer(std::string_view name, std::string_view file) {
  // Example: for file "a.json", ".a.json.812-3-0012abcd.tmp" gives rest "812-3-0012abcd" and
  // writer 812; uppercase hex, a random part not 8 long or a missing dash is refused.
  const std::string head = "." + std::string(file) + ".";
  if (!name.starts_with(head) || !name.ends_with(".tmp")) return std::nullopt;
  std::string_view rest = name.substr(head.size(), name.size() - head.size() - 4);
  // <pid>-<counter>-<hex>
  const auto first = rest.find('-');
  const auto last = rest.rfind('-');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const auto digits = [](std::string_view s, bool hex) {
    if (s.empty()) return false;
    for (char c : s) {
      const bool ok = (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
      if (!ok) return false;
    }
    return true;
  };
  const std::string_view pid_text = rest.substr(0, first);
  const std::string_view counter = rest.substr(first + 1, last - first - 1);
  const std::string_view random = rest.substr(last + 1);
  if (!digits(pid_text, false) || !digits(counter, false) || random.size() != 8 || !digits(random, true))
    return std::nullopt;
  pid_t pid = 0;
  // from_chars must take every digit and fit pid_t, so an overflowing or zero pid is refused.
  const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (ec != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

namespace {

bool remove_if_abandoned(int dir_fd, const std::string& name, pid_t writer) {
  // Files of this process are never touched: they may be writes still in progress.
  if (writer <= 0 || writer == ::getpid()) return false;
  // A process that runs (or one of another user, which may not be signalled) keeps its files.
  if (::kill(writer, 0) == 0 || errno != ESRCH) return false;
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW judges a symbolic link as itself, so it fails the regular-file test and
  // its target is never removed.
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return false;
  return ::unlinkat(dir_fd, name.c_str(), 0) == 0;
}

}  // namespace

std::size_t remove_abandoned_files(const std::filesystem::path& folder, const WriterOfName& writer_of) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = ::fdopendir(dir_fd);
  // On success, closedir closes dir_fd together with the stream; only when fdopendir fails is the
  // descriptor closed here.
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (const auto writer = writer_of(name); writer && remove_if_abandoned(dir_fd, name, *writer)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::size_t remove_abandoned_temporaries(const std::filesystem::path& path) {
  // A bare file name means the current folder; a path ending in a separator has no file name and
  // removes nothing.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string file = path.filename().string();
  if (file.empty()) return 0;
  return remove_abandoned_files(folder, [&](std::string_view name) { return temporary_name_writer(name, file); });
}

std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL with O_NOFOLLOW never opens an existing file or link. A clash draws a new name, and
  // after 101 clashes in a row the write gives up with EEXIST; any other error ends it at once.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temporary_name(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return std::unexpected(errno);
  }
  UniqueFd file(fd);
  // From here on, each failure closes and unlinks the temporary, so the target is left untouched.
  const auto fail = [&](int code) -> std::expected<void, int> {
    file.reset();
    ::unlink(temp.c_str());
    return std::unexpected(code);
  };
  if (auto written = write_all(file.get(), data); !written) return fail(written.error().os_code);
  // Flushing before the rename keeps the new name from pointing at contents held only in memory.
  if (::fsync(file.get()) != 0) return fail(errno);
  // Closing can report a late write error, so it is checked before the rename.
  if (const int code = file.reset(); code != 0) return fail(code);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace platform
