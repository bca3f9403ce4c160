#pragma once
// Reading a small file that the user or another program may have replaced with something
// else. The open never waits (a FIFO or a device at the path would hold the caller until a
// writer comes), and only a regular file is read.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

struct FileReadError {
  // The errno value of the step that failed; 0 when the path names something other than a
  // regular file (a folder, a FIFO, a device, a socket).
  int code = 0;
  bool missing() const;
  // "No such file or directory (os error 2)", or "not a regular file".
  std::string text() const;
};

// The whole content of the regular file at `path` (a symbolic link is followed).
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path);

}  // namespace platform
