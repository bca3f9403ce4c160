/*
 * Tests the update check. This covers the process-wide pending-update slot, how the request body
 * and address are built, and full exchanges with a local HTTPS service whose routes script the
 * status, body, framing and delays. Each exchange sets the slot to kPrevious first, so the test
 * can tell what the check did with it. A 2xx reply with a record stores that record, and a 2xx
 * reply without one empties the slot. An unsuccessful status answers "no record" and leaves the
 * slot alone, as every error does. Each check prints two progress lines, which are captured from
 * stdout.
 */
#include "updater/update_check.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/https_service.h"
#include "updater/pending_update.h"

using namespace std::chrono_literals;
using nlohmann::json;
using updater::UpdateInfo;

namespace updater {
// Readable failure messages for records.
void PrintTo(const UpdateInfo& u, std::ostream* os) { *os << update_info_to_json(u); }
}  // namespace updater

namespace {

// The URL depends on the version, and notes and size are filled in, so comparisons of whole
// records also cover the optional fields.
UpdateInfo record(std::string version, bool forced = false) {
  UpdateInfo u;
  u.version = std::move(version);
  u.download_url = "https://dl.example/ombravista-" + u.version + ".exe";
  u.file_type = "nsis";
  u.is_force_update = forced;
  u.notes = "Fixes\nMore fixes";
  u.size = "12 MB";
  return u;
}

// The slot's content before each exchange; no reply carries version 1.0.0, so a slot that was left
// alone is easy to recognise.
const UpdateInfo kPrevious = record("1.0.0");
// These texts serialize exactly record("2.2.0") and record("2.3.0", true), so a slot filled from
// either can be compared with record(...).
const char* const kInfoText =
    R"({"version":"2.2.0","download_url":"https://dl.example/ombravista-2.2.0.exe","file_type":"nsis",)"
    R"("is_force_update":false,"notes":"Fixes\nMore fixes","size":"12 MB"})";
const char* const kDataText =
    R"({"version":"2.3.0","download_url":"https://dl.example/ombravista-2.3.0.exe","file_type":"nsis",)"
    R"("is_force_update":true,"notes":"Fixes\nMore fixes","size":"12 MB"})";

// ---------------------------------------------------------------------------------------
// The pending-update slot.

TEST(PendingUpdateSlot, StartsEmptyThenHoldsCopiesOfWholeRecords) {
  EXPECT_EQ(updater::pending_update_copy(), std::nullopt);

  UpdateInfo mine = record("2.0.0");
  // The slot gets a clone, so the owner changing its own record afterwards must not reach what the
  // slot holds.
  updater::set_pending_update(updater::clone_update_info(mine));
  mine.version = "changed by its owner";
  auto copy = updater::pending_update_copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->version, "2.0.0");

  // A copy handed out is not touched by later writers; reading twice gives equal records.
  copy->notes.reset();
  // Resetting notes on the copy handed out leaves the slot's record whole.
  EXPECT_EQ(updater::pending_update_copy(), record("2.0.0"));
  updater::set_pending_update(record("3.0.0"));
  EXPECT_EQ(copy->version, "2.0.0");
  EXPECT_EQ(updater::pending_update_copy(), updater::pending_update_copy());

  updater::clear_pending_update();
  EXPECT_EQ(updater::pending_update_copy(), std::nullopt);
  // Setting nullopt empties the slot just as clear_pending_update does.
  updater::set_pending_update(std::nullopt);
  EXPECT_EQ(updater::pending_update_copy(), std::nullopt);
}

