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
  return platform::write_autostart_entry(app_name_, *exe);
}

std::expected<void, std::string> Autostart::disable() {
  auto done = platform::delete_autostart_entry(app_name_);
  // Disabling what is not enabled is no error for the pages' switch.
  if (!done && !std::filesystem::exists(platform::autostart_dir() / (app_name_ + ".desktop"))) return {};
  return done;
}

std::expected<bool, std::string> Autostart::is_enabled() { return platform::read_autostart_entry(app_name_).has_value(); }

bool Autostart::handle(std::string_view operation, InvokeRequest& request) {
  auto finish = [&](const std::expected<void, std::string>& r) {
    if (r)
      request.reply.resolve(nullptr);
    else
      request.reply.reject(r.error());
  };
  if (operation == "enable") return finish(enable()), true;
  if (operation == "disable") return finish(disable()), true;
  if (operation == "is_enabled") {
    auto r = is_enabled();
    if (r)
      request.reply.resolve(*r);
    else
      request.reply.reject(r.error());
    return true;
  }
  return false;
}

}  // namespace shell
