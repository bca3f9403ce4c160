#pragma once
// The place the toolbar remembers: a cache (one per app) and "floating_pos.json" in the
// roaming folder, so the toolbar reopens where the user last dragged it.
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/window_pos.h"

namespace core {

inline constexpr std::string_view kPositionFileName = "floating_pos.json";
// The folder inside the base folder that holds the position file.
inline constexpr std::string_view kPositionFolderName = "Ombravista";

// A lock around an optional point. Once filled it is never emptied.
class WindowPosCache {
 public:
  // Under the lock: the cached point; when there is none, calls `load` and keeps what it
  // gives. `load` runs with the lock held, so a concurrent `store` waits for it.
  std::optional<WindowPos> get_or_load(const std::function<std::optional<WindowPos>()>& load);
  void store(WindowPos pos);
  std::optional<WindowPos> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<WindowPos> pos_;
};

// <base>/Ombravista/floating_pos.json; creates the folder (and its parents) on every call,
// ignoring a failure. Without a base, the roaming folder ($XDG_CONFIG_HOME), or "." when
// that cannot be had.
std::filesystem::path floating_pos_path(const std::filesystem::path& base);
std::filesystem::path floating_pos_path();

// The position kept in `file`, when it exists and reads.
std::optional<WindowPos> load_window_pos(const std::filesystem::path& file);
// Replaces the whole file with the written form of `pos`. A reader never sees a partly
// written file: the text goes to a fresh file beside it that then takes its name.
std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos);

}  // namespace core
