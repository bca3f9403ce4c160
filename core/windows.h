#pragma once
// Opening the secondary windows, keeping windows out of screen captures, and the window
// commands of the pages.
#include <expected>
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

struct WindowRequest {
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
  // Beyond the description a page's window needs: the least size at which its page's layout
  // holds, and the colour it shows before its page paints (both left to the shell when absent).
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<std::string> background;
  // A web process of the window's own (WindowConfig::own_web_process).
  bool own_web_process = false;
};

// The settings window's least inner size: its layout (the 260 px sidebar beside the title
// bar's caption and buttons, the tabs' rows and footers, the open lists) holds from here up.
inline constexpr double kSettingsMinWidth = 720;
inline constexpr double kSettingsMinHeight = 520;
// What the settings page paints first: its splash on its theme's background, the dark one
// unless the user chose the light theme.
inline constexpr const char* kSettingsBackground = "#0a0a0f";
inline constexpr const char* kSettingsLightBackground = "#f0f4f8";

// The background a settings window opens on for the pages' theme `theme` ("light", or any
// other text for the dark one), as the pages last told it by "page-theme" (the overlay page
// as it opens, the settings page when the user changes it).
const char* settings_background(const std::string& theme);
void follow_page_theme(shell::App& app);
// The theme the pages last told; empty until they tell one (the dark one). Any thread.
std::string page_theme(shell::App& app);

// Brings the window `spec.label` to the front, or builds it from `spec`. Main thread.
std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, WindowRequest spec);
// The same for a window described in full.
std::shared_ptr<shell::Window> create_or_focus_window(shell::App& app, const shell::WindowConfig& config);
void open_settings_window(shell::App& app);
// The tray's "Check for updates".
void open_updates_from_tray(shell::App& app);
void exclude_from_capture(shell::Window& window);

// Command bodies; the calling window comes with the request.
// Closes the window `label`; one that is not there is no error.
std::expected<void, std::string> close_window(shell::App& app, const std::string& label);
void app_minimize(shell::App& app, const std::string& caller);
void app_toggle_maximize(shell::App& app, const std::string& caller);
bool app_is_maximized(shell::App& app, const std::string& caller);
void app_close(shell::App& app, const std::string& caller);
void app_start_dragging(shell::App& app, const std::string& caller);

}  // namespace core
