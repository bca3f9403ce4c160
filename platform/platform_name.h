#pragma once
// The platform text the program reports and sends to its update service.
#include <string_view>

namespace platform {

// "LINUX" on Linux builds, "WINDOWS" on Windows builds.
constexpr std::string_view platform_name() {
#ifdef _WIN32
  return "WINDOWS";
#else
  return "LINUX";
#endif
}

}  // namespace platform
