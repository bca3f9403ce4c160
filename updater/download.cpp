#include "updater/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/folders.h"
#include "platform/os_error.h"
#include "updater/installer_name.h"
#include "updater/tls_trust.h"

namespace updater {
namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxSignatureBytes = 4096;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- text helpers -----------------------------------------------------------------------

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The path as UTF-8 text: each maximal piece of bytes that does not form UTF-8 becomes one
// U+FFFD.
std::string lossy_utf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    // Length of the sequence and the range its second byte must lie in.
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xbf;
    if (b0 >= 0xc2 && b0 <= 0xdf) len = 2;
    else if (b0 == 0xe0) len = 3, lo = 0xa0;
    else if (b0 == 0xed) len = 3, hi = 0x9f;
    else if (b0 >= 0xe1 && b0 <= 0xef) len = 3;
    else if (b0 == 0xf0) len = 4, lo = 0x90;
    else if (b0 == 0xf4) len = 4, hi = 0x8f;
    else if (b0 >= 0xf1 && b0 <= 0xf3) len = 4;
    std::size_t j = i + 1;
    while (len > 0 && j < i + len && j < in.size()) {
      const auto b = static_cast<unsigned char>(in[j]);
      const bool fits = j == i + 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xbf);
      if (!fits) break;
      ++j;
    }
    if (len > 0 && j == i + len) out.append(in.substr(i, len));
    else out.append(kReplacement);
    i = j;
  }
  return out;
}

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

// A GET with libcurl that tells its owner when the final reply's headers are complete and
// hands over each piece of the body as it arrives.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Called once, when the final reply's headers are known (before any body byte); an error
  // text ends the transfer with that text.
  std::function<std::expected<void, std::string>()> on_headers;
  // Called for each piece of the body; an error text ends the transfer with that text.
  std::function<std::expected<void, std::string>(std::string_view)> on_piece;

  Transfer(const std::string& url, const DownloadOptions& options) : url_(url), options_(options) {}

  // What ended the transfer, when it did not complete.
  enum class Failure { none, request, body, ours };

  Failure perform() {
    init_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) return Failure::request;
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::header_cb);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::write_cb);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_cb);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // A named CA file that cannot be used fails the transfer before any request.
    if (!trust_extra_ca(c, options_.extra_ca_file)) return Failure::request;

    last_activity_ = Clock::now();
    const CURLcode rc = curl_easy_perform(c);
    if (failed_ours_) return Failure::ours;
    if (rc != CURLE_OK) return headers_done_ ? Failure::body : Failure::request;
    // A reply that ended without a body byte and without a header block taken as final
    // (a 3xx with a Location that the client did not follow, for one).
    if (!headers_done_ && !finish_headers()) return Failure::ours;
    return Failure::none;
  }

  const std::string& error() const { return error_; }
  const HttpHeaders& headers() const { return headers_; }
  long status() const { return status_; }

 private:
  void touch() { last_activity_ = Clock::now(); }

  bool finish_headers() {
    headers_done_ = true;
    if (!on_headers) return true;
    if (auto r = on_headers(); !r) {
      error_ = r.error();
      failed_ours_ = true;
      return false;
    }
    return true;
  }

  static size_t header_cb(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t n = size * count;
    self->touch();
    if (self->headers_done_) return n;  // trailers
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new reply in the chain (after a redirect or an interim reply): start over.
      self->headers_.clear();
      self->has_location_ = false;
      self->status_ = 0;
      if (const auto sp = line.find(' '); sp != std::string_view::npos) {
        const auto code = line.substr(sp + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), self->status_);
      }
      return n;
    }
    const std::string_view content = trim_ows(line);
    if (content.empty()) {
      // End of one header block. Interim replies and redirects that the client follows are
      // not the reply whose body is saved.
      const long s = self->status_;
      if ((s >= 100 && s < 200) || (s >= 300 && s < 400 && self->has_location_)) return n;
      return self->finish_headers() ? n : 0;
    }
    if (line.front() == ' ' || line.front() == '\t') return n;  // obsolete line folding: ignored
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    HttpHeader h{std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))};
    if (iequal(h.name, "location")) self->has_location_ = true;
    self->headers_.push_back(std::move(h));
    return n;
  }

  static size_t write_cb(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t n = size * count;
    self->touch();
    if (!self->headers_done_ && !self->finish_headers()) return CURL_WRITEFUNC_ERROR;
    if (self->on_piece) {
      if (auto r = self->on_piece(std::string_view(data, n)); !r) {
        self->error_ = r.error();
        self->failed_ours_ = true;
        return CURL_WRITEFUNC_ERROR;
      }
    }
    // The time spent handling the piece does not count as a stall.
    self->touch();
    return n;
  }

  static int progress_cb(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(self_ptr);
    return Clock::now() - self->last_activity_ >= self->options_.stall_timeout ? 1 : 0;
  }

  const std::string& url_;
  const DownloadOptions& options_;
  HttpHeaders headers_;
  long status_ = 0;
  bool has_location_ = false;
  bool headers_done_ = false;
  std::string error_;
  bool failed_ours_ = false;  // one of our callbacks ended the transfer with error_
  Clock::time_point last_activity_;
};

