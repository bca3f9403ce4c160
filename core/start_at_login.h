#pragma once
// Start at login through the program's own commands ("regEnable", "regDisable",
// "isRegEnabled") and the application facts ("getAppName", "getExePath", "appVersion",
// "getPlatform") and the connectivity probe ("checkOnline").
#include <expected>
#include <string>
#include <string_view>

namespace core {

// The product name of the configuration, "MyApp" when it has none.
std::string app_name(std::string_view product_name);

// The login entry `app_name`, as the shell's autostart facility keeps it: adding it prints
// the executable and the name first; removing a missing one is an error; the entries'
// folder standing as something other than a folder is an error too.
std::expected<void, std::string> add_login_entry(const std::string& app_name);
std::expected<void, std::string> remove_login_entry(const std::string& app_name);
std::expected<bool, std::string> has_login_entry(const std::string& app_name);

}  // namespace core
