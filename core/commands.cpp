/*
 * Turns each command a page sends into a native action and a reply. Bodies read their arguments
 * through the typed readers below and reject with the reader's error text at the first argument
 * that fails. They then call the window, tray, login-entry, notification or updater code and
 * resolve with a value, null or a serialized update record. all_commands pairs each body with the
 * name the page sends and a Sync or Async run mode.
 */
#include "core/commands.h"

#include <cstdio>

#include "core/online_check.h"
#include "core/start_at_login.h"
#include "core/toolbar_window.h"
#include "core/tray.h"
#include "core/windows.h"
#include "platform/exe_path.h"
#include "platform/platform_name.h"
#include "shell/app.h"
#include "shell/command_args.h"
#include "shell/facilities/notifications.h"
#include "updater/command_args.h"
#include "updater/download.h"
#include "updater/installer_launch.h"
#include "updater/pending_update.h"
#include "updater/silent_update.h"
#include "updater/update_check.h"
#include "updater/update_info.h"
#include "updater/update_window.h"

namespace core {
namespace {

using shell::InvokeRequest;
template <class T>
using Arg = std::expected<T, std::string>;

// Argument readers: each answers the value or the full argument-error text.
shell::CommandArgs call_of(const InvokeRequest& r) { return {r.command, r.args}; }
// Each reader builds a fresh CommandArgs from the request's command and arguments and passes it,
// with the key, to the shell or updater parser.
Arg<std::string> text_arg(const InvokeRequest& r, std::string_view key) { return shell::arg_text(call_of(r), key); }
Arg<bool> flag_arg(const InvokeRequest& r, std::string_view key) { return shell::arg_flag(call_of(r), key); }
Arg<std::int32_t> i32_arg(const InvokeRequest& r, std::string_view key) { return shell::arg_i32(call_of(r), key); }
Arg<std::optional<updater::UpdateInfo>> update_arg(const InvokeRequest& r, std::string_view key) {
  return updater::arg_optional_update_info(call_of(r), key);
}

// The record is serialized to JSON here and resolved as that text, so an absent update and a
// present one go out through the same serializer.
void answer_record(const InvokeRequest& r, const std::optional<updater::UpdateInfo>& info) {
  r.reply.resolve_serialized(updater::optional_update_info_to_json(info));
}

// The login-entry commands all name the entry by this value, so adding, removing and querying
// agree as long as the configured product name stays the same.
std::string current_app_name(const InvokeRequest& r) { return app_name(r.app->context().config.product_name); }

// ---- bodies ----

void notify(InvokeRequest& r) {
  auto title = text_arg(r, "title");
  // Arguments are read in order and the first failure rejects at once, so a page missing both
  // title and body sees only the title's error.
  if (!title) return r.reply.reject(title.error());
  auto body = text_arg(r, "body");
  if (!body) return r.reply.reject(body.error());
  if (auto* n = r.app->facility<shell::Notifications>()) {
    // A notification that cannot be shown is dropped: the page waits for nothing.
    if (auto shown = n->show(*title, *body); !shown)
      std::fprintf(stderr, "Notification not shown: %s\n", shown.error().c_str());
  }
  r.reply.resolve(nullptr);
}

void exit_app(InvokeRequest& r) {
  // The reply is resolved before exit is asked for, so the request is answered while the app still
  // runs.
  r.reply.resolve(nullptr);
  r.app->exit(0);
}

void add_login_entry_cmd(InvokeRequest& r) { shell::answer(r, add_login_entry(current_app_name(r))); }
void remove_login_entry_cmd(InvokeRequest& r) { shell::answer(r, remove_login_entry(current_app_name(r))); }
void has_login_entry_cmd(InvokeRequest& r) { shell::answer(r, has_login_entry(current_app_name(r))); }
void app_version(InvokeRequest& r) { r.reply.resolve(r.app->context().config.version); }
void get_exe_path(InvokeRequest& r) { shell::answer(r, platform::exe_path_text()); }
void get_app_name(InvokeRequest& r) { r.reply.resolve(current_app_name(r)); }
void get_platform(InvokeRequest& r) { r.reply.resolve(std::string(platform::platform_name())); }
// The probe host comes from the OMBRA_PROBE_HOST build macro; the result is resolved as it stands,
// so this command has no rejecting path.
void check_online_cmd(InvokeRequest& r) { r.reply.resolve(check_online(OMBRA_PROBE_HOST, 443)); }

void close_window_cmd(InvokeRequest& r) {
  auto label = text_arg(r, "window");
  // The window to close is named by the "window" argument, unlike the app_* commands below, which
  // act on the window that sent the request.
  if (!label) return r.reply.reject(label.error());
  shell::answer(r, close_window(*r.app, *label));
}

void app_close_cmd(InvokeRequest& r) {
  app_close(*r.app, r.window_label);
  r.reply.resolve(nullptr);
}
void app_minimize_cmd(InvokeRequest& r) {
  app_minimize(*r.app, r.window_label);
  r.reply.resolve(nullptr);
}
void app_toggle_maximize_cmd(InvokeRequest& r) {
  app_toggle_maximize(*r.app, r.window_label);
  r.reply.resolve(nullptr);
}
void app_is_maximized_cmd(InvokeRequest& r) { r.reply.resolve(app_is_maximized(*r.app, r.window_label)); }
void app_start_dragging_cmd(InvokeRequest& r) {
  app_start_dragging(*r.app, r.window_label);
  r.reply.resolve(nullptr);
}

// Answers a copy of the pending update record, or the empty optional's serialized form when none
// is held.
void get_pending_update(InvokeRequest& r) { answer_record(r, updater::pending_update_copy()); }

void set_pending_update(InvokeRequest& r) {
  auto update = update_arg(r, "update");
  if (!update) return r.reply.reject(update.error());
  updater::set_pending_update(std::move(*update));
  r.reply.resolve(nullptr);
}

void check_update_cmd(InvokeRequest& r) {
  // The check is made against the configured version; a failed check rejects with its error, while
  // a check that finds nothing resolves with the empty record.
  auto found = updater::check_update(r.app->context().config.version);
  if (!found) return r.reply.reject(found.error());
  answer_record(r, *found);
}

void open_update_window_cmd(InvokeRequest& r) {
  auto update = update_arg(r, "update");
  if (!update) return r.reply.reject(update.error());
  // The window gets the update, moved, and the theme that page_theme reports for the app.
  updater::open_update_window(*r.app, std::move(*update), page_theme(*r.app));
  r.reply.resolve(nullptr);
}

updater::ExitApp exit_of(shell::App& app) {
  return [&app](int code) { app.exit(code); };
}

void silent_update_cmd(InvokeRequest& r) {
  shell::answer(r, updater::silent_update(r.app->context().config.version, exit_of(*r.app)));
}

void install_update_cmd(InvokeRequest& r) {
  auto path = text_arg(r, "installerPath");
  if (!path) return r.reply.reject(path.error());
  auto type = text_arg(r, "fileType");
  if (!type) return r.reply.reject(type.error());
  shell::answer(r, updater::install_update(std::move(*path), std::move(*type), exit_of(*r.app)));
}

// A download a page asks for lasts as long as the page's window: once it is closed nobody
// waits for the installer, and the download stops with its file removed.
updater::DownloadOptions download_options(const InvokeRequest& r) {
  updater::DownloadOptions options;
  // A request with no window label gets default options, with no cancel check set.
  if (r.window_label.empty()) return options;
  // A weak pointer, so the download does not keep the window object alive; cancel reports true
  // once the window is gone or no longer alive.
  std::weak_ptr<shell::Window> window = r.app->get_window(r.window_label);
  options.cancel = [window] {
    const auto w = window.lock();
    return !w || !w->alive();
  };
  return options;
}

void download_update_cmd(InvokeRequest& r) {
  auto url = text_arg(r, "url");
  if (!url) return r.reply.reject(url.error());
  shell::answer(r, updater::download_installer(*url, download_options(r)));
}

void download_update_progress_cmd(InvokeRequest& r) {
  auto url = text_arg(r, "url");
  if (!url) return r.reply.reject(url.error());
  shell::App& app = *r.app;
  auto progress = [&app](std::uint64_t percent) -> std::expected<void, std::string> {
    app.emit("download-progress", percent);
    // Each call emits the percent to the pages as a "download-progress" event and answers success;
    // this callback never answers an error.
    return {};
  };
  shell::answer(r, updater::download_installer_with_progress(*url, progress, download_options(r)));
}

void move_window_by_cmd(InvokeRequest& r) {
  auto dx = i32_arg(r, "dx");
  // Both offsets are read as 32-bit integers, dx first; the move applies to the window that sent
  // the request.
  if (!dx) return r.reply.reject(dx.error());
  auto dy = i32_arg(r, "dy");
  if (!dy) return r.reply.reject(dy.error());
  move_window_by(*r.app, r.window_label, *dx, *dy);
  r.reply.resolve(nullptr);
}

void set_tray_visibility_cmd(InvokeRequest& r) {
  auto visible = flag_arg(r, "visible");
  if (!visible) return r.reply.reject(visible.error());
  shell::answer(r, set_tray_visibility(*r.app, *visible));
}

void hide_accessibility_window_cmd(InvokeRequest& r) { shell::answer(r, hide_accessibility_window(*r.app)); }
void open_accessibility_window_cmd(InvokeRequest& r) { shell::answer(r, open_accessibility_window(*r.app)); }

}  // namespace

// Names are matched exactly by the dispatcher, and the first entry with a name wins. The five
// Async entries are the update check, the silent update, the two downloads and the update window;
// every other body runs where the request is delivered.
std::vector<CommandEntry> all_commands() {
  using enum RunMode;
  return {
      {"notify", Sync, notify},
      {"exitApp", Sync, exit_app},
      {"app_close", Sync, app_close_cmd},
      {"regEnable", Sync, add_login_entry_cmd},
      {"regDisable", Sync, remove_login_entry_cmd},
      {"isRegEnabled", Sync, has_login_entry_cmd},
      {"appVersion", Sync, app_version},
      {"getExePath", Sync, get_exe_path},
      {"getAppName", Sync, get_app_name},
      {"closeWindow", Sync, close_window_cmd},
      {"checkUpdate", Async, check_update_cmd},
      {"getPlatform", Sync, get_platform},
      {"checkOnline", Sync, check_online_cmd},
      {"app_minimize", Sync, app_minimize_cmd},
      {"silentUpdate", Async, silent_update_cmd},
      {"installUpdate", Sync, install_update_cmd},
      {"downloadUpdate", Async, download_update_cmd},
      {"downloadUpdateProgress", Async, download_update_progress_cmd},
      {"move_window_by", Sync, move_window_by_cmd},
      {"app_is_maximized", Sync, app_is_maximized_cmd},
      {"openUpdateWindow", Async, open_update_window_cmd},
      {"getPendingUpdate", Sync, get_pending_update},
      {"setPendingUpdate", Sync, set_pending_update},
      {"app_toggle_maximize", Sync, app_toggle_maximize_cmd},
      {"app_start_dragging", Sync, app_start_dragging_cmd},
      {"set_tray_visibility", Sync, set_tray_visibility_cmd},
      {"hideAccessibilityWindow", Sync, hide_accessibility_window_cmd},
      {"openAccessibilityWindow", Sync, open_accessibility_window_cmd},
  };
}

}  // namespace core
