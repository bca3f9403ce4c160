/*
 * Checks the installer downloads against a local HTTPS test service: the streamed download, which
 * reports whole-number percentages through a callback, and the one-piece download, which the
 * BothDownloads suite runs through the same cases. One service lives for the whole suite, while
 * each test gets fresh routes, an empty request log and its own temporary folder, and the options
 * point at that folder and at the service's CA file. The cases fix naming, the signature fetched
 * beside the installer, error texts, size and stall limits, cancellation, refusal of planted links
 * and special files, one download per path at a time, and the removal of leftovers and refused
 * installers.
 */
#include "updater/download.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/https_service.h"
#include "test_keys.h"
#include "updater/installer_launch.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using updater::DownloadOptions;

// Copied once, so each expectation compares against the library's own constants instead of
// spelled-out strings.
const std::string kFailed(updater::kDownloadFailedText);
const std::string kNoLength(updater::kNoContentLengthText);
const std::string kInterrupted(updater::kDownloadInterruptedText);

// A missing file reads as an empty string, because the failed stream yields no characters.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& content) {
  // Truncates, so a planted earlier download holds exactly the given content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The service's generated body: byte i is i % 251.
std::string generated(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// The table fixes the order. The share is divided before it is scaled, so 29 of 100 becomes 0.29 ×
// 100, which in double precision lands just under 29 and truncates to 28, while 87 of 100 lands
// exactly on 87. A result past the total goes beyond 100 (150 of 100 gives 150). A zero total
// gives 0 when nothing was received and the largest value otherwise, and results that are too big
// saturate at the maximum.
TEST(DownloadPercentage, DividesThenMultipliesThenTruncates) {
  struct Case {
    std::uint64_t received, total, percent;
  };
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {29, 100, 28},   {57, 100, 56}, {58, 100, 57}, {87, 100, 87},   {100, 100, 100},
      {0, 100, 0},     {1, 3, 33},    {2, 3, 66},    {150, 100, 150}, {1, 1000, 0},
      {999, 1000, 99}, {0, 0, 0},     {1, 0, max},   {max, 1, max},   {max, max, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::download_percentage(c.received, c.total), c.percent) << c.received << " of " << c.total;
  }
}

// One service for the whole suite; each test sets the routes it uses.
class DownloadTest : public testing::Test {
 protected:
  // The server, its port and its CA file are shared by every test; per-test state is reset in
  // SetUp instead.
  static void SetUpTestSuite() { service_ = std::make_unique<ombra_test::HttpsService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  // Each test starts with no routes and an empty request log, so requests_for and requests() see
  // only its own traffic. The trailing separator on temp_dir is the form most tests use; one test
  // checks the form without it.
  void SetUp() override {
    service_->set_routes(json::object());
    service_->clear_requests();
    dir_ = ombra_test::detail::make_temp_dir("ombra-download-");
    options_.temp_dir = dir_ + "/";
    options_.extra_ca_file = service_->ca_file();
  }
  // The error code is taken and ignored, so a test that left a FIFO, socket or oddly named folder
  // behind cannot fail at teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string url(const std::string& path) { return service_->url(path); }
  std::string in_dir(const std::string& name) const { return dir_ + "/" + name; }

  // The streamed download; its progress events land in events_.
  std::expected<std::string, std::string> streamed(const std::string& u) {
    // Cleared on each call, so events_ holds only this download's percentages. The one-piece
    // download never touches it, so for that kind it stays empty.
    events_.clear();
    return updater::download_installer_with_progress(
        u,
        [this](std::uint64_t p) -> std::expected<void, std::string> {
          // Recording the event and returning success lets the download go on; a returned error
          // ends it, as the emission-failure test shows.
          events_.push_back(p);
          return {};
        },
        options_);
  }
  std::expected<std::string, std::string> whole(const std::string& u) {
    return updater::download_installer(u, options_);
  }

  // Counts by the request's path, which leaves out the query string; the signature test matches on
  // the full target instead.
  size_t requests_for(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : service_->requests()) n += r.at("path") == path ? 1 : 0;
    return n;
  }

  // Static so that SetUpTestSuite can build it before any test object exists.
  static std::unique_ptr<ombra_test::HttpsService> service_;
  std::string dir_;
  DownloadOptions options_;
  std::vector<std::uint64_t> events_;
};

std::unique_ptr<ombra_test::HttpsService> DownloadTest::service_;

// ---- behaviour both downloads share ------------------------------------------------------

enum class Kind { streamed, whole };

// Runs each case once for each download kind, chosen by the test parameter.
class BothDownloads : public DownloadTest, public testing::WithParamInterface<Kind> {
 protected:
  std::expected<std::string, std::string> download(const std::string& u) {
    return GetParam() == Kind::streamed ? streamed(u) : whole(u);
  }
};

