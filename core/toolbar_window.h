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
#include <vector>

#include "core/window_pos.h"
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

// The position kept in `file`, when it exists and reads.
std::optional<WindowPos> load_window_pos(const std::filesystem::path& file);
// Replaces the whole file with the written form of `pos`. A reader never sees a partly
// written file: the text goes to a fresh file beside it that then takes its name.
std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos);

// Where the toolbar opens when no position is remembered: near the top-right corner of the
// primary monitor, (100, 100) without one.
WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary);

// Where the toolbar opens for a remembered point, given the monitors (their visible areas
// and scales): the point itself when each corner of the toolbar lies in a monitor's visible
// area; otherwise, of the points that keep the whole toolbar inside one monitor's visible
// area, the one nearest to it (the first such monitor on a tie, the primary one being
// first). A point saved on a monitor that is gone, or far off every screen, so still opens
// where the user can reach and drag it. Without monitors the point is kept.
WindowPos reachable_toolbar_position(WindowPos wanted, const std::vector<shell::Monitor>& monitors);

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
