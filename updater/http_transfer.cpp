/*
 * Runs one libcurl transfer for request_ and sorts how it ended. perform configures the handle and
 * calls curl_easy_perform; libcurl then feeds header lines to header_cb, body pieces to write_cb,
 * and polls progress_cb for cancellation and stalls. header_cb skips interim 1xx replies and
 * followed redirects, so finish_head runs once, for the final head, and asks on_head whether to go
 * on; write_cb passes each piece to on_piece. The callbacks report through shared members
 * (refused_, stopped_, head_done_, error_, the activity time set by touch), which perform maps to
 * an Outcome once the transfer returns.
 */
#include "updater/http_transfer.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "updater/tls_trust.h"

namespace updater {
namespace {

// Whichever thread first starts a transfer runs the global libcurl setup, and it runs once per
// process.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Compares ASCII letters only, so "Location" matches "LOCATION"; strings of different lengths fail
// at once.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A bare "\r\n" trims to empty, which header_cb takes as the end of a head; "  gzip \r\n" gives
// "gzip".
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// One deleter type for both the handle and the header list, so each unique_ptr frees its object on
// every return path.
struct CurlFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpTransfer::Outcome HttpTransfer::perform() {
  effective_url_ = request_.url;
  init_curl_once();
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) {
    error_ = "cannot create the HTTP client";
    return Outcome::Setup;
  }
  CURL* c = handle.get();
  // header_cb reads the effective address through handle_ while a redirect is being passed; it is
  // cleared once the transfer has returned.
  handle_ = c;
  curl_slist* list = nullptr;
  for (const auto& line : request_.headers)
    if (curl_slist* l = curl_slist_append(list, line.c_str())) list = l;
  std::unique_ptr<curl_slist, CurlFree> headers(list);
  // libcurl writes its detailed error text here during curl_easy_perform, so the buffer must
  // outlive that call.
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request_.url.c_str());
  if (request_.post_body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.post_body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request_.post_body->data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Keeps libcurl from using signals for timeouts, which would disturb other threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request_.time_limit.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.time_limit.count()));
  if (request_.connect_limit.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpTransfer::header_cb);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpTransfer::write_cb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  // The progress callback is the only place that checks stalls and cancellation while no bytes
  // arrive, so it is installed only when one of them is in use.
  if (request_.stall_limit.count() > 0 || request_.cancel) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::progress_cb);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  }
  // A named CA file that cannot be used fails the transfer before any request.
  if (auto trusted = trust_extra_ca(c, request_.extra_ca_file); !trusted) {
    error_ = trusted.error();
    return Outcome::Setup;
  }

  // Starts the stall clock here, so time spent connecting already counts toward the stall limit.
  touch();
  if (cancel_now()) return Outcome::Refused;
  code_ = curl_easy_perform(c);
  if (code_ != CURLE_OK) cause_ = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(code_));
  char* effective = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
    effective_url_ = effective;
  handle_ = nullptr;

  // The callbacks abort the transfer to refuse or stop it, so their flags are checked before
  // curl's own code, which would otherwise hide them as a plain error.
  if (refused_) return Outcome::Refused;
  if (stopped_) return Outcome::Stopped;
  // An error after the final head was taken means the body failed; an error before it means there
  // was no usable reply.
  if (code_ != CURLE_OK) return head_done_ ? Outcome::Body : Outcome::NoReply;
  // A reply that ended without a head taken as final (a 3xx with a Location that the client
  // did not follow, for one).
  if (!head_done_ && !finish_head()) return refused_ ? Outcome::Refused : Outcome::Stopped;
  return Outcome::Complete;
}

bool HttpTransfer::cancel_now() {
  if (cancelled_) return true;
  if (!request_.cancel || !request_.cancel()) return false;
  cancelled_ = true;
  refused_ = true;
  error_ = "the transfer was cancelled";
  return true;
}

// on_head answers an error (refused, with its text), false (stopped without an error text) or true
// (continue).
bool HttpTransfer::finish_head() {
  head_done_ = true;
  if (!on_head) return true;
  auto verdict = on_head();
  if (!verdict) {
    error_ = verdict.error();
    refused_ = true;
    return false;
  }
  if (!*verdict) {
    stopped_ = true;
    return false;
  }
  return true;
}

std::size_t HttpTransfer::header_cb(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<HttpTransfer*>(self_ptr);
  const std::size_t n = size * count;
  self->touch();
  if (self->cancel_now()) return 0;
  // Once the final head is taken, further header lines are trailers and are ignored.
  if (self->head_done_) return n;  // trailers
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new reply in the chain (after a redirect or an interim reply): start over.
    self->headers_.clear();
    self->has_location_ = false;
    self->status_ = 0;
    if (const auto sp = line.find(' '); sp != std::string_view::npos) {
      const auto code = line.substr(sp + 1, 3);
      // "HTTP/1.1 404 Not Found" gives 404; a code that is not digits leaves status_ at 0.
      std::from_chars(code.data(), code.data() + code.size(), self->status_);
    }
    return n;
  }
  if (trim_ows(line).empty()) {
    // The end of one head. Interim replies and the redirects that the client follows are
    // not the final reply.
    const long s = self->status_;
    if (s >= 100 && s < 200) return n;
    // Only a 3xx that carries a Location counts as a followed redirect; a 3xx without one is taken
    // as the final reply.
    if (s >= 300 && s < 400 && self->has_location_) {
      ++self->redirects_;
      char* url = nullptr;
      curl_easy_getinfo(self->handle_, CURLINFO_EFFECTIVE_URL, &url);
      self->redirect_from_ = url != nullptr ? url : "";
      return n;
    }
    // Returning 0 makes libcurl abort the transfer with a write error.
    return self->finish_head() ? n : 0;
  }
  if (line.front() == ' ' || line.front() == '\t') return n;  // obsolete line folding: ignored
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  HttpHeader h{std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))};
  if (iequal(h.name, "location")) self->has_location_ = true;
  self->headers_.push_back(std::move(h));
  return n;
}

std::size_t HttpTransfer::write_cb(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<HttpTransfer*>(self_ptr);
  const std::size_t n = size * count;
  self->touch();
  if (self->cancel_now()) return CURL_WRITEFUNC_ERROR;
  // Takes the head as final here when the body begins before header_cb has done so.
  if (!self->head_done_ && !self->finish_head()) return CURL_WRITEFUNC_ERROR;
  if (self->on_piece) {
    if (auto r = self->on_piece(std::string_view(data, n)); !r) {
      self->error_ = r.error();
      self->refused_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // The time spent handling the piece does not count as a stall.
  self->touch();
  return n;
}

// A non-zero return makes libcurl abort. With a 30 s limit and the last byte or callback 31 s ago,
// it returns 1.
int HttpTransfer::progress_cb(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<HttpTransfer*>(self_ptr);
  if (self->cancel_now()) return 1;
  if (self->request_.stall_limit.count() <= 0) return 0;
  return std::chrono::steady_clock::now() - self->last_activity_ >= self->request_.stall_limit ? 1 : 0;
}

}  // namespace updater
