#include "updater/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/fd.h"
#include "platform/folders.h"
#include "platform/os_error.h"
#include "platform/utf8.h"
#include "updater/http_transfer.h"
#include "updater/installer_name.h"

namespace updater {
namespace {

constexpr std::size_t kMaxSignatureBytes = 4096;

// ---- address checks ---------------------------------------------------------------------

struct CurlUrl {
  CURLU* h = curl_url();
  ~CurlUrl() { curl_url_cleanup(h); }
  std::optional<std::string> get(CURLUPart part) const {
    char* out = nullptr;
    if (curl_url_get(h, part, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
  }
};

// An absolute http or https address with a host, exactly as given (no scheme guessed).
bool acceptable_address(const std::string& url) {
  if (url.empty() || url.find('\0') != std::string::npos) return false;
  CurlUrl u;
  if (u.h == nullptr || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  const auto scheme = u.get(CURLUPART_SCHEME);
  const auto host = u.get(CURLUPART_HOST);
  return scheme && (*scheme == "http" || *scheme == "https") && host && !host->empty();
}

// The signature's address: ".sig" appended to the address's path; query kept, fragment
// dropped.
std::optional<std::string> signature_address(const std::string& url) {
  CurlUrl u;
  if (u.h == nullptr || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto path = u.get(CURLUPART_PATH);
  if (!path) return std::nullopt;
  const std::string sig_path = *path + ".sig";
  if (curl_url_set(u.h, CURLUPART_PATH, sig_path.c_str(), 0) != CURLUE_OK) return std::nullopt;
  curl_url_set(u.h, CURLUPART_FRAGMENT, nullptr, 0);
  return u.get(CURLUPART_URL);
}

// ---- one transfer -----------------------------------------------------------------------

HttpRequest get_request(const std::string& url, const DownloadOptions& options) {
  HttpRequest request;
  request.url = url;
  request.connect_limit = options.connect_timeout;
  request.stall_limit = options.stall_timeout;
  request.extra_ca_file = options.extra_ca_file;
  return request;
}

// What ended a download's transfer, when it did not complete.
enum class Failure { none, request, body, ours };

Failure failure_of(HttpTransfer::Outcome outcome) {
  switch (outcome) {
    case HttpTransfer::Outcome::Complete: return Failure::none;
    case HttpTransfer::Outcome::Setup:
    case HttpTransfer::Outcome::NoReply: return Failure::request;
    case HttpTransfer::Outcome::Body: return Failure::body;
    case HttpTransfer::Outcome::Stopped:
    case HttpTransfer::Outcome::Refused: break;
  }
  return Failure::ours;
}

// ---- files ------------------------------------------------------------------------------

using File = platform::UniqueFd;

// Creates the file or empties it; a symbolic link in its place is not followed.
std::expected<File, std::string> create_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) return std::unexpected(platform::last_os_error_text());
  return File(fd);
}

// Writes all bytes at the file's current end; the error as its text.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
  if (auto written = platform::write_all(fd, data); !written)
    return std::unexpected(std::move(written.error().message));
  return {};
}

std::string installer_folder(const DownloadOptions& options) {
  std::string dir = options.temp_dir.empty() ? platform::temp_dir() : options.temp_dir;
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

// Files that a download of this process is writing right now.
class ActiveDownloads {
 public:
  class Claim {
   public:
    Claim() = default;
    explicit Claim(std::string path) : path_(std::move(path)) {}
    Claim(Claim&& o) noexcept : path_(std::exchange(o.path_, {})) {}
    Claim& operator=(Claim&& o) noexcept {
      release();
      path_ = std::exchange(o.path_, {});
      return *this;
    }
    ~Claim() { release(); }

   private:
    void release() {
      if (!path_.empty()) instance().drop(path_);
      path_.clear();
    }
    std::string path_;
  };

  static ActiveDownloads& instance() {
    static ActiveDownloads downloads;
    return downloads;
  }

  std::optional<Claim> claim(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!paths_.insert(path).second) return std::nullopt;
    return Claim(path);
  }

 private:
  void drop(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }
  std::mutex mutex_;
  std::set<std::string> paths_;
};

std::string busy_text(std::string_view name) { return fmt::format("A download of {} is already in progress", name); }

// Names the installer's file from the final reply's head and claims it for this download:
// `path` is set, and `claim` holds it; busy when another download writes the same file.
std::expected<bool, std::string> claim_installer(const HttpHeaders& headers, const std::string& url,
                                                 const DownloadOptions& options, std::string& path,
                                                 ActiveDownloads::Claim& claim) {
  const std::string name = installer_file_name(headers, url);
  path = installer_folder(options) + name;
  auto c = ActiveDownloads::instance().claim(path);
  if (!c) return std::unexpected(busy_text(name));
  claim = std::move(*c);
  return true;
}

// A length announced by Content-Length, and only when the body is not chunked.
std::optional<std::uint64_t> announced_length(const HttpHeaders& headers) {
  if (find_header(headers, "transfer-encoding")) return std::nullopt;
  const auto value = find_header(headers, "content-length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

void remove_stale_signature(const std::string& installer_path) { ::unlink((installer_path + ".sig").c_str()); }

// Fetches "<url>.sig" and saves it as "<installer_path>.sig"; any failure leaves no file.
void fetch_signature(const std::string& url, const std::string& installer_path, const DownloadOptions& options) {
  const auto sig_url = signature_address(url);
  if (!sig_url) return;
  std::string body;
  HttpTransfer t(get_request(*sig_url, options));
  t.on_head = [&]() -> std::expected<bool, std::string> {
    if (t.status() < 200 || t.status() > 299) return std::unexpected("no signature");
    if (auto n = announced_length(t.headers()); n && *n > kMaxSignatureBytes) return std::unexpected("too large");
    return true;
  };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (body.size() + piece.size() > kMaxSignatureBytes) return std::unexpected("too large");
    body.append(piece);
    return {};
  };
  if (failure_of(t.perform()) != Failure::none) return;
  const std::string sig_path = installer_path + ".sig";
  auto file = create_file(sig_path);
  if (!file) return;
  if (!write_all(file->get(), body)) {
    file->reset();
    ::unlink(sig_path.c_str());
  }
}

// A file being filled in the installer's folder under a name of its own; removed unless it
// is placed under the installer's name.
class PartFile {
 public:
  PartFile() = default;
  PartFile(PartFile&& o) noexcept : file_(std::move(o.file_)), path_(std::exchange(o.path_, {})) {}
  PartFile& operator=(PartFile&& o) noexcept {
    discard();
    file_ = std::move(o.file_);
    path_ = std::exchange(o.path_, {});
    return *this;
  }
  ~PartFile() { discard(); }

  static std::expected<PartFile, std::string> create(const std::string& folder) {
    // A short name of its own, so an installer's name of 255 bytes does not make it too long.
    std::string name = folder + ".ombravista-download-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(platform::last_os_error_text());
    ::fchmod(fd, 0644);
    PartFile part;
    part.file_ = File(fd);
    part.path_ = std::move(name);
    return part;
  }
  int fd() const { return file_.get(); }

  // Gives the file the name `path`. A symbolic link in that place is refused, as when the
  // installer is written there directly.
  std::expected<void, std::string> place_at(const std::string& path) {
    if (auto at = create_file(path); !at) return std::unexpected(at.error());
    file_.reset();
    if (::rename(path_.c_str(), path.c_str()) != 0) return std::unexpected(platform::last_os_error_text());
    path_.clear();
    return {};
  }

 private:
  void discard() {
    file_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }
  File file_;
  std::string path_;
};

// The installers this process saved and has not yet had refused: only those may be removed
// when their launch is refused, so a path from elsewhere never makes a file disappear.
class OwnDownloads {
 public:
  static OwnDownloads& instance() {
    static OwnDownloads downloads;
    return downloads;
  }
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  bool take(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_.erase(path) > 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};

// Kept under the text the download answers, which is what a launch is later given; a path
// that is not UTF-8 is answered changed and so is never matched.
void remember_download(const std::string& path) {
  if (platform::utf8_lossy(path) == path) OwnDownloads::instance().add(path);
}

// What one download does beyond the steps both share.
struct DownloadSteps {
  // The final reply's head, once the installer's file is named `path` and claimed.
  std::function<std::expected<bool, std::string>(const HttpHeaders& headers, const std::string& path)> head;
  std::function<std::expected<void, std::string>(std::string_view piece)> piece;
  // The transfer did not complete: what was written goes.
  std::function<void()> failed;
  // The body is whole: the installer's file is made final at `path`.
  std::function<std::expected<void, std::string>(const std::string& path)> complete;
  // The answer when the body was cut off or stalled.
  std::string_view body_failure_text;
};

// The steps both downloads share: the address check, one transfer whose head names and
// claims the installer's file, the texts of a transfer that failed, and after the
// download's own last step the signature and the record of the saved file.
std::expected<std::string, std::string> run_download(const std::string& url, const DownloadOptions& options,
                                                     const DownloadSteps& steps) {
  if (!acceptable_address(url)) return std::unexpected(std::string(kDownloadFailedText));

  std::string path;
  ActiveDownloads::Claim claim;
  HttpTransfer t(get_request(url, options));
  t.on_head = [&]() -> std::expected<bool, std::string> {
    if (auto claimed = claim_installer(t.headers(), url, options, path, claim); !claimed) return claimed;
    return steps.head(t.headers(), path);
  };
  t.on_piece = steps.piece;

  const Failure failure = failure_of(t.perform());
  if (failure != Failure::none) steps.failed();
  switch (failure) {
    case Failure::none: break;
    case Failure::request: return std::unexpected(std::string(kDownloadFailedText));
    case Failure::body: return std::unexpected(std::string(steps.body_failure_text));
    case Failure::ours: return std::unexpected(t.error());
  }
  if (auto done = steps.complete(path); !done) return std::unexpected(std::move(done.error()));
  fetch_signature(url, path, options);
  remember_download(path);
  return platform::utf8_lossy(path);
}

}  // namespace

std::uint64_t download_percentage(std::uint64_t received, std::uint64_t total) {
  const double p = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  if (std::isnan(p) || p <= 0.0) return 0;
  // 2^64 as a double; every double below it converts exactly after truncation.
  if (p >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(p);
}

std::expected<std::string, std::string> download_installer_with_progress(const std::string& url,
                                                                         const DownloadProgress& progress,
                                                                         const DownloadOptions& options) {
  File file;
  std::string at;
  std::uint64_t total = 0;
  std::uint64_t received = 0;

  DownloadSteps steps;
  steps.head = [&](const HttpHeaders& headers, const std::string& path) -> std::expected<bool, std::string> {
    const auto length = announced_length(headers);
    if (!length) return std::unexpected(std::string(kNoContentLengthText));
    if (*length > options.max_bytes) return std::unexpected(std::string(kInstallerTooLargeText));
    total = *length;
    auto f = create_file(path);
    if (!f) return std::unexpected(fmt::format("Failed to create installer file: {}", f.error()));
    file = std::move(*f);
    at = path;
    remove_stale_signature(path);
    return true;
  };
  steps.piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (auto w = write_all(file.get(), piece); !w) {
      return std::unexpected(fmt::format("Failed writing installer data: {}", w.error()));
    }
    received += piece.size();
    if (progress) return progress(download_percentage(received, total));
    return {};
  };
  steps.failed = [&] {
    if (!file) return;
    // A piece of an installer serves nobody: a cut-off or refused body is not kept.
    file.reset();
    ::unlink(at.c_str());
  };
  steps.complete = [&](const std::string&) -> std::expected<void, std::string> {
    file.reset();
    return {};
  };
  steps.body_failure_text = kDownloadInterruptedText;
  return run_download(url, options, steps);
}

std::expected<std::string, std::string> download_installer(const std::string& url, const DownloadOptions& options) {
  // The body goes to a fresh file beside the installer's place and takes its name only once
  // it is whole, so a failed download leaves an earlier one of that name as it was.
  PartFile part;
  std::uint64_t received = 0;

  DownloadSteps steps;
  steps.head = [&](const HttpHeaders& headers, const std::string&) -> std::expected<bool, std::string> {
    if (auto length = announced_length(headers); length && *length > options.max_bytes)
      return std::unexpected(std::string(kInstallerTooLargeText));
    auto created = PartFile::create(installer_folder(options));
    if (!created) return std::unexpected(fmt::format("Failed to save installer: {}", created.error()));
    part = std::move(*created);
    return true;
  };
  steps.piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    received += piece.size();
    // A body without a length, or longer than announced, is cut off at the limit too.
    if (received > options.max_bytes) return std::unexpected(std::string(kInstallerTooLargeText));
    if (auto w = write_all(part.fd(), piece); !w)
      return std::unexpected(fmt::format("Failed to save installer: {}", w.error()));
    return {};
  };
  steps.failed = [&] { part = PartFile(); };
  steps.complete = [&](const std::string& path) -> std::expected<void, std::string> {
    remove_stale_signature(path);
    if (auto placed = part.place_at(path); !placed)
      return std::unexpected(fmt::format("Failed to save installer: {}", placed.error()));
    return {};
  };
  steps.body_failure_text = kDownloadFailedText;
  return run_download(url, options, steps);
}

bool remove_refused_download(const std::string& path) {
  if (!OwnDownloads::instance().take(path)) return false;
  ::unlink(path.c_str());
  ::unlink((path + ".sig").c_str());
  return true;
}

}  // namespace updater
