#include "platform/file_read.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fd.h"

namespace platform {

std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK makes the open of a FIFO return at once; the kind is checked before any read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(Error::last_os());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::last_os());
  if (!S_ISREG(st.st_mode))
    return std::unexpected(Error{ErrorKind::unsupported, "not a regular file", S_ISDIR(st.st_mode) ? EISDIR : 0});
  // One byte beyond the limit tells a file that is too large apart from one that fits.
  const std::size_t limit = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
  auto text = read_to_end(fd.get(), static_cast<std::size_t>(st.st_size), limit);
  if (text && text->size() > max_bytes) return std::unexpected(Error::from_os(EFBIG));
  return text;
}

}  // namespace platform
