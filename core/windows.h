#pragma once
// Opening the secondary windows, keeping windows out of screen captures, and the window
// commands of the pages.
#include <memory>
#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/ipc.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace core {

struct WindowSpec {
  std::optional<double> width;
  std::optional<double> height;
  std::string label;
  std::string title;
  std::string url;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool visible = true;
  std::optional<bool> decorations;
};

// Brings the window `spec.label` to the front, or builds it from `spec`. Main thread.
std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, WindowSpec spec);
// The same for a window described in full.
std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, const shell::WindowConfig& config);
void open_settings_window(shell::App& app);
// The tray's "Check for updates".
void open_updates_from_tray(shell::App& app);
void exclude_from_capture(shell::Window& window);

// Command bodies; the calling window comes with the request.
std::optional<std::string> close_window(shell::App& app, const std::string& label);  // error text
void app_minimize(shell::App& app, const std::string& caller);
void app_toggle_maximize(shell::App& app, const std::string& caller);
bool app_is_maximized(shell::App& app, const std::string& caller);
void app_close(shell::App& app, const std::string& caller);
void app_start_dragging(shell::App& app, const std::string& caller);

}  // namespace core
