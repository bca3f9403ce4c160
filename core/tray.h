#pragma once
// The program's tray icon: its menu (dim levels, "Check for updates", "Settings", "Quit
// Ombravista"), its tooltip and image, the handlers of clicks and menu choices, the managed
// state that keeps the icon reachable, and the body of "set_tray_visibility".
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/facilities/tray.h"

namespace shell {
class App;
}

namespace core {

inline constexpr std::string_view kTrayTooltip = "Ombravista - Adaptive Brightness Control";
inline constexpr std::string_view kTrayOpacityEvent = "trayicon-opacity";

// Managed state, present from a normal setup on: the tray icon behind a lock.
struct AppTray {
  std::mutex mutex;
  std::shared_ptr<shell::TrayIcon> icon;
};

// The menu, top to bottom: "Dim levels" ("dim_10" "10%" ... "dim_100" "100%"), "checkupdates"
// "Check for updates", "settings" "Settings", a separator, "quit" "Quit Ombravista".
std::vector<shell::MenuEntry> tray_menu();

// Builds the menu and the icon and manages AppTray. An error ends the setup with it;
// an image that does not decode is fatal ("Failed to load icon").
std::expected<void, std::string> create_tray(shell::App& app);

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
void handle_tray_menu_event(shell::App& app, const shell::MenuEvent& event);

// "set_tray_visibility": shows or hides the icon; "Tray icon does not exist" without one.
std::expected<void, std::string> set_tray_visibility(shell::App& app, bool visible);

// The dim level named by a "dim_<N>" id: every "dim_" removed, the rest a whole number from
// 0 to 255 (decimal digits, an optional leading "+"); nothing otherwise.
std::optional<unsigned> dim_level_number(std::string_view id);
// N / 100 as a 32-bit float, written as a JSON number in its shortest form ("0.3", "1.0").
std::string dim_level_json(float level);

// What the handlers do, so that they can be driven without a display.
struct TrayActions {
  std::function<void(std::string_view event, std::string payload_json)> emit_to_all;
  std::function<void(int code)> exit;
  std::function<void()> open_settings;
  std::function<void()> open_updates;
};
TrayActions tray_actions(shell::App& app);
void handle_tray_menu_choice(const TrayActions& actions, std::string_view id);
void handle_tray_icon_event(const TrayActions& actions, const shell::TrayIconEvent& event);

}  // namespace core