TEST(PendingUpdateSlot, ConcurrentReadersSeeOnlyWholeRecords) {
  // Each writer stores records whose fields all carry its own mark; a reader that ever saw
  // fields of two records mixed would find two marks.
  auto marked = [](char mark) {
    // Every field is the same 200-character run of the writer's mark, so any copy that is not
    // whole shows unequal fields.
    std::string t(200, mark);
    UpdateInfo u;
    u.version = t;
    u.download_url = t;
    u.file_type = t;
    u.notes = t;
    u.size = t;
    return u;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  // Threads 0 and 1 write, thread 2 clears, and threads 3 and 4 read; the joins below rely on this
  // order of creation.
  for (char mark : {'a', 'b'}) {
    threads.emplace_back([&, mark] {
      while (!stop) updater::set_pending_update(marked(mark));
    });
  }
  threads.emplace_back([&] {
    while (!stop) updater::clear_pending_update();
  });
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        auto u = updater::pending_update_copy();
        // A copy counts as mixed when any field differs from version. An empty copy, which is
        // possible while the clearer runs, is allowed.
        if (u && !(u->download_url == u->version && u->file_type == u->version && u->notes == u->version &&
                   u->size == u->version))
          ++mixed;
      }
    });
  }
  // The readers are joined first, so the writers and the clearer keep running until both readers
  // have done 20000 reads each; only then is stop set.
  threads[3].join();
  threads[4].join();
  stop = true;
  for (int i = 0; i < 3; ++i) threads[i].join();
  EXPECT_EQ(mixed.load(), 0);
  // The slot is left empty for the tests that follow in this process.
  updater::clear_pending_update();
}

// ---------------------------------------------------------------------------------------
// The request.

TEST(UpdateRequest, VersionCodeDropsEveryDotAndNothingElse) {
  // Only '.' is removed: "2.1.0-rc.1+build.5" becomes "210-rc1+build5", and an empty version stays
  // empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2.1.0", "210"},
      {"10.20.300", "1020300"},
      {"1..2.", "12"},
      {".1", "1"},
      {"210", "210"},
      {"", ""},
      {"2.1.0-rc.1+build.5", "210-rc1+build5"},
  };
  for (const auto& [version, code] : cases) EXPECT_EQ(updater::version_code(version), code) << version;
}

TEST(UpdateRequest, BodyIsCompactWithMembersInKeyOrder) {
  const std::string body = updater::update_request_body("2.1.0");
  // No spaces, and the members come in key order: origin, platform, version_code.
  EXPECT_EQ(body, R"({"origin":"Ombravista","platform":"LINUX","version_code":"210"})");
  // 65 bytes with "WINDOWS"; "LINUX" is two bytes shorter.
  EXPECT_EQ(body.size(), 63u);
  EXPECT_EQ(updater::update_request_body("2.1.0-rc.1"),
            R"({"origin":"Ombravista","platform":"LINUX","version_code":"210-rc1"})");
}

TEST(UpdateRequest, BaseAddressComesFromTheEnvironmentOrTheBuild) {
  const char* old = std::getenv("OMBRA_UPDATE_SERVICE_URL");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;

  // An unset variable and an empty one both give the address set by the build, which is only
  // required to be https since its value depends on the build.
  unsetenv("OMBRA_UPDATE_SERVICE_URL");
  const std::string built = updater::update_service_base_url();
  EXPECT_TRUE(built.starts_with("https://")) << built;
  setenv("OMBRA_UPDATE_SERVICE_URL", "", 1);
  EXPECT_EQ(updater::update_service_base_url(), built);
  setenv("OMBRA_UPDATE_SERVICE_URL", "https://updates.test:8443/", 1);
  // A trailing slash is dropped, so appending "/api/update-check" gives exactly one slash.
  EXPECT_EQ(updater::update_service_base_url(), "https://updates.test:8443");
  EXPECT_EQ(updater::update_check_url(updater::update_service_base_url()),
            "https://updates.test:8443/api/update-check");

  // The variable is restored, or unset, so later tests see the machine's own setting.
  if (saved)
    setenv("OMBRA_UPDATE_SERVICE_URL", saved->c_str(), 1);
  else
    unsetenv("OMBRA_UPDATE_SERVICE_URL");
}

