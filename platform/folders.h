#pragma once
// The per-user folders the program keeps its files in (XDG base directories).
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// $XDG_CONFIG_HOME, else ~/.config: the counterpart of the roaming application-data folder.
std::filesystem::path config_dir();

// $XDG_DATA_HOME, else ~/.local/share: the counterpart of the local application-data folder.
std::filesystem::path data_dir();

// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cache_dir();

// $XDG_RUNTIME_DIR when set and usable; nothing otherwise.
std::optional<std::filesystem::path> runtime_dir();

// $TMPDIR, else /tmp, always ending with a separator ("/tmp/").
std::string temp_dir();

// The home folder: $HOME, else the password database entry.
std::filesystem::path home_dir();

}  // namespace platform
