#include "shell/app.h"

#include <gtk/gtk.h>

#include "shell/main_thread.h"
#include "shell/process_end.h"

namespace shell {

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

std::expected<void, std::string> open_x11_display() {
  // GTK would take the Wayland backend first where WAYLAND_DISPLAY is set; it must be chosen
  // before the toolkit opens its display.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(kNoX11DisplayText));
  return {};
}

std::expected<int, std::string> Builder::run(AppContext context) {
  if (auto opened = open_x11_display(); !opened) return std::unexpected(opened.error());
  end_with_the_display();
  mark_main_thread();
  set_main_loop_running(true);
  // The application lives until the process ends: worker threads may still hold it.
  auto* app = new App(std::move(context), std::move(handler_), std::move(facilities_));
  return app->run(std::move(setup_));
}

}  // namespace shell
