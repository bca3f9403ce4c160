// The extra certificate authority of updater transfers: which file is in effect, that it is
// added to what the handle trusts, what a file that cannot be read does, and that both the
// update check and the downloads refuse to go ahead without it.
#include "updater/tls_trust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/https_service.h"
#include "updater/download.h"
#include "updater/pending_update.h"
#include "updater/update_check.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Sets or unsets $OMBRA_EXTRA_CA_FILE for one scope and restores it afterwards.
class ScopedCaVariable {
 public:
  explicit ScopedCaVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv(kName)) saved_ = old;
    if (value)
      ::setenv(kName, value->c_str(), 1);
    else
      ::unsetenv(kName);
  }
  ~ScopedCaVariable() {
    if (saved_)
      ::setenv(kName, saved_->c_str(), 1);
    else
      ::unsetenv(kName);
  }
  ScopedCaVariable(const ScopedCaVariable&) = delete;
  ScopedCaVariable& operator=(const ScopedCaVariable&) = delete;

 private:
  static constexpr const char* kName = "OMBRA_EXTRA_CA_FILE";
  std::optional<std::string> saved_;
};

TEST(ExtraCaFileInEffect, TheCallersSettingWinsAndEmptyNamesNone) {
  using O = std::optional<std::string>;
  struct Case {
    O setting;
    O variable;
    O expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, "/etc/env-ca.pem", "/etc/env-ca.pem"},
      {"", "/etc/env-ca.pem", std::nullopt},  // an explicit "none" is not overridden
      {"/etc/own-ca.pem", "/etc/env-ca.pem", "/etc/own-ca.pem"},
      {"/etc/own-ca.pem", std::nullopt, "/etc/own-ca.pem"},
  };
  for (const auto& c : cases) {
    ScopedCaVariable variable(c.variable);
    EXPECT_EQ(updater::extra_ca_file_in_effect(c.setting), c.expected)
        << "setting " << c.setting.value_or("(none)") << ", variable " << c.variable.value_or("(unset)");
  }
}

struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() { curl_easy_cleanup(h); }
};

// One service and a second, unrelated throwaway CA for the whole suite.
class TlsTrustTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    svc_ = std::make_unique<ombra_test::HttpsService>(json{{"/ok", {{"body", "fine"}}}});
    other_dir_ = ombra_test::detail::make_temp_dir("ombra-tls-other-");
    if (!ombra_test::detail::run_and_wait({"bash", ombra_test::detail::support_dir() + "/make_cert.sh", other_dir_}))
      throw std::runtime_error("make_cert.sh failed");
  }
  static void TearDownTestSuite() {
    svc_.reset();
    std::error_code ec;
    fs::remove_all(other_dir_, ec);
  }
  void SetUp() override {
    svc_->clear_requests();
    dir_ = ombra_test::detail::make_temp_dir("ombra-tls-");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ + "/unreadable.pem", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // GET <service>/ok on `h`; libcurl's result.
  static CURLcode fetch(CURL* h) {
    const std::string url = svc_->url("/ok");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    return curl_easy_perform(h);
  }

  static std::string other_ca() { return other_dir_ + "/ca.pem"; }

  static inline std::unique_ptr<ombra_test::HttpsService> svc_;
  static inline std::string other_dir_;
  std::string dir_;
};

TEST_F(TlsTrustTest, TheNamedAuthorityIsTrustedAndNoneLeavesTheHandleAsItWas) {
  {
    CurlHandle c;
    ASSERT_TRUE(updater::trust_extra_ca(c.h, svc_->ca_file()).has_value());
    EXPECT_EQ(fetch(c.h), CURLE_OK);
  }
  {
    // Nothing named: the system's store alone does not know the throwaway CA.
    ScopedCaVariable variable(std::nullopt);
    CurlHandle c;
    ASSERT_TRUE(updater::trust_extra_ca(c.h, std::nullopt).has_value());
    EXPECT_EQ(fetch(c.h), CURLE_PEER_FAILED_VERIFICATION);
  }
  {
    // An unrelated authority is added, not swapped in for the service's.
    CurlHandle c;
    ASSERT_TRUE(updater::trust_extra_ca(c.h, other_ca()).has_value());
    EXPECT_EQ(fetch(c.h), CURLE_PEER_FAILED_VERIFICATION);
  }
}

