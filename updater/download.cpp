#include "updater/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/atomic_file.h"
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

bool downloads_ending();

// The download is to stop: its asker is gone, or the program ends.
bool stop_asked(const DownloadOptions& options) { return downloads_ending() || (options.cancel && options.cancel()); }

HttpRequest get_request(const std::string& url, const DownloadOptions& options) {
  HttpRequest request;
  request.url = url;
  request.connect_limit = options.connect_timeout;
  request.stall_limit = options.stall_timeout;
  request.extra_ca_file = options.extra_ca_file;
  request.cancel = [&options] { return stop_asked(options); };
  return request;
}

// What ended a download's transfer, when it did not complete.
enum class Failure { none, request, body, ours, stopped };

Failure failure_of(const HttpTransfer& t, HttpTransfer::Outcome outcome) {
  if (t.cancelled()) return Failure::stopped;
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

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name a download may take: free, or a regular file (which it replaces by a rename, so
// another link to that file keeps its bytes). Anything else is refused before the body is
// read: a symbolic link, and a FIFO, folder, socket or device, which nothing here waits on.
std::expected<void, std::string> name_can_be_taken(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(platform::last_os_error_text());
  }
  if (S_ISLNK(st.st_mode)) return std::unexpected(platform::os_error_text(ELOOP));
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{} exists and is not a regular file", base_name(path)));
  return {};
}

// The installer's name and its signature's.
std::expected<void, std::string> names_can_be_taken(const std::string& installer_path) {
  if (auto ok = name_can_be_taken(installer_path); !ok) return ok;
  return name_can_be_taken(installer_path + ".sig");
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

// The files the downloads of this process are filling, and those saved but not yet
// answered: what the program's end removes. Once it has, no download makes or names a file.
class DownloadFiles {
 public:
  static DownloadFiles& instance() {
    static DownloadFiles files;
    return files;
  }

  // A fresh file in `folder` under a name of its own (created exclusively, never an existing
  // file), kept until it is placed or dropped.
  std::expected<std::pair<File, std::string>, std::string> create(const std::string& folder) {
    // A short name of its own, so an installer's name of 255 bytes does not make it too
    // long; the process id tells a leftover of a crash from a file still being filled.
    std::string name = fmt::format("{}{}{}-XXXXXX", folder, kPartFilePrefix, ::getpid());
    std::lock_guard lock(mutex_);
    if (ending_) return std::unexpected(std::string(kDownloadStoppedText));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(platform::last_os_error_text());
    ::fchmod(fd, 0644);
    files_.insert(name);
    return std::pair{File(fd), std::move(name)};
  }

  // Renames the filled file `from` to `to`, which stays listed until it is answered.
  std::expected<void, std::string> place(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    if (ending_) return std::unexpected(std::string(kDownloadStoppedText));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(platform::last_os_error_text());
    files_.erase(from);
    files_.insert(to);
    return {};
  }

  // Removes the file and forgets it.
  void drop(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (files_.erase(path) > 0) ::unlink(path.c_str());
  }
  // Forgets the file, which stays.
  void keep(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }

  void end_all() {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (const auto& path : files_) ::unlink(path.c_str());
    files_.clear();
  }
  bool ending() const { return ending_.load(); }

 private:
  std::mutex mutex_;
  std::set<std::string> files_;
  std::atomic<bool> ending_{false};
};

bool downloads_ending() { return DownloadFiles::instance().ending(); }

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
    auto created = DownloadFiles::instance().create(folder);
    if (!created) return std::unexpected(std::move(created.error()));
    PartFile part;
    part.file_ = std::move(created->first);
    part.path_ = std::move(created->second);
    return part;
  }
  int fd() const { return file_.get(); }
  explicit operator bool() const { return !path_.empty(); }

  // Gives the file the name `path`, replacing what has that name (a rename: no file of that
  // name is opened or changed).
  std::expected<void, std::string> place_at(const std::string& path) {
    if (const int closed = file_.reset(); closed != 0) return std::unexpected(platform::os_error_text(closed));
    if (auto placed = DownloadFiles::instance().place(path_, path); !placed) return placed;
    path_.clear();
    return {};
  }

 private:
  void discard() {
    file_.reset();
    if (!path_.empty()) DownloadFiles::instance().drop(path_);
    path_.clear();
  }
  File file_;
  std::string path_;
};

// What came of fetching the signature: saved, stopped, or why it is missing.
struct SignatureFetch {
  bool stopped = false;
  std::optional<std::string> missing;
};

