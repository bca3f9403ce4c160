#include "shell/facilities/autostart.h"

#include "platform/autostart_entry.h"
#include "platform/exe_path.h"
#include "shell/app.h"

namespace shell {

std::expected<void, std::string> Autostart::start(App& app) {
  app_name_ = app.context().config.product_name;
  return {};
}

std::expected<void, std::string> Autostart::enable() {
  auto exe = platform::exe_path_text();
  if (!exe) return std::unexpected(exe.error());
  // The entry runs the program alone; extra launch arguments are not supported by the
  // entry writer, and this program configures none.
  if (auto written = platform::write_autostart_entry(app_name_, *exe); !written)
    return std::unexpected(std::move(written.error().message));
  return {};
}

std::expected<void, std::string> Autostart::disable() {
  auto done = platform::delete_autostart_entry(app_name_);
  // Disabling what is not enabled is no error for the pages' switch.
  if (done || done.error().kind == platform::ErrorKind::not_found) return {};
  return std::unexpected(std::move(done.error().message));
}

std::expected<bool, std::string> Autostart::is_enabled() {
  return platform::read_autostart_entry(app_name_).has_value();
}

bool Autostart::handle(std::string_view operation, InvokeRequest& request) {
  if (operation == "enable") return answer(request, enable()), true;
  if (operation == "disable") return answer(request, disable()), true;
  if (operation == "is_enabled") return answer(request, is_enabled()), true;
  return false;
}

}  // namespace shell
