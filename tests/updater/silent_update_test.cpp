/*
 * Tests the silent update in two ways. Fake steps, injected as three callbacks, record each
 * download URL and each path and type passed to the launch. The program's own steps are also wired
 * against a local HTTPS service, which environment variables name. The fakes show the order the
 * update keeps: it checks first, downloads only for a forced record, and then launches with the
 * path the download returned. The error of any failing step is returned unchanged, and no later
 * step is called. The printed text is captured from stdout and compared exactly.
 */
#include "updater/silent_update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/https_service.h"
#include "updater/installer_launch.h"

namespace {

using updater::UpdateInfo;

// A fixed record at version 2.2.0 whose forced flag and file type vary per test; with no type
// given it is "nsis".
UpdateInfo record(bool forced, std::string file_type = "nsis") {
  UpdateInfo info;
  info.version = "2.2.0";
  info.download_url = "https://downloads.example.com/files/setup.exe";
  info.file_type = std::move(file_type);
  info.is_force_update = forced;
  return info;
}

// Fake steps that record what the silent update asked of them.
struct Steps {
  // With these defaults an untouched Steps answers "no record" to the check, a fixed path to the
  // download and success to the launch, so each test sets only the step it is about.
  std::expected<std::optional<UpdateInfo>, std::string> check_result = std::optional<UpdateInfo>{};
  std::expected<std::string, std::string> download_result = std::string("/tmp/setup.exe");
  std::expected<void, std::string> install_result = {};
  // Each call is logged in order, so a test can assert that a step ran with the right arguments,
  // or that it never ran at all when the log stays empty.
  std::vector<std::string> downloads;
  std::vector<std::pair<std::string, std::string>> installs;

