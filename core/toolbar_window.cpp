#include "core/toolbar_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "core/toolbar_wave.h"
#include "core/windows.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/os_error.h"
#include "shell/app.h"

namespace core {
namespace {

// Position arithmetic is signed 32-bit and wraps around on overflow.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Truncation toward zero, saturating at the 32-bit bounds; NaN gives 0.
std::int32_t truncate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::string errno_text(int code) { return platform::os_error_text(code); }

}  // namespace

// ---- cache ----

std::optional<WindowPos> WindowPosCache::get_or_load(const std::function<std::optional<WindowPos>()>& load) {
  std::lock_guard lock(mutex_);
  if (!pos_) pos_ = load();
  return pos_;
}

void WindowPosCache::store(WindowPos pos) {
  std::lock_guard lock(mutex_);
  pos_ = pos;
}

std::optional<WindowPos> WindowPosCache::get() const {
  std::lock_guard lock(mutex_);
  return pos_;
}

WindowPosCache& window_pos_cache() {
  static WindowPosCache cache;
  return cache;
}

// ---- file ----

std::filesystem::path floating_pos_path(const std::filesystem::path& base) {
  const std::filesystem::path folder = (base.empty() ? std::filesystem::path(".") : base) / kPositionFolderName;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / kPositionFileName;
}

std::filesystem::path floating_pos_path() { return floating_pos_path(platform::config_dir()); }

std::optional<WindowPos> load_window_pos(const std::filesystem::path& file) {
  // Never waits: a FIFO or a device in the file's place is no position.
  auto text = platform::read_regular_file(file);
  if (!text) {
    if (text.error().kind != platform::ErrorKind::not_found)
      std::fprintf(stderr, "The toolbar's saved position is not used: %s: %s\n", file.c_str(), text.error().message.c_str());
    return std::nullopt;
  }
  auto pos = read_window_pos(*text);
  if (!pos) {
    std::fprintf(stderr, "The toolbar's saved position is not used: %s: %s\n", file.c_str(), pos.error().c_str());
    return std::nullopt;
  }
  return *pos;
}

std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos) {
  // Of two writes close together the later one wins, and a reader sees either the old text
  // or the new one.
  if (auto written = platform::write_file_atomically(file, window_pos_text(pos)); !written)
    return std::unexpected(errno_text(written.error()));
  return {};
}

// ---- placement ----

WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary) {
  if (!primary) return {100, 100};
  const double s = primary->scale_factor;
  const std::int32_t a = truncate_to_i32(150.0 * s);
  const std::int32_t b = truncate_to_i32(30.0 * s);
  const std::int32_t right = wrapping_add(primary->position.x, primary->size.width);
  return {wrapping_sub(right, wrapping_add(a, b)), wrapping_add(primary->position.y, b)};
}

WindowPos reachable_toolbar_position(WindowPos wanted, const std::vector<shell::Monitor>& monitors) {
  // 64-bit throughout: a point near the 32-bit bounds plus a size must not wrap around.
  struct Box {
    std::int64_t x, y, w, h;
    bool contains(std::int64_t px, std::int64_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  };
  auto area = [](const shell::Monitor& m) {
    return Box{m.work_position.x, m.work_position.y, m.work_size.width, m.work_size.height};
  };
  // The toolbar's outer size on a monitor, physical pixels (it has no frame); at least 1.
  auto toolbar_size = [](const shell::Monitor& m) {
    return std::pair<std::int64_t, std::int64_t>{std::max(1, truncate_to_i32(kToolbarWidth * m.scale_factor)),
                                                 std::max(1, truncate_to_i32(kToolbarHeight * m.scale_factor))};
  };
  auto seen = [&](std::int64_t x, std::int64_t y) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const shell::Monitor& m) { return area(m).contains(x, y); });
  };
  if (monitors.empty()) return wanted;

  // Sized as on the monitor that holds its top-left corner (else the primary one).
  const std::int64_t x = wanted.x, y = wanted.y;
  auto holder = std::find_if(monitors.begin(), monitors.end(), [&](const shell::Monitor& m) { return area(m).contains(x, y); });
  const auto [w, h] = toolbar_size(holder != monitors.end() ? *holder : monitors.front());
  if (seen(x, y) && seen(x + w - 1, y) && seen(x, y + h - 1) && seen(x + w - 1, y + h - 1)) return wanted;

  std::optional<WindowPos> best;
  double best_distance = 0;
  for (const auto& m : monitors) {
    const Box a = area(m);
    if (a.w <= 0 || a.h <= 0) continue;
    const auto [mw, mh] = toolbar_size(m);
    // An area smaller than the toolbar keeps its top-left corner, the end that holds the
    // pill's top and its handle.
    const std::int64_t px = std::max(a.x, std::min(x, a.x + a.w - mw));
    const std::int64_t py = std::max(a.y, std::min(y, a.y + a.h - mh));
    // Squared distances of 32-bit coordinates reach 2^65: summed as doubles.
    const double dx = static_cast<double>(px - x), dy = static_cast<double>(py - y);
    const double d = dx * dx + dy * dy;
    if (!best || d < best_distance) {
      best = WindowPos{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)};
      best_distance = d;
    }
  }
  return best.value_or(wanted);
}

