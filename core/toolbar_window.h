#pragma once
// The floating accessibility toolbar: its window, the place it opens at and the place it
// remembers. The place is kept in a process-wide cache and in "floating_pos.json" in the
// roaming folder, so the toolbar reopens where the user last dragged it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "shell/window.h"

namespace shell {
class App;
}  // namespace shell

namespace core {

inline constexpr std::string_view kToolbarLabel = "accessibility";
inline constexpr std::string_view kPositionFileName = "floating_pos.json";
// The folder inside the base folder that holds the position file.
inline constexpr std::string_view kPositionFolderName = "Ombravista";
// The toolbar window's inner size, logical pixels.
inline constexpr int kToolbarWidth = 86;
inline constexpr int kToolbarHeight = 260;

// The toolbar's outer top-left corner in physical pixels of the desktop.
struct WindowPos {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPos&) const = default;
};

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

// The one cache of the process.
WindowPosCache& window_pos_cache();

// <base>/Ombravista/floating_pos.json; creates the folder (and its parents) on every call,
// ignoring a failure. Without a base, the roaming folder ($XDG_CONFIG_HOME), or "." when
// that cannot be had.
std::filesystem::path floating_pos_path(const std::filesystem::path& base);
std::filesystem::path floating_pos_path();

// Reads the file's text: one object with the integer members "x" and "y" (any order, each
// once, other members skipped) or an array of exactly two integers, both in the signed
// 32-bit range, with nothing but blanks around it. Anything else is an error.
std::expected<WindowPos, std::string> read_window_pos(std::string_view text);
// The written form: {"x":1740,"y":30}.
std::string window_pos_text(WindowPos pos);

// The position kept in `file`, when it exists and reads.
std::optional<WindowPos> load_window_pos(const std::filesystem::path& file);
// Replaces the whole file with the written form of `pos`. A reader never sees a partly
// written file: the text goes to a fresh file beside it that then takes its name.
std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos);

// Where the toolbar opens when no position is remembered: near the top-right corner of the
// primary monitor, (100, 100) without one.
WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary);

// The toolbar window's definition (placed after the build, so it carries no position).
shell::WindowConfig accessibility_window_config();

// Page commands. The forms with a cache and a base folder serve tests; the others use the
// process-wide cache and the roaming folder.
std::expected<void, std::string> open_accessibility_window(shell::App& app);
std::expected<void, std::string> open_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                           const std::filesystem::path& base);
std::expected<void, std::string> hide_accessibility_window(shell::App& app);
// Moves the calling window by (dx, dy) physical pixels; the toolbar's new place is saved.
void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy);
void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy,
                    WindowPosCache& cache, const std::filesystem::path& base);

}  // namespace core
