#pragma once
// Reading a small file that the user or another program may have replaced with something
// else. The open never waits (a FIFO or a device at the path would hold the caller until a
// writer comes), and only a regular file is read.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/error.h"

namespace platform {

// The whole content of the regular file at `path` (a symbolic link is followed).
// Errors: the system's (kind from the errno value, text "<message> (os error <code>)");
// something other than a regular file at the path is kind unsupported, "not a regular
// file" (os_code EISDIR for a folder, else 0); more than `max_bytes` is kind too_large,
// the text of EFBIG.
std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path,
                                                    std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace platform
