#pragma once
// Replacing a file's contents in one step, so that a reader (or a crash) never meets a half
// written file: the new contents go to a temporary file with a unique name in the same
// folder, are flushed to the disk and then renamed over the old file.
#include <expected>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Writes `data` to `path` as above. The new file gets the permission bits `mode` less the
// process's umask. On failure the old file, if any, stays as it was and no temporary file
// is left behind; the error is the errno value of the step that failed. The folder must
// exist. Writers running at the same time never mix their contents: the last rename wins.
std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view data,
                                               mode_t mode = 0644);

}  // namespace platform