// Fetches "<url>.sig" and saves it as "<installer_path>.sig"; any failure leaves no file.
SignatureFetch fetch_signature(const std::string& url, const std::string& installer_path,
                               const DownloadOptions& options) {
  const auto sig_url = signature_address(url);
  if (!sig_url) return {false, "its address could not be formed"};
  std::string body;
  HttpTransfer t(get_request(*sig_url, options));
  t.on_head = [&]() -> std::expected<bool, std::string> {
    if (t.status() < 200 || t.status() > 299) return std::unexpected(fmt::format("the server answered {}", t.status()));
    if (auto n = announced_length(t.headers()); n && *n > kMaxSignatureBytes)
      return std::unexpected(fmt::format("it is larger than {} bytes", kMaxSignatureBytes));
    return true;
  };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (body.size() + piece.size() > kMaxSignatureBytes)
      return std::unexpected(fmt::format("it is larger than {} bytes", kMaxSignatureBytes));
    body.append(piece);
    return {};
  };
  switch (failure_of(t, t.perform())) {
    case Failure::none: break;
    case Failure::stopped: return {true, std::nullopt};
    case Failure::ours: return {false, t.error()};
    case Failure::request:
    case Failure::body: return {false, "the connection failed"};
  }
  auto part = PartFile::create(installer_folder(options));
  if (!part) return {part.error() == kDownloadStoppedText, fmt::format("it could not be saved: {}", part.error())};
  if (auto w = write_all(part->fd(), body); !w) return {false, fmt::format("it could not be saved: {}", w.error())};
  if (auto placed = part->place_at(installer_path + ".sig"); !placed)
    return {placed.error() == kDownloadStoppedText, fmt::format("it could not be saved: {}", placed.error())};
  return {};
}