// ---------------------------------------------------------------------------------------
// Exchanges with a local service.

class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);  // a proxy of the machine must not see these
    svc_ = std::make_unique<ombra_test::HttpsService>();
  }
  static void TearDownTestSuite() { svc_.reset(); }

  // Each test starts with no routes, no recorded requests and kPrevious in the slot.
  void SetUp() override {
    svc_->set_routes(json::object());
    svc_->clear_requests();
    updater::set_pending_update(kPrevious);
  }
  void TearDown() override { updater::clear_pending_update(); }

  static std::string check_url() { return svc_->url("/api/update-check"); }
  static void reply(const json& route) { svc_->set_route("/api/update-check", route); }

  // Points the check at the local service and trusts its throwaway CA. The 10-second limit is
  // generous, so slowness alone does not fail a test.
  static updater::UpdateCheckSettings settings() {
    updater::UpdateCheckSettings s;
    s.base_url = svc_->base_url();
    s.extra_ca_file = svc_->ca_file();
    s.time_limit = 10s;
    return s;
  }

  static std::string progress_lines(const std::string& url) {
    // "Version:210" is the code made from "2.1.0", the version check() sends by default.
    return "Checking update on: " + url + "\nChecking update for: Version:210 Platform:LINUX Origin:Ombravista\n";
  }

  struct Run {
    updater::UpdateCheckResult result;
    std::string out;
  };
  static Run check(const updater::UpdateCheckSettings& s = settings(), std::string_view version = "2.1.0") {
    testing::internal::CaptureStdout();
    auto r = updater::check_update(version, s);
    return {std::move(r), testing::internal::GetCapturedStdout()};
  }

  // Every error case also asserts that the slot still holds kPrevious, because a failed check must
  // not touch it.
  static void expect_error(const Run& run, std::string_view prefix) {
    ASSERT_FALSE(run.result.has_value()) << "expected an error starting with " << prefix;
    EXPECT_TRUE(run.result.error().starts_with(prefix)) << run.result.error();
    EXPECT_EQ(updater::pending_update_copy(), kPrevious) << "a failed check leaves the slot alone";
  }

  static inline std::unique_ptr<ombra_test::HttpsService> svc_;
};

TEST_F(UpdateCheckTest, SendsTheExactBodyAndHeaders) {
  reply({{"body", "{}"}});
  auto run = check();
  ASSERT_TRUE(run.result) << run.result.error();
  EXPECT_EQ(run.out, progress_lines(check_url()));

  auto reqs = svc_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  const json& r = reqs[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["target"], "/api/update-check");
  EXPECT_EQ(r["body"], R"({"origin":"Ombravista","platform":"LINUX","version_code":"210"})");
  // The same body in base64 as the service records it, which catches any byte-level difference the
  // text form could hide.
  EXPECT_EQ(r["body_base64"], "eyJvcmlnaW4iOiJPbWJyYXZpc3RhIiwicGxhdGZvcm0iOiJMSU5VWCIsInZlcnNpb25fY29kZSI6IjIxMCJ9");
  // 63 is the size of the body above.
  EXPECT_EQ(ombra_test::header(r, "Content-Length"), "63");
  EXPECT_EQ(ombra_test::header_count(r, "content-type"), 1u);
  EXPECT_EQ(ombra_test::header(r, "content-type"), "application/json");
  EXPECT_EQ(ombra_test::header(r, "Accept"), "*/*");
  // The client adds nothing of its own beyond that: no agent, no compression, no Expect.
  EXPECT_EQ(ombra_test::header_count(r, "User-Agent"), 0u);
  EXPECT_EQ(ombra_test::header_count(r, "Accept-Encoding"), 0u);
  EXPECT_EQ(ombra_test::header_count(r, "Expect"), 0u);
}

