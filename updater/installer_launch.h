#pragma once
// Starting a downloaded installer by its installer type, after checking its signature.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/deferred_exit.h"

namespace updater {

// What one row of the launch table starts for an installer at `path`.
struct InstallerLaunch {
  std::string program;
  std::vector<std::string> args;       // each a separate argument
  bool program_is_installer = false;   // the program is the installer file itself (no $PATH lookup)
  bool make_executable_first = false;  // "chmod +x <path>" runs to completion first, its outcome ignored
  std::string failure_text;            // replaces the start error's text when not empty
};

// The launch table, matched exactly and case-sensitively; none for any other type:
//   msi       msiexec /i <path> /quiet /norestart
//   exe, nsis <path> /S /R
//   inno      <path> /VERYSILENT
//   basic     <path>                      ("Failed to launch basic installer" when it fails)
//   pkg       installer -pkg <path> -target /
//   dmg, app  open <path>
//   deb       pkexec dpkg -i <path>
//   AppImage  chmod +x <path>, then <path>
std::optional<InstallerLaunch> installer_launch_for(std::string_view file_type, const std::string& path);

// The publisher's Ed25519 public key from the build setting OMBRA_PUBLISHER_PUBLIC_KEY
// (64 hexadecimal digits; empty when the build names none).
std::string_view publisher_public_key_hex();

// Starts the installer at `installer_path` as its `file_type` calls for:
//  1. prints "Installer Type: {}" on standard output;
//  2. an unknown type gives "Unknown installer type: {}" and nothing is started;
//  3. the file must carry a valid detached signature "<installer_path>.sig" by the key
//     `public_key_hex`; otherwise "Installer verification failed: {reason}" and nothing is
//     started (for an installer whose download could not fetch the signature, the reason
//     is signature_not_downloaded's);
//  4. the row's program starts, not waited for; a failure gives the row's failure text or
//     the start error's "{} (os error {})";
//  5. on success only, the deferred exit starts with `exit_app` (after `exit_delay`).
// When it fails at 2, 3 or 4 and the installer is one this process downloaded, the
// installer and its ".sig" are removed (remove_refused_download).
std::expected<void, std::string> install_update(std::string installer_path, std::string file_type, ExitApp exit_app,
                                                std::string_view public_key_hex,
                                                std::chrono::milliseconds exit_delay = kInstallerExitDelay);

// The same with the publisher key of the build.
std::expected<void, std::string> install_update(std::string installer_path, std::string file_type, ExitApp exit_app);

}  // namespace updater