// ---- files ------------------------------------------------------------------------------

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  File& operator=(File&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~File() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Creates the file or empties it; a symbolic link in its place is not followed.
std::expected<File, std::string> create_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) return std::unexpected(platform::last_os_error_text());
  return File(fd);
}

// Writes all bytes at the file's current end.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_os_error_text());
    }
    if (n == 0) return std::unexpected("failed to write whole buffer");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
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

std::string busy_text(std::string_view name) {
  return fmt::format("A download of {} is already in progress", name);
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
  Transfer t(*sig_url, options);
  t.on_headers = [&]() -> std::expected<void, std::string> {
    if (t.status() < 200 || t.status() > 299) return std::unexpected("no signature");
    if (auto n = announced_length(t.headers()); n && *n > kMaxSignatureBytes) return std::unexpected("too large");
    return {};
  };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (body.size() + piece.size() > kMaxSignatureBytes) return std::unexpected("too large");
    body.append(piece);
    return {};
  };
  if (t.perform() != Transfer::Failure::none) return;
  const std::string sig_path = installer_path + ".sig";
  auto file = create_file(sig_path);
  if (!file) return;
  if (!write_all(file->get(), body)) {
    file->reset();
    ::unlink(sig_path.c_str());
  }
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
  if (!acceptable_address(url)) return std::unexpected(std::string(kDownloadFailedText));

  std::string path;
  ActiveDownloads::Claim claim;
  File file;
  std::uint64_t total = 0;
  std::uint64_t received = 0;

  Transfer t(url, options);
  t.on_headers = [&]() -> std::expected<void, std::string> {
    const std::string name = installer_file_name(t.headers(), url);
    path = installer_folder(options) + name;
    auto c = ActiveDownloads::instance().claim(path);
    if (!c) return std::unexpected(busy_text(name));
    claim = std::move(*c);
    const auto length = announced_length(t.headers());
    if (!length) return std::unexpected(std::string(kNoContentLengthText));
    total = *length;
    auto f = create_file(path);
    if (!f) return std::unexpected(fmt::format("Failed to create installer file: {}", f.error()));
    file = std::move(*f);
    remove_stale_signature(path);
    return {};
  };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (auto w = write_all(file.get(), piece); !w) {
      return std::unexpected(fmt::format("Failed writing installer data: {}", w.error()));
    }
    received += piece.size();
    if (progress) return progress(download_percentage(received, total));
    return {};
  };

  switch (t.perform()) {
    case Transfer::Failure::none:
      break;
    case Transfer::Failure::request:
      return std::unexpected(std::string(kDownloadFailedText));
    case Transfer::Failure::body:
      return std::unexpected(std::string(kDownloadInterruptedText));
    case Transfer::Failure::ours:
      return std::unexpected(t.error());
  }
  file.reset();
  fetch_signature(url, path, options);
  return lossy_utf8(path);
}

std::expected<std::string, std::string> download_installer(const std::string& url, const DownloadOptions& options) {
  if (!acceptable_address(url)) return std::unexpected(std::string(kDownloadFailedText));

  std::string path;
  ActiveDownloads::Claim claim;
  std::string body;

  Transfer t(url, options);
  t.on_headers = [&]() -> std::expected<void, std::string> {
    const std::string name = installer_file_name(t.headers(), url);
    path = installer_folder(options) + name;
    auto c = ActiveDownloads::instance().claim(path);
    if (!c) return std::unexpected(busy_text(name));
    claim = std::move(*c);
    return {};
  };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    body.append(piece);
    return {};
  };

  switch (t.perform()) {
    case Transfer::Failure::none:
      break;
    case Transfer::Failure::request:
    case Transfer::Failure::body:
      return std::unexpected(std::string(kDownloadFailedText));
    case Transfer::Failure::ours:
      return std::unexpected(t.error());
  }

  remove_stale_signature(path);
  {
    auto file = create_file(path);
    if (!file) return std::unexpected(fmt::format("Failed to save installer: {}", file.error()));
    if (auto w = write_all(file->get(), body); !w) {
      return std::unexpected(fmt::format("Failed to save installer: {}", w.error()));
    }
  }
  std::string().swap(body);
  fetch_signature(url, path, options);
  return lossy_utf8(path);
}

}  // namespace updater