// Status and body of the reply -> what the check answers and what the slot holds after.
TEST_F(UpdateCheckTest, RepliesAndTheirEffectOnTheSlot) {
  // Previous means untouched, Empty means cleared, Info holds record 2.2.0, and Data holds the
  // forced record 2.3.0.
  enum class Slot { Previous, Empty, Info, Data };
  struct Case {
    std::string name;
    json route;
    std::optional<std::string> error_prefix;  // set: the check fails with this prefix
    std::optional<std::string> version;       // the record answered, by version
    Slot slot;
  };
  const std::string info = kInfoText, data = kDataText;
  const std::string no_url = R"({"version":"9.9.9"})";
  // A non-null "info" wins, and "data" is used when info is absent or null. status and message do
  // not choose the record but must have the right JSON types. Unknown keys are skipped, and a
  // broken record under either key fails the whole decode. Every 2xx counts as success, while any
  // other status answers "no record" without its body being read.
  const std::vector<Case> cases = {
      {"info record", {{"body", R"({"info":)" + info + "}"}}, {}, "2.2.0", Slot::Info},
      {"info null, data record", {{"body", R"({"info":null,"data":)" + data + "}"}}, {}, "2.3.0", Slot::Data},
      {"data only", {{"body", R"({"data":)" + data + "}"}}, {}, "2.3.0", Slot::Data},
      {"both: info wins although data is forced",
       {{"body", R"({"from":"svc","data":)" + data + R"(,"info":)" + info + "}"}},
       {},
       "2.2.0",
       Slot::Info},
      {"status false does not hide the record",
       {{"body", R"({"status":false,"message":"no","info":)" + info + "}"}},
       {},
       "2.2.0",
       Slot::Info},
      {"unknown keys are skipped",
       {{"body", R"({"extra":[1,{"a":null}],"info":)" + info.substr(0, info.size() - 1) + R"(,"more":{}}})"}},
       {},
       "2.2.0",
       Slot::Info},
      {"empty object", {{"body", "{}"}}, {}, std::nullopt, Slot::Empty},
      {"status and message only",
       {{"body", R"({"status":true,"message":"up to date"})"}},
       {},
       std::nullopt,
       Slot::Empty},
      {"201 counts as success", {{"status", 201}, {"body", R"({"info":)" + info + "}"}}, {}, "2.2.0", Slot::Info},
      {"299 counts as success", {{"status", 299}, {"body", "{}"}}, {}, std::nullopt, Slot::Empty},
      {"chunked body",
       {{"body", R"({"info":)" + info + "}"}, {"chunked", true}, {"chunk_size", 7}},
       {},
       "2.2.0",
       Slot::Info},
      {"body ended by the connection's end",
       {{"body", R"({"info":)" + info + "}"}, {"content_length", false}},
       {},
       "2.2.0",
       Slot::Info},
      {"body in slow pieces",
       {{"body", R"({"info":)" + info + "}"}, {"chunk_size", 40}, {"delay_between_chunks", 0.02}},
       {},
       "2.2.0",
       Slot::Info},
      {"404 with a record", {{"status", 404}, {"body", R"({"info":)" + info + "}"}}, {}, std::nullopt, Slot::Previous},
      {"500", {{"status", 500}, {"body", "oops"}}, {}, std::nullopt, Slot::Previous},
      {"503", {{"status", 503}}, {}, std::nullopt, Slot::Previous},
      {"300 without a Location", {{"status", 300}, {"body", "{}"}}, {}, std::nullopt, Slot::Previous},
      // The body of an unsuccessful reply is not read: a reset in it changes nothing.
      {"404 whose body breaks off",
       {{"status", 404}, {"body_size", 100000}, {"reset_after", 10}},
       {},
       std::nullopt,
       Slot::Previous},
      {"204 empty", {{"status", 204}}, "error decoding response body: ", std::nullopt, Slot::Previous},
      {"200 empty", {{"body", ""}}, "error decoding response body: ", std::nullopt, Slot::Previous},
      {"not JSON", {{"body", "<html>"}}, "error decoding response body: ", std::nullopt, Slot::Previous},
      {"trailing characters", {{"body", "{} x"}}, "error decoding response body: ", std::nullopt, Slot::Previous},
      {"info lacks download_url",
       {{"body", R"({"info":)" + no_url + R"(,"data":)" + data + "}"}},
       "error decoding response body: ",
       std::nullopt,
       Slot::Previous},
      {"data lacks download_url",
       {{"body", R"({"info":)" + info + R"(,"data":)" + no_url + "}"}},
       "error decoding response body: ",
       std::nullopt,
       Slot::Previous},
      {"status is a text",
       {{"body", R"({"status":"yes"})"}},
       "error decoding response body: ",
       std::nullopt,
       Slot::Previous},
      {"message is a number",
       {{"body", R"({"message":5})"}},
       "error decoding response body: ",
       std::nullopt,
       Slot::Previous},
      {"body breaks off",
       {{"body_size", 100000}, {"reset_after", 10}},
       "request or response body error: ",
       std::nullopt,
       Slot::Previous},
      {"body shorter than announced",
       {{"body", "{}"}, {"content_length", 1000}},
       "request or response body error: ",
       std::nullopt,
       Slot::Previous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, since a successful case replaces or empties the slot.
    updater::set_pending_update(kPrevious);
    reply(c.route);
    auto run = check();
    EXPECT_EQ(run.out, progress_lines(check_url())) << "nothing but the two lines is printed";
    if (c.error_prefix) {
      ASSERT_FALSE(run.result) << "answered instead of failing";
      EXPECT_TRUE(run.result.error().starts_with(*c.error_prefix)) << run.result.error();
    } else {
      ASSERT_TRUE(run.result) << run.result.error();
      // The result holds an optional record: present only when the case expects a version.
      ASSERT_EQ(run.result->has_value(), c.version.has_value());
      if (c.version) {
        EXPECT_EQ(run.result->value().version, *c.version);
      }
    }
    auto held = updater::pending_update_copy();
    switch (c.slot) {
      case Slot::Previous: EXPECT_EQ(held, kPrevious); break;
      case Slot::Empty: EXPECT_EQ(held, std::nullopt); break;
      case Slot::Info: EXPECT_EQ(held, record("2.2.0")); break;
      case Slot::Data: EXPECT_EQ(held, record("2.3.0", true)); break;
    }
  }
}

TEST_F(UpdateCheckTest, DecodingErrorCarriesTheReaderMessageAndPosition) {
  reply({{"body", "{} x"}});
  auto run = check();
  ASSERT_FALSE(run.result);
  // The 'x' is the fourth byte of "{} x", hence column 4.
  EXPECT_EQ(run.result.error(), "error decoding response body: trailing characters at line 1 column 4");
}

TEST_F(UpdateCheckTest, StartupCheckClassifiesTheRecord) {
  struct Case {
    std::string name;
    json route;
    // Index 0 is an error, 1 covers both "no record" and an unsuccessful status, 2 is an optional
    // update and 3 is a forced one.
    size_t kind;  // index into UpdateCheckOutcome
    std::optional<UpdateInfo> held;
  };
  UpdateInfo forced = record("2.3.0", true);
  // Only the two fields the reply names; the others keep their defaults, which is what the reader
  // gives when their keys are absent.
  UpdateInfo no_flag;
  no_flag.version = "2.4.0";
  no_flag.download_url = "https://dl.example/o.exe";
  const std::vector<Case> cases = {
      {"forced", {{"body", std::string(R"({"info":)") + kDataText + "}"}}, 3, forced},
      {"not forced", {{"body", std::string(R"({"info":)") + kInfoText + "}"}}, 2, record("2.2.0")},
      {"no is_force_update key",
       {{"body", R"({"info":{"version":"2.4.0","download_url":"https://dl.example/o.exe"}})"}},
       2,
       no_flag},
      {"no record", {{"body", "{}"}}, 1, std::nullopt},
      {"unsuccessful status", {{"status", 500}, {"body", std::string(R"({"info":)") + kInfoText + "}"}}, 1, kPrevious},
      {"undecodable", {{"status", 204}}, 0, kPrevious},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updater::set_pending_update(kPrevious);
    reply(c.route);
    testing::internal::CaptureStdout();
    updater::UpdateCheckOutcome o = updater::startup_update_check("2.1.0", settings());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), progress_lines(check_url()));
    ASSERT_EQ(o.index(), c.kind);
    EXPECT_EQ(updater::pending_update_copy(), c.held);
    // Forced and Optional both carry the record that was stored in the slot.
    if (auto* f = std::get_if<updater::update_outcome::Forced>(&o)) {
      EXPECT_EQ(f->info, *c.held);
    }
    if (auto* p = std::get_if<updater::update_outcome::Optional>(&o)) {
      EXPECT_EQ(p->info, *c.held);
    }
    if (auto* e = std::get_if<updater::update_outcome::Error>(&o)) {
      EXPECT_TRUE(e->text.starts_with("error decoding response body: ")) << e->text;
    }
  }
  // The start-up check sends the same request as the on-demand one.
  auto reqs = svc_->requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back()["body"], R"({"origin":"Ombravista","platform":"LINUX","version_code":"210"})");
}