TEST_F(TlsTrustTest, ANamedFileThatCannotBeReadIsAnError) {
  const std::string missing = dir_ + "/missing.pem";
  const std::string folder = dir_ + "/folder.pem";
  fs::create_directory(folder);
  const std::string unreadable = dir_ + "/unreadable.pem";
  fs::copy_file(svc_->ca_file(), unreadable);
  fs::permissions(unreadable, fs::perms::none);
  const std::string huge = dir_ + "/huge.pem";
  {
    std::ofstream(huge, std::ios::binary) << "";
    fs::resize_file(huge, updater::kMaxCaFileBytes + 1);
  }

  struct Case {
    std::string file;
    std::string cause;  // the start of the cause after the file's name
  };
  std::vector<Case> cases = {
      {missing, "No such file or directory (os error 2)"},
      {folder, "is a folder"},
      {huge, "file larger than 16 MiB"},
  };
  if (::geteuid() != 0) cases.push_back({unreadable, "Permission denied (os error 13)"});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    {
      CurlHandle h;
      auto r = updater::trust_extra_ca(h.h, c.file);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "cannot read the extra CA file " + c.file + ": " + c.cause);
    }
    {
      // Named by the variable instead of the caller's setting: the same.
      ScopedCaVariable variable(c.file);
      CurlHandle h;
      auto r = updater::trust_extra_ca(h.h, std::nullopt);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "cannot read the extra CA file " + c.file + ": " + c.cause);
    }
  }
}

// Both users of the helper: a named CA file that cannot be read stops the transfer before
// any request is sent, whether it is named by the caller or by the variable.
TEST_F(TlsTrustTest, UpdateCheckAndDownloadsFailWhenTheNamedFileCannotBeRead) {
  svc_->set_routes({{"/api/update-check", {{"body", "{}"}}}, {"/setup.bin", {{"body", "installer"}}}});
  const std::string missing = dir_ + "/missing.pem";
  const std::string check_url = svc_->url("/api/update-check");
  const std::string download_url = svc_->url("/setup.bin");
  const std::string saved_dir = dir_ + "/saved";
  fs::create_directory(saved_dir);

  struct Operation {
    const char* name;
    std::function<std::expected<std::string, std::string>(const std::optional<std::string>& ca)> run;
    std::string expected_error;
  };
  const Operation operations[] = {
      {"check_update",
       [&](const std::optional<std::string>& ca) -> std::expected<std::string, std::string> {
         updater::UpdateCheckSettings s;
         s.base_url = svc_->base_url();
         s.extra_ca_file = ca;
         s.time_limit = 10s;
         testing::internal::CaptureStdout();
         auto r = updater::check_update("2.1.0", s);
         testing::internal::GetCapturedStdout();
         if (!r) return std::unexpected(r.error());
         return std::string("checked");
       },
       "error sending request for url (" + check_url + "): cannot read the extra CA file " + missing +
           ": No such file or directory (os error 2)"},
      {"download_installer_with_progress",
       [&](const std::optional<std::string>& ca) {
         updater::DownloadOptions o;
         o.temp_dir = saved_dir + "/";
         o.extra_ca_file = ca;
         return updater::download_installer_with_progress(
             download_url, [](std::uint64_t) -> std::expected<void, std::string> { return {}; }, o);
       },
       std::string(updater::kDownloadFailedText)},
      {"download_installer",
       [&](const std::optional<std::string>& ca) {
         updater::DownloadOptions o;
         o.temp_dir = saved_dir + "/";
         o.extra_ca_file = ca;
         return updater::download_installer(download_url, o);
       },
       std::string(updater::kDownloadFailedText)},
  };

  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    // The same operation succeeds with the readable file, so what fails below is the file.
    auto fine = op.run(svc_->ca_file());
    ASSERT_TRUE(fine.has_value()) << fine.error();
    fs::remove_all(saved_dir);
    fs::create_directory(saved_dir);
    svc_->clear_requests();

    auto by_setting = op.run(missing);
    ASSERT_FALSE(by_setting.has_value());
    EXPECT_EQ(by_setting.error(), op.expected_error);
    {
      ScopedCaVariable variable(missing);
      auto by_variable = op.run(std::nullopt);
      ASSERT_FALSE(by_variable.has_value());
      EXPECT_EQ(by_variable.error(), op.expected_error);
    }
    EXPECT_TRUE(svc_->requests().empty()) << "a request was sent without the named CA file";
    EXPECT_TRUE(fs::is_empty(saved_dir)) << "a file was written";
  }
  updater::clear_pending_update();
}

}  // namespace