// An error status is not a failure: the 404 page's body is saved under the name taken from the
// address.
TEST_P(BothDownloads, ErrorStatusIsSavedAsTheInstaller) {
  const std::string page = "<html><body>Not Found</body></html>";
  service_->set_route("/files/app.exe", {{"status", 404}, {"body", page}});
  const auto r = download(url("/files/app.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, in_dir("app.exe"));
  EXPECT_EQ(read_file(*r), page);
}

// A stale file of that name is overwritten with nothing, and a zero-length body raises no progress
// event.
TEST_P(BothDownloads, EmptyBodyGivesEmptyFile) {
  write_file(in_dir("empty.exe"), "old content");
  service_->set_route("/empty.exe", {{"status", 200}, {"body", ""}});
  const auto r = download(url("/empty.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), "");
  EXPECT_TRUE(events_.empty());
}

TEST_P(BothDownloads, RedirectsAreFollowedButNamedFromTheFirstAddress) {
  service_->set_route("/dl/first-name.exe", {{"redirect", "/files/other.exe"}});
  service_->set_route("/files/other.exe", {{"body", "installer bytes"}});
  auto r = download(url("/dl/first-name.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, in_dir("first-name.exe"));
  EXPECT_EQ(read_file(*r), "installer bytes");
  // The redirect target's own name is not used, so no file appears under it.
  EXPECT_FALSE(fs::exists(in_dir("other.exe")));

  // Unless the final reply names the file itself.
  service_->set_route(
      "/files/other.exe",
      {{"body", "named"}, {"headers", {{"Content-Disposition", "attachment; filename=\"final.msi\""}}}});
  r = download(url("/dl/first-name.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, in_dir("final.msi"));
  EXPECT_EQ(read_file(*r), "named");
}

// A Content-Disposition sent with the 3xx reply is ignored; only the final reply's header counts.
TEST_P(BothDownloads, HeadersOfARedirectNeverNameTheFile) {
  service_->set_route("/dl/a.exe", {{"redirect", "/files/b.exe"},
                                    {"headers", {{"Content-Disposition", "attachment; filename=redirect.exe"}}}});
  service_->set_route("/files/b.exe", {{"body", "x"}});
  const auto r = download(url("/dl/a.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, in_dir("a.exe"));
}

// Each hostile name, whether it uses dot-dot parts, backslashes or an absolute path, comes down to
// its last component and lands inside the chosen folder, not in its parent.
TEST_P(BothDownloads, HostileDispositionStaysInTheFolder) {
  fs::create_directory(in_dir("sub"));
  options_.temp_dir = in_dir("sub/");
  for (const std::string name :
       {"../escaped.exe", "..\\..\\escaped.exe", "/tmp/escaped.exe", "sub/../../escaped.exe"}) {
    SCOPED_TRACE(name);
    service_->set_route("/x.exe",
                        {{"body", "payload"}, {"headers", {{"Content-Disposition", "attachment; filename=" + name}}}});
    const auto r = download(url("/x.exe"));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, in_dir("sub/escaped.exe"));
  }
  EXPECT_FALSE(fs::exists(in_dir("escaped.exe")));
}

// The 5000-byte first file must be truncated rather than overwritten in place, or its tail would
// remain after the five new bytes.
TEST_P(BothDownloads, SecondDownloadRewritesTheFirst) {
  service_->set_route("/setup.exe", {{"body_size", 5000}});
  ASSERT_TRUE(download(url("/setup.exe")).has_value());
  service_->set_route("/setup.exe", {{"body", "short"}});
  const auto r = download(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), "short");
}

// Empty, non-address, relative, schemeless, non-HTTPS and hostless addresses, and a valid address
// followed by a NUL byte and ".sh", all give the generic failure text. They create no file and
// send nothing to the service.
TEST_P(BothDownloads, BadAddressesFailWithoutRequest) {
  for (const std::string& u : std::vector<std::string>{
           std::string(""), std::string("not an address"), std::string("/relative/setup.exe"),
           "127.0.0.1:" + std::to_string(service_->port()) + "/setup.exe",
           "ftp://127.0.0.1:" + std::to_string(service_->port()) + "/setup.exe", std::string("file:///etc/passwd"),
           std::string("https:///setup.exe"), url("/setup.exe") + std::string("\0.sh", 4)}) {
    SCOPED_TRACE(u);
    const auto r = download(u);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kFailed);
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_TRUE(service_->requests().empty());
}

TEST_P(BothDownloads, NetworkFailuresBeforeTheReply) {
  // Nothing listens there.
  auto r = download("https://127.0.0.1:" + std::to_string(ombra_test::closed_loopback_port()) + "/setup.exe");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);

  // A certificate nobody here trusts.
  options_.extra_ca_file = "";
  service_->set_route("/setup.exe", {{"body", "x"}});
  r = download(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);
  // Restored so that the later requests in this test are trusted again.
  options_.extra_ca_file = service_->ca_file();

  // A redirect to a scheme the client does not serve.
  service_->set_route("/to-ftp.exe", {{"redirect", "ftp://127.0.0.1/setup.exe"}});
  r = download(url("/to-ftp.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);

  // A redirect loop.
  service_->set_route("/loop.exe", {{"redirect", "/loop.exe"}});
  r = download(url("/loop.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);
  // The loop must end on its own; no more than 11 requests may reach the looping path.
  EXPECT_LE(requests_for("/loop.exe"), 11u);

  // None of the failures before a reply leaves a file behind.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The service waits 4 seconds before its headers, past the 1-second stall limit, so the download
// fails before any file is made.
TEST_P(BothDownloads, NoReplyWithinTheStallLimit) {
  options_.stall_timeout = 1s;
  service_->set_route("/slow.exe", {{"body", "late"}, {"delay_before_headers", 4}});
  const auto r = download(url("/slow.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);
  EXPECT_FALSE(fs::exists(in_dir("slow.exe")));
}

TEST_P(BothDownloads, SignatureIsFetchedBesideTheInstaller) {
  const std::string sig(64, 's');
  service_->set_route("/files/app.exe", {{"body", "installer"}});
  service_->set_route("/files/app.exe.sig", {{"body", sig}});
  // The fragment never reaches the server; only the path and the query do, as the target check
  // below shows.
  auto r = download(url("/files/app.exe?channel=stable#part"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r + ".sig"), sig);
  // ".sig" goes onto the path, the query stays.
  bool asked = false;
  for (const auto& req : service_->requests()) asked |= req.at("target") == "/files/app.exe.sig?channel=stable";
  EXPECT_TRUE(asked);

  // The next download of that name finds no signature: the old one must not stay beside it.
  service_->set_route("/files/app.exe.sig", {{"status", 404}, {"body", std::string(64, 'n')}});
  r = download(url("/files/app.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), "installer");
  EXPECT_FALSE(fs::exists(*r + ".sig"));

  // A "signature" too large to be one is not kept either.
  service_->set_route("/files/app.exe.sig", {{"body_size", 100000}});
  r = download(url("/files/app.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(fs::exists(*r + ".sig"));
}

// A symlink already at the installer's name makes the download fail with the symlink-loop error
// text. The prefix tells which kind failed, and the link's target keeps its bytes.
TEST_P(BothDownloads, SymlinkInTheFilesPlaceIsNotFollowed) {
  const std::string target = in_dir("victim.txt");
  write_file(target, "precious");
  fs::create_symlink(target, in_dir("setup.exe"));
  service_->set_route("/setup.exe", {{"body", "evil"}});
  const auto r = download(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  const std::string prefix =
      GetParam() == Kind::streamed ? "Failed to create installer file: " : "Failed to save installer: ";
  EXPECT_EQ(r.error(), prefix + "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(target), "precious");
}

// A hard link planted at the installer's or the signature's name: the download replaces
// the name, and the file linked there keeps its bytes, whether the download succeeds or
// fails.
TEST_P(BothDownloads, PlantedHardLinksKeepTheirBytes) {
  const std::string victim = in_dir("victim.txt");
  const std::string sig_victim = in_dir("sig-victim.txt");
  write_file(victim, "precious");
  write_file(sig_victim, "also precious");
  // Both names start as second links to the victims, so writing through them in place would change
  // the victims.
  ASSERT_EQ(::link(victim.c_str(), in_dir("setup.exe").c_str()), 0);
  ASSERT_EQ(::link(sig_victim.c_str(), in_dir("setup.exe.sig").c_str()), 0);
  service_->set_route("/setup.exe", {{"body", "the installer"}});
  service_->set_route("/setup.exe.sig", {{"body", std::string(64, 's')}});
  const auto r = download(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(in_dir("setup.exe")), "the installer");
  EXPECT_EQ(read_file(in_dir("setup.exe.sig")), std::string(64, 's'));
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(read_file(sig_victim), "also precious");

  // A download that fails half-way leaves the linked file as it was too.
  fs::remove(in_dir("setup.exe"));
  ASSERT_EQ(::link(victim.c_str(), in_dir("setup.exe").c_str()), 0);
  // A reset after 30000 of 100000 bytes makes this download fail part-way.
  service_->set_route("/setup.exe", {{"body_size", 100000}, {"chunk_size", 10000}, {"reset_after", 30000}});
  ASSERT_FALSE(download(url("/setup.exe")).has_value());
  EXPECT_EQ(read_file(victim), "precious");
  // The streamed download had already removed the planted name when the body began, which leaves
  // the victim with one link. The one-piece download writes nothing on failure, so the planted
  // link and a count of 2 remain.
  EXPECT_EQ(fs::hard_link_count(victim), GetParam() == Kind::streamed ? 1u : 2u);
}

// Anything but a regular file at the installer's or the signature's name is refused before
// the body is read: nothing is opened there, so a FIFO cannot hold the download.
TEST_P(BothDownloads, ANameThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string prefix =
      GetParam() == Kind::streamed ? "Failed to create installer file: " : "Failed to save installer: ";
  auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  auto folder = [](const std::string& p) { fs::create_directory(p); };
  // Binding a Unix socket creates a socket file at the path, and that file stays after the
  // descriptor is closed.
  auto socket_at = [](const std::string& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must fit sun_path with room for a terminating NUL; strncpy copies at most one byte
    // less, and the zeroed struct supplies the terminator.
    ASSERT_LT(p.size(), sizeof(addr.sun_path));
    std::strncpy(addr.sun_path, p.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
  };
  struct Case {
    const char* planted_at;
    std::function<void(const std::string&)> plant;
    fs::file_type type;
  };
  const Case cases[] = {
      {"setup.exe", fifo, fs::file_type::fifo},        {"setup.exe.sig", fifo, fs::file_type::fifo},
      {"setup.exe", folder, fs::file_type::directory}, {"setup.exe.sig", folder, fs::file_type::directory},
      {"setup.exe", socket_at, fs::file_type::socket},
  };
  // A body that would take minutes: only a refusal before it ends the download soon.
  service_->set_route("/setup.exe", {{"body_size", 300}, {"chunk_size", 100}, {"delay_between_chunks", 120}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.planted_at) + " " + std::to_string(static_cast<int>(c.type)));
    const std::string planted = in_dir(c.planted_at);
    c.plant(planted);
    // Cleared for each case, so the signature count below sees only this download.
    service_->clear_requests();
    const auto r = download(url("/setup.exe"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), prefix + c.planted_at + " exists and is not a regular file");
    // The planted entry must survive with its type unchanged: neither replaced nor followed.
    EXPECT_EQ(fs::symlink_status(planted).type(), c.type);
    // A refusal, even at the signature's name, comes before the signature is requested.
    EXPECT_EQ(requests_for("/setup.exe.sig"), 0u);
    // Nothing else is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{c.planted_at});
    // Removed so that the next case starts from an empty folder.
    fs::remove(planted);
  }
}

// A download whose asker has gone stops in the middle of the body: no file of it stays,
// and its signature is not asked for.
TEST_P(BothDownloads, ACancelledDownloadStopsAndLeavesNoFile) {
  // A file left by an earlier download shows which kind lets it go and which keeps it.
  write_file(in_dir("setup.exe"), "earlier download");
  service_->set_route("/setup.exe", {{"body_size", 400000}, {"chunk_size", 10000}, {"delay_between_chunks", 0.05}});
  service_->set_route("/setup.exe.sig", {{"body", std::string(64, 's')}});
  // Cancelled once the file being filled holds 30000 bytes.
  std::atomic<bool> reached{false};
  // Polled by the download. The flag latches once any file with the part prefix reaches 30000
  // bytes, and it stays true after that file is removed.
  options_.cancel = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(updater::kPartFilePrefix) && e.file_size() >= 30000) reached = true;
    }
    return reached.load();
  };
  const auto r = download(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), updater::kDownloadStoppedText);
  EXPECT_TRUE(reached);
  // No part file may remain after the stop.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_FALSE(e.path().filename().string().starts_with(updater::kPartFilePrefix)) << e.path();
  EXPECT_EQ(requests_for("/setup.exe.sig"), 0u);
  // The one-piece download leaves an earlier installer of that name as it was; the streamed
  // one had let it go when the body began.
  if (GetParam() == Kind::whole)
    EXPECT_EQ(read_file(in_dir("setup.exe")), "earlier download");
  else
    EXPECT_FALSE(fs::exists(in_dir("setup.exe")));

  // Cancelled before it starts: nothing is asked for.
  service_->clear_requests();
  // A cancel that is already true stops the download before any request is sent.
  options_.cancel = [] { return true; };
  const auto at_once = download(url("/setup.exe"));
  ASSERT_FALSE(at_once.has_value());
  EXPECT_EQ(at_once.error(), updater::kDownloadStoppedText);
  EXPECT_TRUE(service_->requests().empty());
}

// A launch of an installer whose signature could not be fetched says so, instead of naming
// a file that cannot be opened.
TEST_P(BothDownloads, AMissingSignatureIsNamedAsNotDownloaded) {
  // The signature is missing in two ways: the server has none (404), or it is 5000 bytes, past the
  // 4096-byte cap.
  const auto key = ombra_test::test_publisher_key();
  service_->set_route("/setup.AppImage", {{"body", "#!/bin/sh\nexit 0\n"}});
  service_->set_route("/big.AppImage", {{"body", "#!/bin/sh\nexit 0\n"}});
  service_->set_route("/big.AppImage.sig", {{"body_size", 5000}});
  struct Case {
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {"setup.AppImage", "the server answered 404"},
      {"big.AppImage", "it is larger than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = download(url(std::string("/") + c.name));
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_FALSE(fs::exists(*path + ".sig"));
    // The reason is looked up by the saved installer's path.
    EXPECT_EQ(updater::signature_not_downloaded(*path),
              "the update's signature could not be downloaded (" + c.reason + ")");
    // Captured so that the install's output stays out of the test log; the text is thrown away.
    testing::internal::CaptureStdout();
    // Verification fails here before any launch, and the refused installer is deleted.
    const auto r = updater::install_update(
        *path, "AppImage", [](int) {}, key.public_hex, 10ms);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              "Installer verification failed: the update's signature could not be downloaded (" + c.reason + ")");
    EXPECT_FALSE(fs::exists(*path));
  }
  // A path no download saved has no such reason.
  EXPECT_EQ(updater::signature_not_downloaded(in_dir("other.AppImage")), std::nullopt);
}

// A temp folder that does not exist is reported as a file error with ENOENT's text, not as a
// download failure.
TEST_P(BothDownloads, MissingFolderIsAFileError) {
  options_.temp_dir = in_dir("no such folder");
  service_->set_route("/setup.exe", {{"body", "x"}});
  const auto r = download(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  const std::string prefix =
      GetParam() == Kind::streamed ? "Failed to create installer file: " : "Failed to save installer: ";
  EXPECT_EQ(r.error(), prefix + "No such file or directory (os error 2)");
}

// Without a trailing separator, the folder and the name are still joined by a single "/".
TEST_P(BothDownloads, FolderWithoutTrailingSeparatorAndFromTmpdir) {
  service_->set_route("/setup.exe", {{"body", "x"}});
  options_.temp_dir = dir_;  // no trailing "/"
  auto r = download(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, dir_ + "/setup.exe");

  // Without a folder of its own, $TMPDIR decides.
  fs::create_directory(in_dir("tmpdir"));
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", in_dir("tmpdir").c_str(), 1);
  options_.temp_dir.clear();
  r = download(url("/setup.exe"));
  // Restored before the assertions, because a failing ASSERT returns at once and would leave
  // TMPDIR changed for every later test.
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, in_dir("tmpdir/setup.exe"));
}

TEST_P(BothDownloads, PathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
  // A stray byte and a sequence cut short: one replacement each.
  const std::string odd = in_dir("odd\xff \xe2\x82 name");
  fs::create_directory(odd);
  options_.temp_dir = odd + "/";
  service_->set_route("/setup.exe", {{"body", "x"}});
  const auto r = download(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  // The returned path is the lossy UTF-8 form, with U+FFFD (bytes EF BF BD) for each bad run, so
  // it does not name the file on disk. The file itself is read back through the real bytes.
  EXPECT_EQ(*r, in_dir("odd\xEF\xBF\xBD \xEF\xBF\xBD name/setup.exe"));
  EXPECT_EQ(read_file(odd + "/setup.exe"), "x");
}

// The name generator gives the instances readable suffixes, Streamed and Whole, in the test names.
INSTANTIATE_TEST_SUITE_P(Kinds, BothDownloads, testing::Values(Kind::streamed, Kind::whole),
                         [](const testing::TestParamInfo<Kind>& i) {
                           return i.param == Kind::streamed ? "Streamed" : "Whole";
                         });

// ---- the streamed download ---------------------------------------------------------------

TEST_F(DownloadTest, StreamedReportsEachPiece) {
  // Four pieces of 29, 29, 29 and 13 bytes: division first, then truncation.
  service_->set_route("/setup.exe", {{"body_size", 100}, {"chunk_size", 29}, {"delay_between_chunks", 0.15}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  // Running totals of 29, 58, 87 and 100 out of 100 give 28, 57, 87 and 100 under the rule the
  // percentage table fixes.
  EXPECT_EQ(events_, (std::vector<std::uint64_t>{28, 57, 87, 100}));
  EXPECT_EQ(read_file(*r), generated(100));
}

// A 3 MiB body arrives in many reads; the events must never go down and must end at exactly 100,
// not one below it from rounding.
TEST_F(DownloadTest, StreamedLargeBodyEndsAtExactly100) {
  service_->set_route("/big.exe", {{"body_size", 3 << 20}});
  const auto r = streamed(url("/big.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), 100u);
  EXPECT_TRUE(std::is_sorted(events_.begin(), events_.end()));
  EXPECT_EQ(read_file(*r), generated(3 << 20));
}

TEST_F(DownloadTest, StreamedRequiresAnnouncedLength) {
  write_file(in_dir("chunked.exe"), "earlier download");
  service_->set_route("/chunked.exe", {{"body_size", 1000}, {"chunked", true}});
  service_->set_route("/until-close.exe", {{"body_size", 1000}, {"content_length", false}});
  for (const std::string name : {"chunked.exe", "until-close.exe"}) {
    const auto r = streamed(url("/" + name));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kNoLength);
    EXPECT_TRUE(events_.empty());
  }
  EXPECT_EQ(read_file(in_dir("chunked.exe")), "earlier download");
  EXPECT_FALSE(fs::exists(in_dir("until-close.exe")));
}

// The reset comes after 30000 of 100000 bytes, so the last event is 30, and the partial file is
// removed.
TEST_F(DownloadTest, StreamedResetMidBodyLeavesNoPartialFile) {
  service_->set_route("/setup.exe", {{"body_size", 100000}, {"chunk_size", 10000}, {"reset_after", 30000}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kInterrupted);
  EXPECT_FALSE(fs::exists(in_dir("setup.exe")));
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), 30u);
}

// A clean close short of the announced length counts as an interruption, not a success; 40 of 100
// bytes gave one event of 40.
TEST_F(DownloadTest, StreamedShortBodyIsAnInterruption) {
  // Announces 100 bytes, sends 40 and closes cleanly.
  service_->set_route("/setup.exe", {{"body_size", 40}, {"content_length", 100}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kInterrupted);
  EXPECT_FALSE(fs::exists(in_dir("setup.exe")));
  EXPECT_EQ(events_, std::vector<std::uint64_t>{40});
}

// The streamed download lets an earlier file go once the reply arrives, so even a reset before the
// first body byte leaves no file of that name, old or new.
TEST_F(DownloadTest, StreamedResetBeforeAnyBodyByteRemovesTheFileItCreated) {
  write_file(in_dir("setup.exe"), "earlier download");
  service_->set_route("/setup.exe", {{"body_size", 100}, {"reset_after", 0}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kInterrupted);
  EXPECT_FALSE(fs::exists(in_dir("setup.exe")));
}

// Pieces come 10 seconds apart against a 3-second limit. The first 100 of 300 bytes give 33, and
// then the stall ends the download as an interruption.
TEST_F(DownloadTest, StreamedStallInTheBody) {
  // Room for a loaded machine to connect and get the head and first piece within the limit.
  options_.stall_timeout = 3s;
  service_->set_route("/setup.exe", {{"body_size", 300}, {"chunk_size", 100}, {"delay_between_chunks", 10}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kInterrupted);
  EXPECT_FALSE(fs::exists(in_dir("setup.exe")));
  EXPECT_EQ(events_, std::vector<std::uint64_t>{33});
}

TEST_F(DownloadTest, StreamedSlowButSteadyIsNoStall) {
  options_.stall_timeout = 2s;
  // Pieces half a second apart stay under the 2-second limit; 10, 20, 30 and 40 of 40 bytes give
  // 25, 50, 75 and 100.
  service_->set_route("/setup.exe", {{"body_size", 40}, {"chunk_size", 10}, {"delay_between_chunks", 0.5}});
  const auto r = streamed(url("/setup.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(events_, (std::vector<std::uint64_t>{25, 50, 75, 100}));
}

// The callback's error text comes back unchanged as the download's error. The first event ends the
// download, so the callback runs once, and the file is removed.
TEST_F(DownloadTest, StreamedEmissionFailureEndsTheDownload) {
  service_->set_route("/setup.exe", {{"body_size", 300}, {"chunk_size", 100}, {"delay_between_chunks", 0.1}});
  int calls = 0;
  const auto r = updater::download_installer_with_progress(
      url("/setup.exe"),
      [&](std::uint64_t) -> std::expected<void, std::string> {
        ++calls;
        return std::unexpected(std::string("the event could not be delivered"));
      },
      options_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the event could not be delivered");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(in_dir("setup.exe")));
}

// ---- the one-piece download --------------------------------------------------------------

TEST_F(DownloadTest, WholeNeedsNoAnnouncedLength) {
  // Neither chunked transfer nor a body read until close stops the one-piece download.
  service_->set_route("/chunked.exe", {{"body_size", 70000}, {"chunked", true}, {"chunk_size", 5000}});
  service_->set_route("/until-close.exe", {{"body_size", 7000}, {"content_length", false}});
  auto r = whole(url("/chunked.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), generated(70000));
  r = whole(url("/until-close.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), generated(7000));
}

// A reset part-way gives the generic failure text, not the streamed download's interruption text,
// and the earlier file keeps its content.
TEST_F(DownloadTest, WholeBodyFailureWritesNothing) {
  write_file(in_dir("setup.exe"), "earlier download");
  service_->set_route("/setup.exe", {{"body_size", 100000}, {"chunk_size", 10000}, {"reset_after", 30000}});
  auto r = whole(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);
  EXPECT_EQ(read_file(in_dir("setup.exe")), "earlier download");

  // Gaps of 5 seconds between pieces exceed the 1-second limit, and the download fails the same
  // way.
  options_.stall_timeout = 1s;
  service_->set_route("/setup.exe", {{"body_size", 300}, {"chunk_size", 100}, {"delay_between_chunks", 5}});
  r = whole(url("/setup.exe"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kFailed);
  EXPECT_EQ(read_file(in_dir("setup.exe")), "earlier download");
}

// Only the installer's own file is left in the folder: the file being filled is gone.
TEST_F(DownloadTest, WholeLeavesNothingButTheInstaller) {
  // The first download succeeds with 70000 bytes and the second fails part-way; afterwards only
  // setup.exe, holding the first body, is in the folder.
  service_->set_route("/setup.exe", {{"body_size", 70000}, {"chunk_size", 5000}});
  ASSERT_TRUE(whole(url("/setup.exe")).has_value());
  service_->set_route("/setup.exe", {{"body_size", 100000}, {"chunk_size", 10000}, {"reset_after", 30000}});
  ASSERT_FALSE(whole(url("/setup.exe")).has_value());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"setup.exe"});
  EXPECT_EQ(read_file(in_dir("setup.exe")), generated(70000));
}

// ---- the size limit ----------------------------------------------------------------------

TEST_P(BothDownloads, ABodyBeyondTheLimitIsStoppedAndNotKept) {
  // The limit is 50000 bytes. A length announced one byte past it is refused, unannounced
  // 200000-byte bodies are stopped too, and the folder stays empty.
  options_.max_bytes = 50000;
  const std::string tooLarge(updater::kInstallerTooLargeText);
  struct Case {
    const char* name;
    json route;
    bool streamed_too;  // the streamed download needs an announced length in any case
  };
  const Case cases[] = {
      {"announced beyond", {{"body_size", 100}, {"content_length", 50001}}, true},
      {"sent without a length", {{"body_size", 200000}, {"chunk_size", 10000}, {"content_length", false}}, false},
      {"chunked", {{"body_size", 200000}, {"chunk_size", 10000}, {"chunked", true}}, false},
  };
  for (const auto& c : cases) {
    if (GetParam() == Kind::streamed && !c.streamed_too) continue;
    SCOPED_TRACE(c.name);
    service_->set_route("/big.exe", c.route);
    const auto r = download(url("/big.exe"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), tooLarge);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
  // Exactly at the limit is still an installer.
  service_->set_route("/big.exe", {{"body_size", 50000}});
  const auto r = download(url("/big.exe"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(fs::file_size(*r), 50000u);
}

// ---- a refused launch --------------------------------------------------------------------

TEST_P(BothDownloads, ARefusedLaunchRemovesTheDownloadAndNothingElse) {
  const auto key = ombra_test::test_publisher_key();
  const std::string script = "#!/bin/sh\nexit 0\n";
  service_->set_route("/unsigned.AppImage", {{"body", script}});
  service_->set_route("/signed.AppImage", {{"body", script}});
  // Signatures are bytes of any value: served from their base64 form.
  auto base64 = [](const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // libsodium's encoded length counts the terminating NUL, so the string is cut back to the
    // characters before it.
    out.resize(std::strlen(out.c_str()));
    return out;
  };
  // Signed with the publisher key whose public half install_update is given, so this one verifies.
  service_->set_route("/signed.AppImage.sig", {{"body_base64", base64(ombra_test::signature_of(script, key))}});
  service_->set_route("/wrong.AppImage", {{"body", script}});
  // Signed with a fresh random key, so verification must refuse it.
  service_->set_route("/wrong.AppImage.sig",
                      {{"body_base64", base64(ombra_test::signature_of(script, ombra_test::random_key()))}});
  auto install = [&](const std::string& path) {
    testing::internal::CaptureStdout();
    auto r = updater::install_update(
        path, "AppImage", [](int) {}, key.public_hex, std::chrono::milliseconds(10));
    testing::internal::GetCapturedStdout();
    return r;
  };

  // A missing signature and a wrong one are both refused, and each refusal removes the installer
  // and any signature beside it.
  for (const std::string name : {"unsigned.AppImage", "wrong.AppImage"}) {
    SCOPED_TRACE(name);
    const auto path = download(url("/" + name));
    ASSERT_TRUE(path.has_value()) << path.error();
    ASSERT_FALSE(install(*path).has_value());
    EXPECT_FALSE(fs::exists(*path));
    EXPECT_FALSE(fs::exists(*path + ".sig"));
  }

  // A refusal of a file no download of this process saved deletes nothing.
  write_file(in_dir("mine.AppImage"), script);
  ASSERT_FALSE(install(in_dir("mine.AppImage")).has_value());
  EXPECT_TRUE(fs::exists(in_dir("mine.AppImage")));

  // A verified installer that started is kept.
  const auto path = download(url("/signed.AppImage"));
  ASSERT_TRUE(path.has_value()) << path.error();
  ASSERT_TRUE(install(*path).has_value());
  EXPECT_TRUE(fs::exists(*path));
}

// ---- two downloads of one file -----------------------------------------------------------

TEST_F(DownloadTest, SameFileIsNeverWrittenByTwoDownloadsAtOnce) {
  // Pieces 0.1 seconds apart keep the first download running while its callback starts the others.
  service_->set_route("/setup.exe", {{"body_size", 300}, {"chunk_size", 100}, {"delay_between_chunks", 0.1}});
  service_->set_route("/other/setup.exe", {{"body", "other"}});
  service_->set_route("/different.exe", {{"body", "different"}});
  std::vector<std::expected<std::string, std::string>> during;
  const auto r = updater::download_installer_with_progress(
      url("/setup.exe"),
      [&](std::uint64_t p) -> std::expected<void, std::string> {
        // At 33, after the first 100 of 300 bytes, the callback runs three more downloads from
        // inside the first.
        if (p == 33) {
          // While the first one runs: the same name from another address, by either kind
          // of download, and another name.
          during.push_back(updater::download_installer_with_progress(url("/other/setup.exe"), nullptr, options_));
          during.push_back(updater::download_installer(url("/other/setup.exe"), options_));
          during.push_back(updater::download_installer(url("/different.exe"), options_));
        }
        return {};
      },
      options_);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(*r), generated(300));
  ASSERT_EQ(during.size(), 3u);
  // The first two, both for setup.exe, are refused whichever kind asks; the third, for another
  // name, goes through.
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(during[i].has_value());
    EXPECT_EQ(during[i].error(), "A download of setup.exe is already in progress");
  }
  ASSERT_TRUE(during[2].has_value()) << during[2].error();
  EXPECT_EQ(read_file(*during[2]), "different");

  // Once it has ended, the name is free again.
  const auto again = whole(url("/other/setup.exe"));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(read_file(*again), "other");
}

// The in-progress guard goes by the full path: a second download of setup.exe into folder b,
// started from the first one's progress callback, succeeds.
TEST_F(DownloadTest, SameNameInAnotherFolderIsAnotherFile) {
  service_->set_route("/setup.exe", {{"body_size", 200}, {"chunk_size", 100}, {"delay_between_chunks", 0.1}});
  fs::create_directory(in_dir("b"));
  DownloadOptions other = options_;
  other.temp_dir = in_dir("b/");
  std::optional<std::expected<std::string, std::string>> inner;
  const auto r = updater::download_installer_with_progress(
      url("/setup.exe"),
      [&](std::uint64_t) -> std::expected<void, std::string> {
        // Runs only on the first event, so only one inner download is made.
        if (!inner) inner = updater::download_installer(url("/setup.exe"), other);
        return {};
      },
      options_);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(inner && inner->has_value());
  EXPECT_EQ(**inner, in_dir("b/setup.exe"));
}

// ---- leftovers of an earlier run ---------------------------------------------------------

// The id of a process that has ended (and been reaped).
pid_t ended_process() {
  // The child exits at once and waitpid reaps it, so its id names neither a running process nor a
  // zombie.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A name of the form prefix, process id, "-", six characters is removed only when the id belongs
// to an ended process and the entry is a regular file. The return value counts the files removed.
TEST(DownloadLeftovers, OnlyThisProgramsFilesOfEndedProcessesGo) {
  const std::string dir = ombra_test::detail::make_temp_dir("ombra-leftovers-");
  const std::string prefix(updater::kPartFilePrefix);
  const std::string ended = std::to_string(ended_process());
  // The test's parent stands for a process that is still running.
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  auto at = [&](const std::string& name) { return dir + "/" + name; };
  // Both names have six characters after the dash, whatever those characters are.
  const std::vector<std::string> gone = {prefix + ended + "-a1B2c3", prefix + ended + "-zzzzzz"};
  const std::vector<std::string> kept_files = {
      prefix + alive + "-a1B2c3",            // its process still runs
      prefix + self + "-a1B2c3",             // this process's own
      prefix + "a1B2c3",                     // no process named
      prefix + ended + "-a1B2c",             // not six characters
      prefix + "x" + ended + "-a1B2c3",      // no process id
      prefix.substr(1) + ended + "-a1B2c3",  // not hidden
      "Ombravista-2.2.0.AppImage",           // an installer
      "other-program.tmp",
  };
  for (const auto& name : gone) write_file(at(name), "part");
  for (const auto& name : kept_files) write_file(at(name), "keep");
  // Matching names that are no regular file are left alone, and so is a link's target.
  const std::string link_name = prefix + ended + "-link00";
  const std::string fifo_name = prefix + ended + "-fifo00";
  const std::string dir_name = prefix + ended + "-dir000";
  // The link points at a kept file, so the kept-file loop also checks that the target was left
  // alone.
  fs::create_symlink(at("Ombravista-2.2.0.AppImage"), at(link_name));
  ASSERT_EQ(::mkfifo(at(fifo_name).c_str(), 0600), 0);
  fs::create_directory(at(dir_name));

  // Only the two regular files of the ended process count.
  EXPECT_EQ(updater::remove_download_leftovers(dir), gone.size());
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(at(name))) << name;
  for (const auto& name : kept_files) EXPECT_EQ(read_file(at(name)), "keep") << name;
  for (const auto& name : {link_name, fifo_name, dir_name})
    EXPECT_TRUE(fs::exists(fs::symlink_status(at(name)))) << name;
  // A folder that does not exist removes nothing and reports zero.
  EXPECT_EQ(updater::remove_download_leftovers(dir + "/no such folder"), 0u);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