TEST_F(UpdateCheckTest, UnreachableServiceIsASendingError) {
  auto s = settings();
  // Nothing listens on this port, so the connection fails before any exchange takes place.
  s.base_url = "https://127.0.0.1:" + std::to_string(ombra_test::closed_loopback_port());
  auto run = check(s);
  EXPECT_EQ(run.out, progress_lines(*s.base_url + "/api/update-check"));
  expect_error(run, "error sending request for url (" + *s.base_url + "/api/update-check): ");

  testing::internal::CaptureStdout();
  auto o = updater::startup_update_check("2.1.0", s);
  testing::internal::GetCapturedStdout();
  // The start-up check turns the same sending error into index 0.
  ASSERT_EQ(o.index(), 0u);
  EXPECT_TRUE(std::get<0>(o).text.starts_with("error sending request for url (")) << std::get<0>(o).text;
}

// An empty extra_ca_file names no extra CA at all, so the service's certificate from the throwaway
// CA fails verification.
TEST_F(UpdateCheckTest, UntrustedCertificateIsASendingError) {
  reply({{"body", "{}"}});
  auto s = settings();
  s.extra_ca_file = "";  // the system's trust store alone does not know the test CA
  expect_error(check(s), "error sending request for url (" + check_url() + "): ");
}

TEST_F(UpdateCheckTest, ExtraCertificateAuthorityAndAddressFromTheEnvironment) {
  reply({{"body", std::string(R"({"info":)") + kInfoText + "}"}});
  setenv("OMBRA_EXTRA_CA_FILE", svc_->ca_file().c_str(), 1);
  setenv("OMBRA_UPDATE_SERVICE_URL", svc_->base_url().c_str(), 1);
  testing::internal::CaptureStdout();
  // With no settings, the address and the extra CA both come from the environment.
  auto r = updater::check_update("2.1.0");
  std::string out = testing::internal::GetCapturedStdout();
  unsetenv("OMBRA_UPDATE_SERVICE_URL");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value().version, "2.2.0");
  EXPECT_EQ(out, progress_lines(check_url()));

  // A named file that cannot be read fails the check rather than being skipped.
  updater::set_pending_update(kPrevious);
  setenv("OMBRA_EXTRA_CA_FILE", (svc_->dir() + "/missing.pem").c_str(), 1);
  auto s = settings();
  // Reset means "not given", so the variable's missing file applies and is refused.
  s.extra_ca_file.reset();
  expect_error(check(s), "error sending request for url (" + check_url() + "): cannot read the extra CA file ");
  unsetenv("OMBRA_EXTRA_CA_FILE");
}

