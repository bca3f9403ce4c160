#pragma once
// The update check: one HTTPS POST to the maker's update service and the handling of its
// reply, on demand (check_update, behind the page command "checkUpdate") and once at start
// (startup_update_check). Both are plain blocking calls.
//
// Request: POST <base>/api/update-check with the compact JSON body
//   {"origin":"Ombravista","platform":"<platform_name()>","version_code":"<version without dots>"}
// (members in key order, no white space) and "content-type: application/json". Before any
// network activity two lines go to standard output:
//   Checking update on: <request address>
//   Checking update for: Version:<version code> Platform:<platform> Origin:Ombravista
// and nothing else is printed on any path.
//
// Reply: a status outside 200..299 means no update (the body is not read, the pending
// update slot is not touched). Otherwise the whole body is read (at most
// kMaxReplyBytes) and decoded as an ApiResponse; the record is "info" when it holds one,
// else "data". A record is stored as a copy in the pending-update slot; a reply without
// one empties the slot; any failure leaves the slot as it was.
//
// Error texts:
//   "error sending request for url (<url>): <cause>"   no reply head (name, connection, TLS,
//                                                       time limit)
//   "error following redirect for url (<url>): <cause>" a redirect that cannot be followed
//                                                       (not http/https, more than 10)
//   "request or response body error: <cause>"          the body could not be read to its
//                                                       end (reset, time limit, too large)
//   "error decoding response body: <reader message>"   the body is not a valid reply
//
// Transfer rules: libcurl with the system's trust store; redirects followed up to 10 times,
// to http and https only (a 301, 302 or 303 turns the POST into a GET, as HTTP clients do by
// default; 307 and 308 repeat the POST); proxies from the usual environment variables. The
// whole exchange, connection included, has one time limit: kStartupCheckTimeLimit for the
// start-up check, kCheckTimeLimit for check_update; when it expires the check fails.
//
// Run-time settings (environment):
//   OMBRA_UPDATE_SERVICE_URL  the service's base address ("https://host[:port]", no path),
//                             in place of the build setting of the same name.
//   OMBRA_EXTRA_CA_FILE       a PEM file of further certificate authorities to trust, added
//                             to (not replacing) the system's trust store; a file that
//                             cannot be read makes the check fail.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "updater/update_info.h"

namespace updater {

// The product name sent as "origin"; a fixed text of the program.
inline constexpr std::string_view kUpdateOrigin = "Ombravista";

inline constexpr std::chrono::milliseconds kStartupCheckTimeLimit = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kCheckTimeLimit = std::chrono::seconds(30);
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;  // 1 MiB

// What a check found: a record, no record, or the failure's text.
using UpdateCheckResult = std::expected<std::optional<UpdateInfo>, std::string>;

// The start-up check's outcome, one of four alternatives in this order.
namespace update_outcome {
struct Error {
  std::string text;
};
struct None {};
struct Optional {
  UpdateInfo info;
};
struct Forced {
  UpdateInfo info;
};
}  // namespace update_outcome
using UpdateCheckOutcome =
    std::variant<update_outcome::Error, update_outcome::None, update_outcome::Optional, update_outcome::Forced>;

// Overrides for one check; an unset member takes the program's own value.
struct UpdateCheckSettings {
  std::optional<std::string> base_url;                  // default: update_service_base_url()
  std::optional<std::chrono::milliseconds> time_limit;  // default: the caller's limit; 0: none
  std::optional<std::string> extra_ca_file;             // default: $OMBRA_EXTRA_CA_FILE
  std::size_t max_reply_bytes = kMaxReplyBytes;
};

// The base address: $OMBRA_UPDATE_SERVICE_URL when set and not empty, else the build
// setting; trailing "/" removed.
std::string update_service_base_url();

// <base>/api/update-check.
std::string update_check_url(std::string_view base_url);

// The version text with every "." removed ("2.1.0" -> "210", "2.1.0-rc.1" -> "210-rc1").
std::string version_code(std::string_view version_text);

// The request body, exactly as sent.
std::string update_request_body(std::string_view version_text);

// The on-demand check for the program version `version_text` (the package version).
UpdateCheckResult check_update(std::string_view version_text, const UpdateCheckSettings& settings = {});

// The start-up check: the same exchange and slot effects, as an UpdateCheckOutcome
// (Forced when the record's is_force_update is true, else Optional).
UpdateCheckOutcome startup_update_check(std::string_view version_text, const UpdateCheckSettings& settings = {});

}  // namespace updater
