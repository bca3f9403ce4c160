/*
 * Wraps the shell's autostart calls for the program's login entry. Adding one logs the executable
 * path and the name, and removing a missing entry fails. The existence check first refuses an
 * autostart path that exists as something other than a directory.
 */
#include "core/start_at_login.h"

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "platform/autostart_entry.h"
#include "platform/console.h"
#include "platform/os_error.h"
#include "shell/facilities/autostart.h"

namespace core {

std::string app_name(std::string_view product_name) {
  return product_name.empty() ? std::string("MyApp") : std::string(product_name);
}

std::expected<void, std::string> add_login_entry(const std::string& name) {
  return shell::add_login_entry(
      name, [&name](std::string_view exe) { platform::print_line(fmt::format("ExePath: {} AppName: {}", exe, name)); });
}

std::expected<void, std::string> remove_login_entry(const std::string& name) {
  return shell::remove_login_entry(name, shell::MissingEntry::Fails);
}

std::expected<bool, std::string> has_login_entry(const std::string& name) {
  // The folder of entries stands for the key: only a folder that cannot be read is an error.
  std::error_code ec;
  const auto dir = platform::autostart_dir();
  // Any failure to inspect the path makes exists() answer false, so the decision passes to the
  // shell's own check; only an existing non-directory yields ENOTDIR.
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
    return std::unexpected(platform::os_error_text(ENOTDIR));
  return shell::has_login_entry(name);
}

}  // namespace core
