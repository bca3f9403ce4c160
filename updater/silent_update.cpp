/*
 * Runs the forced-update path with no window: check, then download, then install, each step
 * reached through SilentUpdateSteps so the second overload only wires the program's own functions
 * into the first. A missing or unforced record ends in success after one console line; only a
 * step's failure becomes an error, its text passed on unchanged.
 */
#include "updater/silent_update.h"

#include <fmt/format.h>
#include <cstdio>

#include "platform/console.h"
#include "updater/download.h"
#include "updater/installer_launch.h"
#include "updater/update_check.h"

namespace updater {

std::expected<void, std::string> silent_update(const SilentUpdateSteps& steps) {
  auto found = steps.check();
  if (!found) return std::unexpected(std::move(found.error()));
  if (!found->has_value()) {
    platform::print_line("Check update failed");
    return {};
  }
  const UpdateInfo& info = **found;
  if (!info.is_force_update) {
    platform::print_line(fmt::format("No force update available for version {}", info.version));
    return {};
  }
  auto path = steps.download(info.download_url);
  if (!path) return std::unexpected(std::move(path.error()));
  return steps.install(*path, info.file_type);
}

std::expected<void, std::string> silent_update(std::string_view version_text, ExitApp exit_app) {
  SilentUpdateSteps steps;
  // The lambda owns a copy of the version text, so it does not depend on the caller's view staying
  // alive.
  steps.check = [version = std::string(version_text)] { return check_update(version); };
  steps.download = [](const std::string& url) { return download_installer(url); };
  steps.install = [exit_app = std::move(exit_app)](const std::string& path, const std::string& type) {
    return install_update(path, type, exit_app);
  };
  return silent_update(steps);
}

}  // namespace updater
