/*
 * Maps an installer type to the command that starts it, and runs that command only after the
 * file's detached Ed25519 signature checks out against the publisher key. install_update looks up
 * the launch row, then verifies, then makes the file executable if the row asks for it, then
 * starts the program without waiting, and only then arms the deferred exit. Every refusal along
 * the way goes through one lambda that discards the download before returning the error text. The
 * build-time key macro feeds the three-argument overload.
 */
#include "updater/installer_launch.h"

#include <fmt/format.h>
#include <cstdio>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "updater/download.h"

#ifndef OMBRA_PUBLISHER_PUBLIC_KEY
// When the build defines no key, the key is empty, and verify_installer then refuses every
// installer with its "no publisher key" text.
#define OMBRA_PUBLISHER_PUBLIC_KEY ""
#endif

namespace updater {
namespace {

// The checks run in order: the key is present, this process's download did not lose the signature,
// the key parses, and then the file is checked against "<path>.sig". The first failure's text is
// returned as it is.
std::expected<void, std::string> verify_installer(const std::string& path, std::string_view public_key_hex) {
  if (public_key_hex.empty()) return std::unexpected("no publisher key is configured in this build");
  // A download of this process that could not fetch the signature says why, rather than
  // that no file of that name can be opened.
  if (auto missing = signature_not_downloaded(path)) return std::unexpected(std::move(*missing));
  auto key = platform::parse_ed25519_public_key(public_key_hex);
  if (!key) return std::unexpected(fmt::format("the configured publisher key is malformed: {}", key.error()));
  return platform::verify_file_signature(path, path + ".sig", *key);
}

}  // namespace

// Two builders share the table. tool runs a named program with the path among its arguments;
// itself runs the installer file as the program, with only flags. Matching is exact, so "MSI" or
// "appimage" give none.
std::optional<InstallerLaunch> installer_launch_for(std::string_view type, const std::string& path) {
  auto tool = [](std::string program, std::vector<std::string> args) {
    InstallerLaunch launch;
    launch.program = std::move(program);
    launch.args = std::move(args);
    return launch;
  };
  auto itself = [&path](std::vector<std::string> args) {
    InstallerLaunch launch;
    launch.program = path;
    launch.args = std::move(args);
    launch.program_is_installer = true;
    return launch;
  };
  if (type == "msi") return tool("msiexec", {"/i", path, "/quiet", "/norestart"});
  if (type == "exe" || type == "nsis") return itself({"/S", "/R"});
  if (type == "inno") return itself({"/VERYSILENT"});
  if (type == "basic") {
    auto launch = itself({});
    launch.failure_text = "Failed to launch basic installer";
    return launch;
  }
  if (type == "pkg") return tool("installer", {"-pkg", path, "-target", "/"});
  if (type == "dmg" || type == "app") return tool("open", {path});
  if (type == "deb") return tool("pkexec", {"dpkg", "-i", path});
  // This is the only row that asks for the file to be made executable before it is run as the
  // program.
  if (type == "AppImage") {
    auto launch = itself({});
    launch.make_executable_first = true;
    return launch;
  }
  return std::nullopt;
}

std::string_view publisher_public_key_hex() { return OMBRA_PUBLISHER_PUBLIC_KEY; }

// The lookup comes before verification, so an unknown type is reported without touching the key.
// Verification comes before make_executable, so the file is not altered until it verifies.
std::expected<void, std::string> install_update(std::string installer_path, std::string file_type, ExitApp exit_app,
                                                std::string_view public_key_hex, std::chrono::milliseconds exit_delay) {
  platform::print_line(fmt::format("Installer Type: {}", file_type));

  // A download that is refused here is of no further use; only what starts is kept.
  auto refuse = [&](std::string text) -> std::expected<void, std::string> {
    remove_refused_download(installer_path);
    return std::unexpected(std::move(text));
  };

  const auto launch = installer_launch_for(file_type, installer_path);
  if (!launch) return refuse(fmt::format("Unknown installer type: {}", file_type));

  // Nothing of the row runs (not even chmod) before the file is known to be the publisher's.
  if (auto verified = verify_installer(installer_path, public_key_hex); !verified) {
    return refuse(fmt::format("Installer verification failed: {}", verified.error()));
  }

  if (launch->make_executable_first) platform::make_executable(installer_path);

  // A row that runs the installer itself names it by its exact path; a tool such as msiexec or
  // pkexec is looked up on the search path.
  const auto lookup =
      launch->program_is_installer ? platform::ProgramLookup::exact_path : platform::ProgramLookup::search_path;
  if (auto started = platform::start_program(launch->program, launch->args, lookup); !started) {
    // A row's failure_text, when set, replaces the start error's own text; in this table only the
    // basic row sets one.
    return refuse(launch->failure_text.empty() ? started.error() : launch->failure_text);
  }

  // This is reached only after a successful start, so a refused or failed launch never schedules
  // the application's exit.
  start_installer_exit_thread(std::move(exit_app), exit_delay);
  return {};
}

// Uses the header's default exit delay.
std::expected<void, std::string> install_update(std::string installer_path, std::string file_type, ExitApp exit_app) {
  return install_update(std::move(installer_path), std::move(file_type), std::move(exit_app),
                        publisher_public_key_hex());
}

}  // namespace updater
