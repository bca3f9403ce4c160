#pragma once
// The silent update: a forced update downloaded and started without any window.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/deferred_exit.h"
#include "updater/update_info.h"

namespace updater {

// The steps the silent update is built on; the program's own are check_update,
// download_installer and install_update.
struct SilentUpdateSteps {
  // The update check: a record, none, or the failure's text.
  std::function<std::expected<std::optional<UpdateInfo>, std::string>()> check;
  // The one-piece download: the saved installer's path, or the failure's text.
  std::function<std::expected<std::string, std::string>(const std::string& url)> download;
  // The installer launch (which starts the deferred exit on success).
  std::function<std::expected<void, std::string>(const std::string& path, const std::string& file_type)> install;
};

// Runs the check; no record: prints "Check update failed"; a record that is not forced:
// prints "No force update available for version {}"; both end with success. A forced
// record is downloaded and started with its file_type as it is (an empty type too). Any
// step's failure text is passed on unchanged.
std::expected<void, std::string> silent_update(const SilentUpdateSteps& steps);

// The same with the program's own steps: check_update for `version_text`, download_installer
// and install_update with the build's publisher key and `exit_app`.
std::expected<void, std::string> silent_update(std::string_view version_text, ExitApp exit_app);

}  // namespace updater