TEST_F(UpdateCheckTest, TimeLimitCoversTheWaitForTheHeadAndForTheBody) {
  // The limit leaves a loaded machine (or a sanitizer build) the time to connect and shake
  // hands; the service's delays are well beyond it.
  auto s = settings();
  // Both delays are 8 seconds against a 3-second limit. A stall before the headers is a sending
  // error, while a stall between body chunks is a body error.
  s.time_limit = 3s;
  reply({{"delay_before_headers", 8}, {"body", "{}"}});
  expect_error(check(s), "error sending request for url (" + check_url() + "): ");

  reply({{"body", "{\"a\":1}"}, {"chunk_size", 2}, {"delay_between_chunks", 8}});
  expect_error(check(s), "request or response body error: ");
}

TEST_F(UpdateCheckTest, ReplyBodyIsLimitedToOneMebibyte) {
  // Exactly the limit is read; one byte more is a body error.
  const std::string at_limit = std::string(updater::kMaxReplyBytes - 2, ' ') + "{}";
  reply({{"body", at_limit}});
  auto run = check();
  ASSERT_TRUE(run.result) << run.result.error();
  EXPECT_EQ(*run.result, std::nullopt);

  updater::set_pending_update(kPrevious);
  reply({{"body", " " + at_limit}});
  expect_error(check(), "request or response body error: ");

  // Five MiB with no Content-Length, so the limit must be enforced while reading and not only from
  // an announced size.
  reply({{"body_size", 5 << 20}, {"content_length", false}});
  expect_error(check(), "request or response body error: ");
}

