#include "core/tray.h"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "core/assets/embedded.h"
#include "core/windows.h"
#include "platform/console.h"
#include "shell/app.h"
#include "shell/icon.h"
#include "shell/main_thread.h"

namespace core {
namespace {

constexpr std::string_view kDimPrefix = "dim_";
constexpr const char* kNoTray = "Tray icon does not exist";

}  // namespace

std::vector<shell::MenuEntry> tray_menu() {
  using shell::MenuEntry;
  // The three plain items first, then the separator, then the levels in ascending order.
  MenuEntry check = MenuEntry::item("checkupdates", "Check for updates");
  MenuEntry settings = MenuEntry::item("settings", "Settings");
  MenuEntry quit = MenuEntry::item("quit", "Quit Ombravista");
  MenuEntry separator = MenuEntry::separator();
  std::vector<MenuEntry> levels;
  for (int n = 10; n <= 100; n += 10)
    levels.push_back(MenuEntry::item(fmt::format("dim_{}", n), fmt::format("{}%", n)));
  // The shell chooses the submenu's id.
  MenuEntry dim = MenuEntry::submenu("", "Dim levels", std::move(levels));
  // The returned order, top to bottom: the dim submenu, "Check for updates", "Settings", the
  // separator, then "Quit".
  return {std::move(dim), std::move(check), std::move(settings), std::move(separator), std::move(quit)};
}

std::optional<unsigned> dim_level_number(std::string_view id) {
  std::string rest;
  // Removes every "dim_" wherever it occurs and keeps the other bytes: "dim_dim_30" leaves "30",
  // and "xdim_5" leaves "x5", which the digit check then refuses.
  for (size_t i = 0; i < id.size();) {
    if (id.substr(i, kDimPrefix.size()) == kDimPrefix) {
      i += kDimPrefix.size();
    } else {
      rest.push_back(id[i++]);
    }
  }
  std::string_view digits = rest;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Only ASCII digits may follow the optional '+', so signs, blanks and a second '+' are refused
  // before from_chars sees them.
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // An overflowing number fails in from_chars. Anything above 255 is refused here, so "dim_256"
  // gives nothing.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 255) return std::nullopt;
  return value;
}

std::string dim_level_json(float level) {
  // The shortest text that reads back as this float; a whole number keeps its ".0".
  std::string text = fmt::format("{}", level);
  // fmt writes 1.0f as "1", so ".0" is appended. Text with a point, an exponent or an 'n' (as in
  // "inf" or "nan") is left as it is.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

TrayActions tray_actions(shell::App& app) {
  TrayActions a;
  // Every action captures the app by reference, so a TrayActions value must not outlive the app.
  a.emit_to_all = [&app](std::string_view event, std::string payload) {
    app.emit_serialized(event, std::move(payload));
  };
  a.exit = [&app](int code) { app.exit(code); };
  a.open_settings = [&app] { open_settings_window(app); };
  a.open_updates = [&app] { open_updates_from_tray(app); };
  return a;
}

void handle_tray_menu_choice(const TrayActions& actions, std::string_view id) {
  if (id == "quit") {
    actions.exit(0);
  } else if (id == "settings") {
    actions.open_settings();
  } else if (id == "checkupdates") {
    // The update page runs its own check; the pending update is left alone.
    actions.open_updates();
  } else if (id.starts_with(kDimPrefix)) {
    // An id with the prefix but no valid number, such as "dim_x", is ignored without emitting
    // anything.
    const auto number = dim_level_number(id);
    if (!number) return;
    // Example: "dim_30" gives 30, then 0.3f, which is sent as "0.3". The largest accepted id,
    // "dim_255", gives 2.55.
    const float level = static_cast<float>(*number) / 100.0f;
    platform::print_line(fmt::format("Selected dim level: {}% {}", *number, level));
    // The overlay page applies and stores the level; the other pages show it.
    actions.emit_to_all(kTrayOpacityEvent, dim_level_json(level));
  }
}

void handle_tray_icon_event(const TrayActions& actions, const shell::TrayIconEvent& event) {
  platform::print_line("Event: " + shell::debug_string(event));
  // Only a left-button release that ends a click opens the settings. A press, a move or any other
  // button only gets logged.
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::MouseButtonState::Up) {
    platform::print_line("Left click detected!");
    actions.open_settings();
  }
}

void handle_tray_menu_event(shell::App& app, const shell::MenuEvent& event) {
  handle_tray_menu_choice(tray_actions(app), event.id);
}

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  handle_tray_icon_event(tray_actions(app), event);
}

std::expected<void, std::string> create_tray(shell::App& app) {
  shell::TrayIconOptions spec;
  spec.menu = tray_menu();
  auto image = shell::decode_png(assets::tray_png());
  if (!image) shell::fatal(fmt::format("Failed to load icon: {}", image.error()));
  spec.icon = std::move(*image);
  spec.tooltip = std::string(kTrayTooltip);
  // With the menu kept off the left click, that click reaches on_event and opens the settings
  // instead.
  spec.menu_on_left_click = false;
  spec.on_event = [&app](const shell::TrayIconEvent& e) { handle_tray_icon_event(app, e); };
  spec.on_menu_event = [&app](const shell::MenuEvent& e) { handle_tray_menu_event(app, e); };
  auto icon = shell::TrayIcon::create(std::move(spec));
  if (!icon) return std::unexpected(icon.error());
  auto tray = std::make_shared<AppTray>();
  tray->icon = std::move(*icon);
  app.manage(std::move(tray));
  return {};
}

std::expected<void, std::string> set_tray_visibility(shell::App& app, bool visible) {
  auto tray = app.try_state<AppTray>();
  if (!tray) return std::unexpected(std::string(kNoTray));
  std::shared_ptr<shell::TrayIcon> icon;
  {
    std::lock_guard lock(tray->mutex);
    icon = tray->icon;
  }
  if (!icon) return std::unexpected(std::string(kNoTray));
  // The change itself holds the lock on the main thread only, so no caller holds it while
  // it waits for the main thread; calls still apply one after the other.
  auto done = shell::run_on_main_sync([&tray, &icon, visible]() -> std::expected<void, std::string> {
    std::lock_guard lock(tray->mutex);
    return icon->set_visible(visible);
  });
  // An empty result from the main-thread hop means the change never ran. Otherwise the icon's own
  // result is passed on.
  if (!done) return std::unexpected(std::string("the event loop has ended"));
  return *done;
}

}  // namespace core
