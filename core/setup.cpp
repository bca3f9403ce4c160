#include "core/setup.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "core/border_effect.h"
#include "core/overlay_compositing.h"
#include "core/overlay_tint.h"
#include "core/overlay_view.h"
#include "core/page_fonts.h"
#include "core/shortcuts.h"
#include "core/start_at_login.h"
#include "core/toolbar_position.h"
#include "core/toolbar_window.h"
#include "core/tray.h"
#include "core/windows.h"
#include "platform/atomic_file.h"
#include "platform/autostart_entry.h"
#include "platform/console.h"
#include "shell/app.h"
#include "shell/facilities/store.h"
#include "updater/download.h"
#include "updater/update_window.h"

namespace core {

std::shared_ptr<shell::Window> get_main_window(shell::App& app) { return app.get_window("main"); }

std::string debug_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out.push_back('"');
    for (unsigned char c : args[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\u{{{:x}}}", c);
          else
            out.push_back(static_cast<char>(c));
      }
    }
    out.push_back('"');
  }
  out += "]";
  return out;
}

void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string&) {
  if (auto main = get_main_window(app)) {
    (void)main->bring_forward();
  }
  platform::print_line(fmt::format("Second instance attempted: {}", debug_list(args)));
}

void check_first_launch(shell::App& app) {
  auto* facility = app.facility<shell::StoreFacility>();
  if (!facility) shell::fatal("the key-value store facility is not installed");
  auto store = facility->store("app-settings.json");
  // An unreadable store file counts as a first launch and is left as it is.
  std::shared_ptr<shell::Store> s;
  if (store) {
    s = *store;
    if (auto v = s->get("has_launched_before"); v && v->is_boolean() && v->get<bool>()) return;
  } else {
    std::fprintf(stderr, "Cannot read the first-launch store: %s\n", store.error().c_str());
  }
  if (s) {
    s->set("has_launched_before", true);
    (void)s->save();
  }
  open_settings_window(app);
}

// What an earlier run of the program left when it ended before finishing a write: the
// files its downloads were filling and the temporary files of its atomic writes. Only this
// instance runs now (the single-instance check has passed), and each file named is removed
// only when the process that wrote it has gone.
void remove_leftovers_of_earlier_runs(shell::App& app) {
  (void)updater::remove_download_leftovers();
  const std::filesystem::path written[] = {
      std::filesystem::path(app.config_dir()) / "app-settings.json",
      floating_pos_path(),
      platform::autostart_dir() / (app_name(app.context().config.product_name) + ".desktop"),
  };
  for (const auto& path : written) (void)platform::remove_abandoned_temporaries(path);
}

std::expected<void, std::string> setup_app(shell::App& app, const std::optional<updater::UpdateInfo>& pending,
                                           bool forced) {
  remove_leftovers_of_earlier_runs(app);
  // Runs to its end here on the main thread, so setup goes on only after it.
  // The pages have told no theme yet: the window opens on the dark background.
  if (pending) updater::open_update_window(app, updater::clone_update_info(*pending), page_theme(app));
  if (forced) {
    if (auto main = get_main_window(app)) (void)main->close();
    return {};
  }
  check_first_launch(app);
  // Hidden: its page shows it unless the toolbar is switched off.
  (void)prepare_accessibility_window(app);  // its error text is dropped
  app.listen("exit-app", [&app](const nlohmann::json&) { on_exit_app(app); });
  app.listen("reg-shortcuts", [&app](const nlohmann::json& payload) { on_reg_shortcuts(app, payload); });
  app.listen("shortcut-recording", [&app](const nlohmann::json& payload) { on_shortcut_recording(app, payload); });
  attach_overlay_tint(app);
  follow_page_theme(app);
  fit_overlay_view(app);
  if (auto fonts = use_page_fonts_natively(); !fonts)
    std::fprintf(stderr, "The border label is drawn without the pages' fonts: %s\n", fonts.error().c_str());
  // The overlay page leaves its animated border to small native windows (it stays static).
  if (auto border = attach_border_effect(app); !border)
    std::fprintf(stderr, "The border effect is not available: %s\n", border.error().c_str());
  follow_screen_compositing(app);
  // A change of the screen's monitors: "main" covers the primary monitor again by itself
  // (the shell keeps full-screen windows there); its tint and border follow it, and a
  // toolbar the change left off the screen comes back onto it.
  app.when_monitors_change([&app] {
    fit_overlay_tint(app);
    fit_border_effect(app);
    keep_toolbar_on_screen(app);
  });
  auto main = get_main_window(app);
  if (!main) shell::fatal("the overlay window \"main\" does not exist");
  if (auto through = main->set_ignore_cursor_events(true); !through)
    shell::fatal(fmt::format("cannot make the overlay window click-through: {}", through.error()));
  exclude_from_capture(*main);
  if (auto tray = create_tray(app); !tray) return tray;
  return {};
}

}  // namespace core