TEST_F(UpdateCheckTest, RedirectsFollowHttpClientRules) {
  svc_->set_route("/api/v2", {{"body", std::string(R"({"info":)") + kInfoText + "}"}});

  // 307 repeats the POST with its body.
  reply({{"status", 307}, {"redirect", "/api/v2"}});
  auto run = check();
  ASSERT_TRUE(run.result) << run.result.error();
  EXPECT_EQ(run.result->value().version, "2.2.0");
  auto reqs = svc_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1]["method"], "POST");
  EXPECT_EQ(reqs[1]["path"], "/api/v2");
  EXPECT_EQ(reqs[1]["body"], reqs[0]["body"]);

  // 302 turns it into a GET, as browsers and HTTP clients do by default.
  svc_->clear_requests();
  // An absolute 302 is followed with a GET and an empty body.
  reply({{"status", 302}, {"redirect", svc_->url("/api/v2")}});
  run = check();
  ASSERT_TRUE(run.result) << run.result.error();
  reqs = svc_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1]["method"], "GET");
  EXPECT_EQ(reqs[1]["body"], "");
}

TEST_F(UpdateCheckTest, RedirectsThatCannotBeFollowedAreRedirectErrors) {
  // Schemes other than HTTP(S) are refused before any second request, so the service records
  // exactly one.
  for (const char* target : {"ftp://127.0.0.1/update", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(target);
    svc_->clear_requests();
    updater::set_pending_update(kPrevious);
    reply({{"status", 302}, {"redirect", target}});
    auto run = check();
    EXPECT_EQ(run.out, progress_lines(check_url()));
    expect_error(run, "error following redirect for url (" + check_url() + "): ");
    EXPECT_EQ(svc_->requests().size(), 1u);
  }

  // A redirect loop ends after ten redirects. Eleven exchanges take a while on a loaded
  // machine: the time limit is not what this checks.
  svc_->clear_requests();
  // A 308 back to the same path. The first request plus ten followed redirects makes 11, and the
  // 11th redirect is refused.
  reply({{"status", 308}, {"redirect", "/api/update-check"}});
  auto loop = settings();
  loop.time_limit = 60s;
  expect_error(check(loop), "error following redirect for url (" + check_url() + "): ");
  EXPECT_EQ(svc_->requests().size(), 11u);
}

}  // namespace
