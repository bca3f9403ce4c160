/*
 * Turns platform::probe_reach's outcome into a yes or no for checkOnline, printing one line with
 * the host and port when resolution or connection fails.
 */
#include "core/online_check.h"

#include <fmt/format.h>

#include "platform/connectivity.h"
#include "platform/console.h"

namespace core {

bool check_online(const std::string& host, std::uint16_t port, std::chrono::milliseconds per_address_timeout) {
  switch (platform::probe_reach(host, port, per_address_timeout)) {
    case platform::Reach::connected: return true;
    case platform::Reach::unresolved:
      platform::print_line(fmt::format("checkOnline: DNS resolution failed for {}:{}", host, port));
      return false;
    case platform::Reach::unconnected:
      platform::print_line(fmt::format("checkOnline: TCP connection to {}:{} failed", host, port));
      return false;
  }
  // Reached only for a Reach value outside the three cases handled above.
  return false;
}

}  // namespace core