// The installers this process saved and has not yet had refused: only those may be removed
// when their launch is refused, so a path from elsewhere never makes a file disappear. Each
// keeps why its signature is missing, if it is.
class OwnDownloads {
 public:
  static OwnDownloads& instance() {
    static OwnDownloads downloads;
    return downloads;
  }
  void add(const std::string& path, std::optional<std::string> signature_missing) {
    std::lock_guard lock(mutex_);
    paths_[path] = std::move(signature_missing);
  }
  bool take(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_.erase(path) > 0;
  }
  std::optional<std::string> signature_missing(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(path);
    return it == paths_.end() ? std::nullopt : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> paths_;
};

// Kept under the text the download answers, which is what a launch is later given; a path
// that is not UTF-8 is answered changed and so is never matched.
void remember_download(const std::string& path, std::optional<std::string> signature_missing) {
  if (platform::utf8_lossy(path) == path) OwnDownloads::instance().add(path, std::move(signature_missing));
}

// What one download does beyond the steps both share.
struct DownloadSteps {
  // The final reply's head, once the installer's file is named `path`, claimed, and its
  // names are known to be free or regular files.
  std::function<std::expected<bool, std::string>(const HttpHeaders& headers, const std::string& path)> head;
  std::function<std::expected<void, std::string>(std::string_view piece)> piece;
  // The transfer did not complete: what was written goes.
  std::function<void()> failed;
  // The body is whole: the installer's file is made final at `path`.
  std::function<std::expected<void, std::string>(const std::string& path)> complete;
  // The answer when the body was cut off or stalled, or the name could not be taken.
  std::string_view body_failure_text;
  std::string_view file_failure_prefix;
};

std::string stopped_text() { return std::string(kDownloadStoppedText); }

// The steps both downloads share: the address check, one transfer whose head names and
// claims the installer's file, the texts of a transfer that failed, and after the
// download's own last step the signature and the record of the saved file.
std::expected<std::string, std::string> run_download(const std::string& url, const DownloadOptions& options,
                                                     const DownloadSteps& steps) {
  if (!acceptable_address(url)) return std::unexpected(std::string(kDownloadFailedText));
  if (stop_asked(options)) return std::unexpected(stopped_text());

  std::string path;
  ActiveDownloads::Claim claim;
  HttpTransfer t(get_request(url, options));
  t.on_head = [&]() -> std::expected<bool, std::string> {
    if (auto claimed = claim_installer(t.headers(), url, options, path, claim); !claimed) return claimed;
    if (auto free = names_can_be_taken(path); !free)
      return std::unexpected(fmt::format("{}{}", steps.file_failure_prefix, free.error()));
    return steps.head(t.headers(), path);
  };
  t.on_piece = steps.piece;

  const Failure failure = failure_of(t, t.perform());
  if (failure != Failure::none) steps.failed();
  switch (failure) {
    case Failure::none: break;
    case Failure::request: return std::unexpected(std::string(kDownloadFailedText));
    case Failure::body: return std::unexpected(std::string(steps.body_failure_text));
    case Failure::ours: return std::unexpected(t.error());
    case Failure::stopped: return std::unexpected(stopped_text());
  }
  if (auto done = steps.complete(path); !done) return std::unexpected(std::move(done.error()));
  // From here the installer has its name; until it is answered the program's end removes it.
  const auto signature = fetch_signature(url, path, options);
  auto& files = DownloadFiles::instance();
  if (signature.stopped || stop_asked(options)) {
    files.drop(path + ".sig");
    files.drop(path);
    return std::unexpected(stopped_text());
  }
  files.keep(path + ".sig");
  files.keep(path);
  remember_download(path, signature.missing);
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
  PartFile part;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  constexpr std::string_view kCreateFailed = "Failed to create installer file: ";

  DownloadSteps steps;
  steps.file_failure_prefix = kCreateFailed;
  steps.head = [&](const HttpHeaders& headers, const std::string& path) -> std::expected<bool, std::string> {
    const auto length = announced_length(headers);
    if (!length) return std::unexpected(std::string(kNoContentLengthText));
    if (*length > options.max_bytes) return std::unexpected(std::string(kInstallerTooLargeText));
    total = *length;
    auto created = PartFile::create(installer_folder(options));
    if (!created) return std::unexpected(fmt::format("{}{}", kCreateFailed, created.error()));
    part = std::move(*created);
    // The new download replaces an earlier one of that name from here on: neither it nor
    // its signature is kept beside a body that may still fail.
    ::unlink(path.c_str());
    remove_stale_signature(path);
    return true;
  };
  steps.piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (auto w = write_all(part.fd(), piece); !w) {
      return std::unexpected(fmt::format("Failed writing installer data: {}", w.error()));
    }
    received += piece.size();
    if (progress) return progress(download_percentage(received, total));
    return {};
  };
  // A piece of an installer serves nobody: a cut-off or refused body is not kept.
  steps.failed = [&] { part = PartFile(); };
  steps.complete = [&](const std::string& path) -> std::expected<void, std::string> {
    if (auto placed = part.place_at(path); !placed) {
      if (placed.error() == kDownloadStoppedText) return std::unexpected(placed.error());
      return std::unexpected(fmt::format("Failed writing installer data: {}", placed.error()));
    }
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
  constexpr std::string_view kSaveFailed = "Failed to save installer: ";

  DownloadSteps steps;
  steps.file_failure_prefix = kSaveFailed;
  steps.head = [&](const HttpHeaders& headers, const std::string&) -> std::expected<bool, std::string> {
    if (auto length = announced_length(headers); length && *length > options.max_bytes)
      return std::unexpected(std::string(kInstallerTooLargeText));
    auto created = PartFile::create(installer_folder(options));
    if (!created) return std::unexpected(fmt::format("{}{}", kSaveFailed, created.error()));
    part = std::move(*created);
    return true;
  };
  steps.piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    received += piece.size();
    // A body without a length, or longer than announced, is cut off at the limit too.
    if (received > options.max_bytes) return std::unexpected(std::string(kInstallerTooLargeText));
    if (auto w = write_all(part.fd(), piece); !w) return std::unexpected(fmt::format("{}{}", kSaveFailed, w.error()));
    return {};
  };
  steps.failed = [&] { part = PartFile(); };
  steps.complete = [&](const std::string& path) -> std::expected<void, std::string> {
    remove_stale_signature(path);
    if (auto placed = part.place_at(path); !placed) {
      if (placed.error() == kDownloadStoppedText) return std::unexpected(placed.error());
      return std::unexpected(fmt::format("{}{}", kSaveFailed, placed.error()));
    }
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

std::optional<std::string> signature_not_downloaded(const std::string& path) {
  const auto missing = OwnDownloads::instance().signature_missing(path);
  if (!missing) return std::nullopt;
  return fmt::format("the update's signature could not be downloaded ({})", *missing);
}

void stop_all_downloads() { DownloadFiles::instance().end_all(); }

std::size_t remove_download_leftovers(const std::string& folder) {
  DownloadOptions options;
  options.temp_dir = folder;
  const std::string dir_path = installer_folder(options);
  // kPartFilePrefix, the writer's process id, "-", six characters of mkostemp.
  return platform::remove_abandoned_files(dir_path, [](std::string_view name) -> std::optional<pid_t> {
    if (!name.starts_with(kPartFilePrefix)) return std::nullopt;
    const std::string_view rest = name.substr(kPartFilePrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != 6) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (ec != std::errc() || end != rest.data() + dash) return std::nullopt;
    return pid;
  });
}

}  // namespace updater
