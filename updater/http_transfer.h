#pragma once
// One HTTP exchange with libcurl, the way every updater transfer makes it: a new handle,
// http and https only (redirects included), at most kMaxRedirects redirects followed,
// no signals, the CONNECT replies of a proxy kept out of the headers, the system's trust
// store plus the extra CA file in effect (updater/tls_trust.h), and the time limits the
// request names.
//
// The reply is handed over as it arrives: once the final reply's head is complete (its
// status and headers, before any body byte; interim 1xx replies and the redirects that are
// followed are not final), then each piece of its body. A reply that ends without a final
// head (a redirect that was not followed) hands over its last head at the end.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "updater/installer_name.h"

namespace updater {

inline constexpr long kMaxRedirects = 10;

struct HttpRequest {
  std::string url;
  // A POST with this body when set; a GET otherwise.
  std::optional<std::string> post_body;
  // Request headers as "Name: value" lines ("Name:" removes one libcurl would send).
  std::vector<std::string> headers;
  // The whole exchange, connecting included; 0: no limit.
  std::chrono::milliseconds time_limit{0};
  // Name resolution, TCP and TLS; 0: libcurl's own limit.
  std::chrono::milliseconds connect_limit{0};
  // Longest time without a byte received, waiting for the reply or during the body; 0: no limit.
  std::chrono::milliseconds stall_limit{0};
  // The caller's own extra CA file setting (see trust_extra_ca).
  std::optional<std::string> extra_ca_file;
  // Asked on the transfer's thread while it runs (at least once a second, and with every
  // piece): true ends it at once as Refused, with cancelled() true.
  std::function<bool()> cancel;
};

class HttpTransfer {
 public:
  enum class Outcome {
    Complete,  // the whole reply was received
    Stopped,   // on_head chose not to read the body
    Setup,     // the handle could not be set up (error() says why); nothing was sent
    NoReply,   // no final reply head came: name, connection, TLS, time limit, redirect rules
    Body,      // the body could not be received to its end (reset, time limit, stall)
    Refused,   // on_head or on_piece answered an error, or the request's cancel said so;
               // error() is its text
  };
  // Called once with the final head known; true reads the body, false stops the transfer.
  std::function<std::expected<bool, std::string>()> on_head;
  // Called for each piece of the body.
  std::function<std::expected<void, std::string>(std::string_view piece)> on_piece;

  explicit HttpTransfer(HttpRequest request) : request_(std::move(request)) {}
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  Outcome perform();

  // The final reply's head, once on_head has been called.
  long status() const { return status_; }
  const HttpHeaders& headers() const { return headers_; }
  bool head_received() const { return head_done_; }
  // The text of a Setup or Refused outcome.
  const std::string& error() const { return error_; }
  // The request's cancel ended the transfer.
  bool cancelled() const { return cancelled_; }
  // libcurl's result and its text (its error buffer, else the code's description).
  CURLcode code() const { return code_; }
  const std::string& cause() const { return cause_; }
  // Redirects followed, and the address whose reply redirected last (empty: none).
  int redirects() const { return redirects_; }
  const std::string& redirect_from() const { return redirect_from_; }
  // The address asked last (the request's own until a redirect is followed).
  const std::string& effective_url() const { return effective_url_; }

 private:
  static std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* self);
  static int progress_cb(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Hands the head over; false when the transfer must end (stopped or refused).
  bool finish_head();
  void touch() { last_activity_ = std::chrono::steady_clock::now(); }
  // True (and the transfer marked refused) once the request's cancel says so.
  bool cancel_now();

  HttpRequest request_;
  CURL* handle_ = nullptr;
  long status_ = 0;
  HttpHeaders headers_;
  bool has_location_ = false;
  bool head_done_ = false;
  bool stopped_ = false;
  bool refused_ = false;
  bool cancelled_ = false;
  std::string error_;
  CURLcode code_ = CURLE_OK;
  std::string cause_;
  int redirects_ = 0;
  std::string redirect_from_;
  std::string effective_url_;
  std::chrono::steady_clock::time_point last_activity_;
};

}  // namespace updater
