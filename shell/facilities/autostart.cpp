/*
 * Writes, removes and checks this program's login autostart entry through the platform layer, and
 * exposes the three as operations of the autostart facility. start records the product name that
 * enable, disable and is_enabled then use, so those calls depend on start having run first.
 */
#include "shell/facilities/autostart.h"

#include "platform/autostart_entry.h"
#include "platform/exe_path.h"
#include "shell/app.h"

namespace shell {

std::expected<void, std::string> add_login_entry(const std::string& app_name,
                                                 const std::function<void(std::string_view exe)>& before_write) {
  auto exe = platform::exe_path_text();
  // Without the executable's path no entry is written, and the lookup's error is returned.
  if (!exe) return std::unexpected(exe.error());
  if (before_write) before_write(*exe);
  // The entry runs the program alone; extra launch arguments are not supported by the
  // entry writer, and this program configures none.
  if (auto written = platform::write_autostart_entry(app_name, *exe); !written)
    return std::unexpected(std::move(written.error().message));
  return {};
}

std::expected<void, std::string> remove_login_entry(const std::string& app_name, MissingEntry missing) {
  auto done = platform::delete_autostart_entry(app_name);
  // A not_found failure counts as success only with MissingEntry::Done. Any other failure, and
  // not_found under Fails, returns the platform's message.
  if (done || (missing == MissingEntry::Done && done.error().kind == platform::ErrorKind::not_found)) return {};
  return std::unexpected(std::move(done.error().message));
}

bool has_login_entry(const std::string& app_name) { return platform::read_autostart_entry(app_name).has_value(); }

std::expected<void, std::string> Autostart::start(App& app) {
  app_name_ = app.context().config.product_name;
  return {};
}

std::expected<void, std::string> Autostart::enable() { return add_login_entry(app_name_); }

// Disabling what is not enabled is no error for the pages' switch.
std::expected<void, std::string> Autostart::disable() { return remove_login_entry(app_name_, MissingEntry::Done); }

std::expected<bool, std::string> Autostart::is_enabled() { return has_login_entry(app_name_); }

bool Autostart::handle(std::string_view operation, InvokeRequest& request) {
  // Each known operation is answered with its result and claimed with true. False leaves an
  // unknown operation unhandled.
  if (operation == "enable") return answer(request, enable()), true;
  if (operation == "disable") return answer(request, disable()), true;
  if (operation == "is_enabled") return answer(request, is_enabled()), true;
  return false;
}

}  // namespace shell