shell::WindowConfig accessibility_window_config() {
  shell::WindowConfig c;  // the shell's defaults for everything not set here
  c.label = std::string(kToolbarLabel);
  c.url = "accessibility.html";
  c.title = "Accessibility Tool";
  // Wide enough for the pill (80 px) and its 3 px outline: a narrower window would cut off
  // the pill's sides with the name and percentage written along them.
  c.width = kToolbarWidth;
  c.height = kToolbarHeight;
  c.resizable = false;
  c.maximizable = false;
  c.decorations = false;
  c.transparent = true;  // the window and its web view
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.shadow = false;
  return c;
}

// ---- commands ----

std::expected<void, std::string> open_accessibility_window(shell::App& app) {
  return open_accessibility_window(app, window_pos_cache(), platform::config_dir());
}

std::expected<void, std::string> open_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                           const std::filesystem::path& base) {
  // The lock is held across the file read, so a saving move never interleaves with it.
  std::optional<WindowPos> pos = cache.get_or_load([&] { return load_window_pos(floating_pos_path(base)); });
  // A remembered point is brought onto today's screens; the file and the cache keep it as
  // saved until the user moves the toolbar.
  if (pos) {
    pos = reachable_toolbar_position(*pos, app.monitors());
  } else {
    pos = default_toolbar_position(app.primary_monitor());
  }

  if (auto existing = app.get_window(kToolbarLabel)) {
    // An existing toolbar keeps its place.
    if (auto r = existing->show(); !r) return std::unexpected(r.error());
    if (auto r = existing->unminimize(); !r) return std::unexpected(r.error());
    if (auto r = existing->set_focus(); !r) return std::unexpected(r.error());
    return {};
  }

  auto built = app.build_window(accessibility_window_config());
  if (!built) return std::unexpected(built.error());
  shell::Window& window = **built;
  // It stays above the overlay however the two map: the shell keeps a small window kept on
  // top above a full-screen one.
  attach_toolbar_wave(app, window);
  (void)window.set_outer_position({pos->x, pos->y});
  (void)window.show();
  (void)window.set_focus();
  exclude_from_capture(window);
  return {};
}

std::expected<void, std::string> hide_accessibility_window(shell::App& app) {
  auto window = app.get_window(kToolbarLabel);
  if (!window) return {};
  if (auto r = window->hide(); !r) return std::unexpected(r.error());
  return {};
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy) {
  move_window_by(app, caller, dx, dy, window_pos_cache(), platform::config_dir());
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy,
                    WindowPosCache& cache, const std::filesystem::path& base) {
  auto window = app.get_window(caller);
  if (!window) return;
  auto at = window->outer_position();
  if (!at) return;
  const WindowPos next{wrapping_add(at->x, dx), wrapping_add(at->y, dy)};
  (void)window->set_outer_position({next.x, next.y});
  // The saved point is the one asked for, not one read back after the move.
  if (caller != kToolbarLabel) return;
  cache.store(next);
  (void)write_window_pos(floating_pos_path(base), next);
}

}  // namespace core
