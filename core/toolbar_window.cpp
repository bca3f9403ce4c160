#include "core/toolbar_window.h"

#include "core/toolbar_wave_reports.h"
#include "core/windows.h"
#include "platform/folders.h"
#include "shell/app.h"

namespace core {
namespace {

// The app's one cache, made on first use (managing a type a second time keeps the first
// value, so two first uses at once share one).
WindowPosCache& toolbar_pos_cache(shell::App& app) {
  if (!app.try_state<WindowPosCache>()) app.manage(std::make_shared<WindowPosCache>());
  return *app.state<WindowPosCache>();
}

// Where the toolbar opens: a remembered point brought onto today's screens (the file and
// the cache keep it as saved until the user moves the toolbar), else the primary monitor's
// default.
WindowPos opening_position(shell::App& app, WindowPosCache& cache, const std::filesystem::path& base) {
  // The lock is held across the file read, so a saving move never interleaves with it.
  std::optional<WindowPos> pos = cache.get_or_load([&] { return load_window_pos(floating_pos_path(base)); });
  if (pos) return reachable_toolbar_position(*pos, app.monitors());
  return default_toolbar_position(app.primary_monitor());
}

enum class Reveal : std::uint8_t { Now, ByItsPage };

std::expected<void, std::string> build_toolbar(shell::App& app, WindowPos pos, Reveal reveal) {
  shell::WindowConfig config = accessibility_window_config();
  // Left hidden, the window is not even mapped at the end of its page's first load.
  if (reveal == Reveal::ByItsPage) config.visible = false;
  auto built = app.build_window(config);
  if (!built) return std::unexpected(built.error());
  shell::Window& window = **built;
  // It stays above the overlay however the two map: the shell keeps a small window kept on
  // top above a full-screen one.
  attach_toolbar_wave(app, window);
  (void)window.set_outer_position({pos.x, pos.y});
  if (reveal == Reveal::Now) {
    (void)window.bring_forward();
  } else {
    // There for tools and the capture exclusion, off the screen.
    (void)window.realize();
  }
  exclude_from_capture(window);
  return {};
}

}  // namespace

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
  return open_accessibility_window(app, toolbar_pos_cache(app), platform::config_dir());
}

std::expected<void, std::string> open_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                           const std::filesystem::path& base) {
  const WindowPos pos = opening_position(app, cache, base);
  if (auto existing = app.get_window(kToolbarLabel)) {
    // An existing toolbar keeps its place.
    return existing->bring_forward(shell::Minimised::Restored);
  }
  return build_toolbar(app, pos, Reveal::Now);
}

std::expected<void, std::string> prepare_accessibility_window(shell::App& app) {
  return prepare_accessibility_window(app, toolbar_pos_cache(app), platform::config_dir());
}

std::expected<void, std::string> prepare_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                              const std::filesystem::path& base) {
  if (app.get_window(kToolbarLabel)) return {};
  return build_toolbar(app, opening_position(app, cache, base), Reveal::ByItsPage);
}

std::expected<void, std::string> hide_accessibility_window(shell::App& app) {
  auto window = app.get_window(kToolbarLabel);
  if (!window) return {};
  if (auto r = window->hide(); !r) return std::unexpected(r.error());
  return {};
}

void keep_toolbar_on_screen(shell::App& app) {
  if (app.get_window(kToolbarLabel)) keep_toolbar_on_screen(app, app.monitors());
}

void keep_toolbar_on_screen(shell::App& app, const std::vector<shell::Monitor>& monitors) {
  auto window = app.get_window(kToolbarLabel);
  if (!window) return;
  auto at = window->outer_position();
  if (!at) return;
  const WindowPos now{at->x, at->y};
  const WindowPos reachable = reachable_toolbar_position(now, monitors);
  if (reachable != now) (void)window->set_outer_position({reachable.x, reachable.y});
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy) {
  move_window_by(app, caller, dx, dy, toolbar_pos_cache(app), platform::config_dir());
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy, WindowPosCache& cache,
                    const std::filesystem::path& base) {
  auto window = app.get_window(caller);
  if (!window) return;
  auto at = window->outer_position();
  if (!at) return;
  const WindowPos next = moved_by({at->x, at->y}, dx, dy);
  (void)window->set_outer_position({next.x, next.y});
  // The saved point is the one asked for, not one read back after the move.
  if (caller != kToolbarLabel) return;
  cache.store(next);
  (void)write_window_pos(floating_pos_path(base), next);
}

}  // namespace core
