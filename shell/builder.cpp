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

std::expected<int, std::string> Builder::run(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  end_with_the_display();
  mark_main_thread();
  set_main_loop_running(true);
  // The application lives until the process ends: worker threads may still hold it.
  auto* app = new App(std::move(context), std::move(handler_), std::move(facilities_));
  return app->run(std::move(setup_));
}

}  // namespace shell
