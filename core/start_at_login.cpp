#include "core/start_at_login.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "platform/autostart_entry.h"
#include "platform/console.h"
#include "platform/exe_path.h"
#include "platform/os_error.h"

namespace core {

std::string app_name(std::string_view product_name) {
  return product_name.empty() ? std::string("MyApp") : std::string(product_name);
}

std::expected<void, std::string> reg_enable(const std::string& name) {
  auto exe = platform::exe_path_text();
  if (!exe) return std::unexpected(exe.error());
  platform::print_line(fmt::format("ExePath: {} AppName: {}", *exe, name));
  if (auto written = platform::write_autostart_entry(name, *exe); !written)
    return std::unexpected(std::move(written.error().message));
  return {};
}

std::expected<void, std::string> reg_disable(const std::string& name) {
  if (auto deleted = platform::delete_autostart_entry(name); !deleted)
    return std::unexpected(std::move(deleted.error().message));
  return {};
}

std::expected<bool, std::string> is_reg_enabled(const std::string& name) {
  // The folder of entries stands for the key: only a folder that cannot be read is an error.
  std::error_code ec;
  const auto dir = platform::autostart_dir();
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
    return std::unexpected(platform::os_error_text(ENOTDIR));
  return platform::read_autostart_entry(name).has_value();
}

}  // namespace core
