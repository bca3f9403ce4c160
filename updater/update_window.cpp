#include "updater/update_window.h"

#include "shell/app.h"
#include "updater/pending_update.h"

namespace updater {

shell::WindowConfig updates_window_config(UpdatesWindowPlace place) {
  shell::WindowConfig config;
  config.label = kUpdatesWindowLabel;
  config.url = "update.html";
  config.title = "Check Updates";
  config.resizable = false;
  config.maximizable = false;
  config.minimizable = false;
  config.visible = true;
  config.center = place == UpdatesWindowPlace::Centred;
  // The update page's dark background (its default theme) from the window's first frame,
  // not the toolkit's light grey while the page loads.
  config.background = "#0a0a0f";
  return config;
}

void open_update_window(shell::App& app, std::optional<UpdateInfo> update) {
  if (update) set_pending_update(clone_update_info(*update));
  auto window = app.get_window(kUpdatesWindowLabel);
  if (!window) {
    // A new window's page reads the slot itself when it loads; it gets no event.
    (void)app.build_window(updates_window_config(UpdatesWindowPlace::Centred));
    return;
  }
  (void)window->bring_forward(shell::Minimised::Restored);
  if (update) app.emit_to_serialized(kUpdatesWindowLabel, "update-info-changed", update_info_to_json(*update));
}

}  // namespace updater
