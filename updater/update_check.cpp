/*
 * Builds and sends the update-check POST, reads a successful reply into memory under a size cap,
 * decodes it and mirrors the chosen record into the pending-update slot. check_update and
 * startup_update_check share run_check and differ only in their default time limit and in how the
 * result is shaped. The transfer's outcome decides which error text is built, and only a fully
 * read, decoded body touches the slot.
 */
#include "updater/update_check.h"

#include <fmt/format.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/console.h"
#include "platform/platform_name.h"
#include "updater/api_response.h"
#include "updater/http_transfer.h"
#include "updater/pending_update.h"

#ifndef OMBRA_UPDATE_SERVICE_URL
#error "OMBRA_UPDATE_SERVICE_URL must name the update service's base address"
#endif

namespace updater {
namespace {

constexpr std::string_view kCheckPath = "/api/update-check";

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] == '\0') return std::nullopt;
  return std::string(v);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Sends the request and applies the reply to the pending-update slot.
UpdateCheckResult run_check(std::string_view version_text, const UpdateCheckSettings& settings,
                            std::chrono::milliseconds default_limit) {
  // An override base address is used as given, without the trailing-slash trimming that
  // update_service_base_url applies.
  const std::string url = update_check_url(settings.base_url ? *settings.base_url : update_service_base_url());
  platform::print_line(fmt::format("Checking update on: {}", url));
  const std::string code = version_code(version_text);
  platform::print_line(fmt::format("Checking update for: Version:{} Platform:{} Origin:{}", code,
                                   platform::platform_name(), kUpdateOrigin));

  HttpRequest request;
  request.url = url;
  request.post_body = update_request_body(version_text);
  request.headers = {"content-type: application/json", "Expect:"};  // send the small body at once
  request.time_limit = settings.time_limit ? *settings.time_limit : default_limit;
  request.extra_ca_file = settings.extra_ca_file;

  const std::size_t max_body = settings.max_reply_bytes;
  std::string body;
  HttpTransfer t(std::move(request));
  // The body of an unsuccessful reply is not read.
  t.on_head = [&]() -> std::expected<bool, std::string> { return is_success(t.status()); };
  t.on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
    // The piece is counted before it is appended: with the 1 MiB default, 1,048,000 bytes held
    // plus a 600-byte piece (1,048,600 > 1,048,576) is refused and nothing is appended.
    if (body.size() + piece.size() > max_body)
      return std::unexpected(fmt::format("the reply body is larger than {} bytes", max_body));
    body.append(piece);
    return {};
  };

  switch (t.perform()) {
    case HttpTransfer::Outcome::Complete: break;
    // Returns before the slot code below, so the slot keeps its content.
    case HttpTransfer::Outcome::Stopped: return std::optional<UpdateInfo>{};  // slot untouched
    case HttpTransfer::Outcome::Setup:
      return std::unexpected(fmt::format("error sending request for url ({}): {}", url, t.error()));
    case HttpTransfer::Outcome::Refused:
      return std::unexpected(fmt::format("request or response body error: {}", t.error()));
    case HttpTransfer::Outcome::Body:
      return std::unexpected(fmt::format("request or response body error: {}", t.cause()));
    case HttpTransfer::Outcome::NoReply:
      // Too many redirects, or an unsupported scheme after at least one redirect, is reported as a
      // redirect failure; an unsupported scheme on the first request stays a sending error.
      if (t.code() == CURLE_TOO_MANY_REDIRECTS || (t.redirects() > 0 && t.code() == CURLE_UNSUPPORTED_PROTOCOL)) {
        // When no redirect source was recorded, the request address stands in.
        const std::string& from = t.redirect_from().empty() ? url : t.redirect_from();
        return std::unexpected(fmt::format("error following redirect for url ({}): {}", from, t.cause()));
      }
      // effective_url names the address last tried, which after redirects differs from url.
      return std::unexpected(fmt::format("error sending request for url ({}): {}", t.effective_url(), t.cause()));
  }

  auto reply = read_api_response(body);
  if (!reply) return std::unexpected(fmt::format("error decoding response body: {}", reply.error().text()));

  // The slot gets a clone because record itself is returned to the caller.
  std::optional<UpdateInfo> record = chosen_update_info(std::move(*reply));
  if (record) {
    set_pending_update(clone_update_info(*record));
  } else {
    // A decoded reply without a record empties the slot, so a record from an earlier check does
    // not linger.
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
  // dump(-1) gives the compact form, false keeps non-ASCII bytes as they are, and replace
  // substitutes U+FFFD for invalid UTF-8 instead of throwing.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

UpdateCheckResult check_update(std::string_view version_text, const UpdateCheckSettings& settings) {
  return run_check(version_text, settings, kCheckTimeLimit);
}

UpdateCheckOutcome startup_update_check(std::string_view version_text, const UpdateCheckSettings& settings) {
  auto result = run_check(version_text, settings, kStartupCheckTimeLimit);
  if (!result) return update_outcome::Error{std::move(result.error())};
  // An empty record maps to None; is_force_update then picks Forced or Optional.
  if (!*result) return update_outcome::None{};
  if (result->value().is_force_update) return update_outcome::Forced{std::move(result->value())};
  return update_outcome::Optional{std::move(result->value())};
}

}  // namespace updater
