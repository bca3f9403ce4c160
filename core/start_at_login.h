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

std::expected<void, std::string> reg_enable(const std::string& app_name);
std::expected<void, std::string> reg_disable(const std::string& app_name);
std::expected<bool, std::string> is_reg_enabled(const std::string& app_name);

}  // namespace core
