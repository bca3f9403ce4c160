#include "core/windows.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/shortcuts.h"
#include "platform/capture_exclusion.h"
#include "platform/console.h"
#include "shell/app.h"
#include "shell/bench_probe.h"
#include "shell/main_thread.h"
#include "shell/webview_setup.h"
#include "updater/update_window.h"

namespace core {

std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, const shell::WindowConfig& config) {
  if (auto existing = app.get_window(config.label)) {
    platform::print_line(fmt::format("Window exists: {}", config.label));
    (void)existing->bring_forward();
    return existing;
  }
  platform::print_line(fmt::format("Creating window: {}", config.label));
  auto built = app.build_window(config);
  if (!built) {
    std::fputs(fmt::format("Failed to create window: {}\n", built.error()).c_str(), stderr);
    return nullptr;
  }
  return *built;
}

std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, WindowRequest spec) {
  shell::WindowConfig config;  // the shell's defaults for everything a WindowRequest leaves out
  config.label = spec.label;
  config.url = spec.url;
  config.title = spec.title;
  config.resizable = spec.resizable;
  config.maximizable = spec.maximizable;
  config.minimizable = spec.minimizable;
  config.visible = spec.visible;
  if (spec.width && spec.height) {
    config.width = *spec.width;
    config.height = *spec.height;
  }
  if (spec.decorations) config.decorations = *spec.decorations;
  if (spec.min_width && spec.min_height) {
    config.min_width = *spec.min_width;
    config.min_height = *spec.min_height;
  }
  if (spec.background) config.background = *spec.background;
  config.own_web_process = spec.own_web_process;
  return create_or_focus_window(app, config);
}

namespace {

// A shortcut recorder of the settings window pauses the global shortcuts while it listens
// and ends the pause when it stops; a window closed, or a page whose web process ended,
// while one listens ends it here. The pause is ended on a thread of its own: registering
// waits for the main thread, where the window's end is told.
void end_recording_pause_with(shell::App& app, shell::Window& window) {
  (void)shell::run_on_main_sync([&app, &window] {
    auto end_pause = [a = &app] { std::thread([a] { set_shortcuts_paused(*a, false); }).detach(); };
    window.when_destroyed(end_pause);
    window.when_page_process_ends(end_pause);
  });
}

}  // namespace

namespace {

// The theme the pages last said they show; the dark one until they say. Told on the main
// thread, read from any.
struct PageTheme {
  std::mutex lock;
  std::string name;
};

}  // namespace

const char* settings_background(const std::string& theme) {
  return theme == "light" ? kSettingsLightBackground : kSettingsBackground;
}

void follow_page_theme(shell::App& app) {
  if (!app.try_state<PageTheme>()) app.manage(std::make_shared<PageTheme>());
  auto theme = app.state<PageTheme>();
  app.listen(
      "page-theme",
      [theme](const nlohmann::json& payload) {
        if (!payload.is_string()) return;
        const std::lock_guard hold(theme->lock);
        theme->name = payload.get<std::string>();
      },
      shell::ListenOn::MainThread);
}

std::string page_theme(shell::App& app) {
  auto theme = app.try_state<PageTheme>();
  if (!theme) return {};
  const std::lock_guard hold(theme->lock);
  return theme->name;
}

void open_settings_window(shell::App& app) {
  shell::bench_trace("settings", "open");
  auto window = app.get_window("settings");
  if (!window) {
    WindowRequest spec;
    spec.label = "settings";
    spec.title = "Settings";
    spec.url = "setting.html";
    spec.decorations = false;
    spec.min_width = kSettingsMinWidth;
    spec.min_height = kSettingsMinHeight;
    spec.background = settings_background(page_theme(app));
    // In the web process the other pages share, each opening and closing left about 1.5 MiB
    // behind (the page itself went: its view is released and its JavaScript heap collected;
    // it is what WebKit keeps there, two thirds of it released only under memory pressure):
    // 300 MiB over 200 openings. In a process of its own, all of it goes with the window.
    spec.own_web_process = true;
    window = create_or_focus_window(app, std::move(spec));
    if (!window) return;
    end_recording_pause_with(app, *window);
  }
  (void)window->bring_forward(shell::Minimised::Restored);
}

void open_updates_from_tray(shell::App& app) {
  (void)create_or_focus_window(
      app, updater::updates_window_config(updater::UpdatesWindowPlace::ShellDefault, page_theme(app)));
}

void exclude_from_capture(shell::Window& window) {
  const unsigned long handle = window.x11_id();
  if (handle == 0) return;                              // not an X11 window: nothing to ask
  (void)platform::exclude_window_from_capture(handle);  // unsupported here; the window stays capturable
}

std::expected<void, std::string> close_window(shell::App& app, const std::string& label) {
  auto window = app.get_window(label);
  if (!window) return {};
  return window->close();
}

void app_minimize(shell::App& app, const std::string& caller) {
  if (auto w = app.get_window(caller)) (void)w->minimize();
}

void app_toggle_maximize(shell::App& app, const std::string& caller) {
  auto w = app.get_window(caller);
  if (!w) return;
  auto max = w->is_maximized();
  if (!max) return;
  (void)(*max ? w->unmaximize() : w->maximize());
}

bool app_is_maximized(shell::App& app, const std::string& caller) {
  auto w = app.get_window(caller);
  if (!w) return false;
  return w->is_maximized().value_or(false);
}

void app_close(shell::App& app, const std::string& caller) {
  if (auto w = app.get_window(caller)) (void)w->close();
}

void app_start_dragging(shell::App& app, const std::string& caller) {
  if (auto w = app.get_window(caller)) (void)w->start_dragging();
}

}  // namespace core
