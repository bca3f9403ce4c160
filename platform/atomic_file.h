#pragma once
// Replacing a file's contents in one step, so that a reader (or a crash) never meets a half
// written file: the new contents go to a temporary file with a unique name in the same
// folder, are flushed to the disk and then renamed over the old file.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Writes `data` to `path` as above. The new file gets the permission bits `mode` less the
// process's umask. On failure the old file, if any, stays as it was and no temporary file
// is left behind; the error is the errno value of the step that failed. The folder must
// exist. Writers running at the same time never mix their contents: the last rename wins.
std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view data,
                                               mode_t mode = 0644);

// Removes the temporary files that writes of `path` by write_file_atomically left behind
// when their process ended before the rename (a crash, a kill): only names of exactly the
// form it makes for `path`, only regular files owned by the calling user, and only when the
// process named in them no longer runs. Anything else in the folder stays. Answers how
// many went.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& path);

// Answers the process that wrote a file of this name, or nothing for a name not of the form
// a caller's writer makes.
using WriterOfName = std::function<std::optional<pid_t>(std::string_view name)>;

// Removes from `folder` each entry that `writer_of` names a writer for, when it is a
// leftover of that process of this user's: a regular file (not a link to one) owned by the
// calling user, while no such process runs (and it is not this one). Answers how many went.
std::size_t remove_abandoned_files(const std::filesystem::path& folder, const WriterOfName& writer_of);

}  // namespace platform
