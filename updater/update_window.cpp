#include "updater/update_window.h"

#include "shell/app.h"
#include "updater/pending_update.h"

namespace updater {

shell::WindowConfig updates_window_config(UpdatesWindowPlace place, const std::string& theme) {
  shell::WindowConfig config;
  config.label = kUpdatesWindowLabel;
  config.url = "update.html";
  config.title = "Check Updates";
  config.resizable = false;
  config.maximizable = false;
  config.minimizable = false;
  config.visible = true;
  config.center = place == UpdatesWindowPlace::Centred;
  // The update page's background in its theme from the window's first frame, not the
  // toolkit's light grey (nor the other theme's colour) while the page loads.
  config.background = theme == "light" ? kUpdatesLightBackground : kUpdatesBackground;
  return config;
}

void open_update_window(shell::App& app, std::optional<UpdateInfo> update, const std::string& theme) {
  if (update) set_pending_update(clone_update_info(*update));
  auto window = app.get_window(kUpdatesWindowLabel);
  if (!window) {
    // A new window's page reads the slot itself when it loads; it gets no event.
    (void)app.build_window(updates_window_config(UpdatesWindowPlace::Centred, theme));
    return;
  }
  (void)window->bring_forward(shell::Minimised::Restored);
  if (update) app.emit_to_serialized(kUpdatesWindowLabel, "update-info-changed", update_info_to_json(*update));
}

}  // namespace updater
