#include "updater/update_check.h"

#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/platform_name.h"
#include "updater/api_response.h"
#include "updater/pending_update.h"
#include "updater/tls_trust.h"

#ifndef OMBRA_UPDATE_SERVICE_URL
#error "OMBRA_UPDATE_SERVICE_URL must name the update service's base address"
#endif

namespace updater {
namespace {

constexpr std::string_view kCheckPath = "/api/update-check";
constexpr long kMaxRedirects = 10;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] == '\0') return std::nullopt;
  return std::string(v);
}

struct CurlFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// What the callbacks learn while the transfer runs.
struct Transfer {
  CURL* handle = nullptr;
  std::size_t max_body = kMaxReplyBytes;
  // The header block being received.
  long block_status = 0;
  bool block_has_location = false;
  long redirects_seen = 0;
  // The final reply's head.
  bool head_received = false;
  long status = 0;
  bool stopped_unsuccessful = false;  // aborted on purpose: the status is not 2xx
  bool body_too_large = false;
  std::string body;
  std::string redirect_from;  // the address whose reply redirected last
};

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A status line opens a new header block.
    t->block_status = 0;
    t->block_has_location = false;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) t->block_status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    return n;
  }
  if (starts_with_ci(line, "location:")) {
    t->block_has_location = true;
    return n;
  }
  if (line != "\r\n" && line != "\n") return n;

  // End of a header block: decide whether it is the final reply's head.
  const long code = t->block_status;
  if (code >= 100 && code < 200) return n;  // interim reply
  if (code >= 300 && code < 400 && code != 304 && t->block_has_location && t->redirects_seen < kMaxRedirects + 1) {
    ++t->redirects_seen;
    char* url = nullptr;
    curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &url);
    t->redirect_from = url != nullptr ? url : "";
    return n;  // libcurl follows it (or reports why it cannot)
  }
  t->head_received = true;
  t->status = code;
  if (!is_success(code)) {
    t->stopped_unsuccessful = true;
    return 0;  // the body of an unsuccessful reply is not read
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->head_received) return n;  // the body of a reply that is being followed
  if (t->body.size() + n > t->max_body) {
    t->body_too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

std::string cause_text(CURLcode rc, const char* errbuf) {
  if (errbuf != nullptr && errbuf[0] != '\0') return errbuf;
  return curl_easy_strerror(rc);
}

// Sends the request and applies the reply to the pending-update slot.
UpdateCheckResult run_check(std::string_view version_text, const UpdateCheckSettings& settings,
                            std::chrono::milliseconds default_limit) {
  const std::string url = update_check_url(settings.base_url ? *settings.base_url : update_service_base_url());
  print_line(fmt::format("Checking update on: {}", url));
  const std::string code = version_code(version_text);
  print_line(fmt::format("Checking update for: Version:{} Platform:{} Origin:{}", code, platform::platform_name(),
                         kUpdateOrigin));

  init_curl_once();
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) return std::unexpected(fmt::format("error sending request for url ({}): cannot create the HTTP client", url));
  CURL* h = handle.get();

  const std::string body = update_request_body(version_text);
  std::unique_ptr<curl_slist, CurlFree> headers;
  {
    curl_slist* l = curl_slist_append(nullptr, "content-type: application/json");
    if (l != nullptr) {
      curl_slist* l2 = curl_slist_append(l, "Expect:");  // send the small body at once
      if (l2 != nullptr) l = l2;
    }
    headers.reset(l);
  }

  Transfer t;
  t.handle = h;
  t.max_body = settings.max_reply_bytes;
  char errbuf[CURL_ERROR_SIZE] = {0};
  const auto limit = settings.time_limit ? *settings.time_limit : default_limit;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (auto ca = trust_extra_ca(h, settings.extra_ca_file); !ca) {
    return std::unexpected(fmt::format("error sending request for url ({}): {}", url, ca.error()));
  }

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (t.stopped_unsuccessful) return std::optional<UpdateInfo>{};  // slot untouched
    if (t.body_too_large)
      return std::unexpected(
          fmt::format("request or response body error: the reply body is larger than {} bytes", t.max_body));
    if (t.head_received) return std::unexpected(fmt::format("request or response body error: {}", cause_text(rc, errbuf)));
    if (rc == CURLE_TOO_MANY_REDIRECTS || (t.redirects_seen > 0 && rc == CURLE_UNSUPPORTED_PROTOCOL)) {
      const std::string& from = t.redirect_from.empty() ? url : t.redirect_from;
      return std::unexpected(fmt::format("error following redirect for url ({}): {}", from, cause_text(rc, errbuf)));
    }
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    return std::unexpected(fmt::format("error sending request for url ({}): {}",
                                       effective != nullptr ? effective : url.c_str(), cause_text(rc, errbuf)));
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) return std::optional<UpdateInfo>{};  // e.g. a 3xx that was not followed
  handle.reset();
  headers.reset();

  auto reply = read_api_response(t.body);
  if (!reply) return std::unexpected(fmt::format("error decoding response body: {}", reply.error().text()));

  std::optional<UpdateInfo> record = chosen_update_info(std::move(*reply));
  if (record) {
    set_pending_update(clone_update_info(*record));
  } else {
    clear_pending_update();
  }
  return record;
}

}  // namespace

std::string update_service_base_url() {
  std::string base = env_text("OMBRA_UPDATE_SERVICE_URL").value_or(OMBRA_UPDATE_SERVICE_URL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string update_check_url(std::string_view base_url) {
  std::string url(base_url);
  url += kCheckPath;
  return url;
}

std::string version_code(std::string_view version_text) {
  std::string code;
  code.reserve(version_text.size());
  for (char c : version_text) {
    if (c != '.') code.push_back(c);
  }
  return code;
}

std::string update_request_body(std::string_view version_text) {
  // nlohmann's objects keep their members ordered by key, whatever the insertion order.
  nlohmann::json body = nlohmann::json::object();
  body["version_code"] = version_code(version_text);
  body["platform"] = std::string(platform::platform_name());
  body["origin"] = std::string(kUpdateOrigin);
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

UpdateCheckResult check_update(std::string_view version_text, const UpdateCheckSettings& settings) {
  return run_check(version_text, settings, kCheckTimeLimit);
}

UpdateCheckOutcome startup_update_check(std::string_view version_text, const UpdateCheckSettings& settings) {
  auto result = run_check(version_text, settings, kStartupCheckTimeLimit);
  if (!result) return update_outcome::Error{std::move(result.error())};
  if (!*result) return update_outcome::None{};
  if (result->value().is_force_update) return update_outcome::Forced{std::move(result->value())};
  return update_outcome::Optional{std::move(result->value())};
}

}  // namespace updater