  // The lambdas capture this, so the returned steps must not outlive the Steps object; run() uses
  // them within a single call.
  updater::SilentUpdateSteps get() {
    return {[this] { return check_result; },
            [this](const std::string& url) {
              downloads.push_back(url);
              return download_result;
            },
            [this](const std::string& path, const std::string& type) {
              installs.emplace_back(path, type);
              return install_result;
            }};
  }
};

// Brackets the call with stdout capture so the tests can compare the exact printed text, handed
// back through out, beside the returned result.
std::expected<void, std::string> run(Steps& steps, std::string& out) {
  testing::internal::CaptureStdout();
  auto r = updater::silent_update(steps.get());
  out = testing::internal::GetCapturedStdout();
  return r;
}

TEST(SilentUpdate, FailedCheckIsPassedOnAndPrintsNothing) {
  Steps steps;
  steps.check_result = std::unexpected(std::string("error sending request for url (https://x/api/update-check)"));
  std::string out;
  const auto r = run(steps, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "error sending request for url (https://x/api/update-check)");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(steps.downloads.empty());
}

// An empty optional from the check means no record: it prints one line and still counts as
// success, without touching the download step.
TEST(SilentUpdate, NoRecordPrintsAndSucceeds) {
  Steps steps;
  std::string out;
  EXPECT_TRUE(run(steps, out).has_value());
  EXPECT_EQ(out, "Check update failed\n");
  EXPECT_TRUE(steps.downloads.empty());
}

// A record that is not forced is only reported with its version; neither the download nor the
// launch is called.
TEST(SilentUpdate, OptionalUpdateIsOnlyReported) {
  Steps steps;
  steps.check_result = std::optional<UpdateInfo>(record(false));
  std::string out;
  EXPECT_TRUE(run(steps, out).has_value());
  EXPECT_EQ(out, "No force update available for version 2.2.0\n");
  EXPECT_TRUE(steps.downloads.empty());
  EXPECT_TRUE(steps.installs.empty());
}

TEST(SilentUpdate, ForcedUpdateIsDownloadedAndStarted) {
  // Each iteration uses a fresh Steps, so the two logs start empty and a single entry in each
  // belongs to this type.
  for (const std::string type : {"nsis", "", "NSIS"}) {
    Steps steps;
    steps.check_result = std::optional<UpdateInfo>(record(true, type));
    std::string out;
    EXPECT_TRUE(run(steps, out).has_value());
    EXPECT_EQ(out, "");
    EXPECT_EQ(steps.downloads, std::vector<std::string>{"https://downloads.example.com/files/setup.exe"});
    // The type goes on as it is: no default for an empty one, no change of case.
    ASSERT_EQ(steps.installs.size(), 1u);
    EXPECT_EQ(steps.installs[0], std::make_pair(std::string("/tmp/setup.exe"), type));
  }
}

// The download's error is returned as it is, and the launch log stays empty because the download
// failed.
TEST(SilentUpdate, DownloadFailureStopsBeforeTheLaunch) {
  Steps steps;
  steps.check_result = std::optional<UpdateInfo>(record(true));
  steps.download_result =
      std::unexpected(std::string("Failed to save installer: No space left on device (os error 28)"));
  std::string out;
  const auto r = run(steps, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to save installer: No space left on device (os error 28)");
  EXPECT_TRUE(steps.installs.empty());
}

// The empty type reaches the launch step, and the launch step's error text comes back unchanged as
// the update's error.
TEST(SilentUpdate, LaunchFailureIsPassedOn) {
  Steps steps;
  steps.check_result = std::optional<UpdateInfo>(record(true, ""));
  steps.install_result = std::unexpected(std::string("Unknown installer type: "));
  std::string out;
  const auto r = run(steps, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Unknown installer type: ");
}

// The program's own steps against the local service: check, download, launch.
class SilentUpdateWiring : public testing::Test {
 protected:
  // Saves each of the three variables it overwrites, including whether it was unset, so TearDown
  // can restore or unset each one exactly. TMPDIR points downloads into a fresh folder for this
  // test.
  void SetUp() override {
    for (const char* name : {"OMBRA_UPDATE_SERVICE_URL", "OMBRA_EXTRA_CA_FILE", "TMPDIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    dir_ = ombra_test::detail::make_temp_dir("ombra-silent-");
    ::setenv("OMBRA_UPDATE_SERVICE_URL", service_.base_url().c_str(), 1);
    ::setenv("OMBRA_EXTRA_CA_FILE", service_.ca_file().c_str(), 1);
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  // Restoring unset variables with unsetenv rather than an empty value matters, because an empty
  // value could be read differently from an absent one. The error_code form keeps a folder that is
  // already gone from throwing during teardown.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The check route answers 200 with the record under "info". The download URL points at the same
  // service, so the installer is fetched under the same extra CA, and its body is a tiny shell
  // script that exits 0.
  void offer(bool forced, const std::string& file_type) {
    nlohmann::json info = {{"version", "2.2.0"},
                           {"download_url", service_.url("/files/setup.bin")},
                           {"file_type", file_type},
                           {"is_force_update", forced}};
    service_.set_route("/api/update-check", {{"status", 200}, {"body", nlohmann::json{{"info", info}}.dump()}});
    service_.set_route("/files/setup.bin", {{"body", "#!/bin/sh\nexit 0\n"}});
  }

  // This form takes the current version and an exit callback; exits_ collects any exit code
  // instead of ending the test process.
  std::expected<void, std::string> run(std::string& out) {
    testing::internal::CaptureStdout();
    auto r = updater::silent_update("2.1.0", [this](int code) { exits_.push_back(code); });
    out = testing::internal::GetCapturedStdout();
    return r;
  }

  ombra_test::HttpsService service_;
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<int> exits_;
};

// The output ends with the type line, so the download ran and the type was read before the empty
// type was refused. After that the saved file is gone and no exit was asked for.
TEST_F(SilentUpdateWiring, ForcedUpdateWithEmptyTypeIsDownloadedButNotStartedNorKept) {
  offer(true, "");
  std::string out;
  const auto r = run(out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Unknown installer type: ");
  EXPECT_TRUE(out.ends_with("Installer Type: \n")) << out;
  // A refused installer is not kept in the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/setup.bin"));
  EXPECT_TRUE(exits_.empty());
}

#if OMBRA_BUILD_NAMES_NO_KEY
// Only a build that names no publisher key (the sanitizer build) has this test.
TEST_F(SilentUpdateWiring, ForcedUpdateMustPassTheSignatureCheck) {
  // Asserting that no key is named first makes the expected message depend on this build's setting
  // and not on chance.
  ASSERT_TRUE(updater::publisher_public_key_hex().empty());
  offer(true, "basic");
  std::string out;
  const auto r = run(out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Installer verification failed: no publisher key is configured in this build");
  EXPECT_TRUE(exits_.empty());
}
#endif

// Every request the service received is scanned; none may target the installer path, so nothing at
// all was downloaded for an optional update.
TEST_F(SilentUpdateWiring, OptionalUpdateDownloadsNothing) {
  offer(false, "basic");
  std::string out;
  ASSERT_TRUE(run(out).has_value());
  EXPECT_TRUE(out.ends_with("No force update available for version 2.2.0\n")) << out;
  for (const auto& req : service_.requests()) EXPECT_NE(req.at("path"), "/files/setup.bin");
}

}  // namespace
