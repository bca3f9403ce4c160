/*
 * Works out which extra CA file applies and loads it into a libcurl handle as one in-memory
 * bundle: the default CA file's text, a line feed when needed, then the extra file.
 * read_whole_file turns read faults into short causes that trust_extra_ca wraps with the file's
 * name.
 */
#include "updater/tls_trust.h"

#include <fmt/format.h>
#include <cerrno>
#include <cstdlib>

#include "platform/file_read.h"

namespace updater {
namespace {

// The texts a CA file's failure has always been told with.
std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  auto data = platform::read_regular_file(path, kMaxCaFileBytes);
  if (data) return std::move(*data);
  const platform::Error& e = data.error();
  if (e.kind == platform::ErrorKind::too_large)
    return std::unexpected(fmt::format("file larger than {} MiB", kMaxCaFileBytes >> 20));
  if (e.os_code == EISDIR) return std::unexpected(std::string("is a folder"));
  return std::unexpected(e.message);
}

}  // namespace

std::optional<std::string> extra_ca_file_in_effect(const std::optional<std::string>& setting) {
  if (setting) {
    // An explicit empty setting turns the extra file off even when the environment variable is
    // set.
    if (setting->empty()) return std::nullopt;
    return setting;
  }
  const char* env = std::getenv("OMBRA_EXTRA_CA_FILE");
  if (env == nullptr || env[0] == '\0') return std::nullopt;
  return std::string(env);
}

std::expected<void, std::string> trust_extra_ca(CURL* handle, const std::optional<std::string>& setting) {
  const std::optional<std::string> file = extra_ca_file_in_effect(setting);
  if (!file) return {};
  auto extra = read_whole_file(*file);
  if (!extra) return std::unexpected(fmt::format("cannot read the extra CA file {}: {}", *file, extra.error()));

  // A blob replaces libcurl's CA file (its CA folder stays in use), so the blob carries the
  // default bundle followed by the extra certificates.
  std::string bundle;
  char* default_file = nullptr;
  // A default CA file that is unknown or cannot be read is passed over; the bundle then holds only
  // the extra certificates.
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &default_file) == CURLE_OK && default_file != nullptr) {
    if (auto system = read_whole_file(default_file)) bundle = std::move(*system);
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
  bundle += *extra;

  curl_blob blob{};
  blob.data = bundle.data();
  blob.len = bundle.size();
  // CURL_BLOB_COPY makes libcurl keep its own copy, so the local bundle may go away on return.
  blob.flags = CURL_BLOB_COPY;
  if (CURLcode rc = curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob); rc != CURLE_OK)
    return std::unexpected(fmt::format("cannot use the extra CA file {}: {}", *file, curl_easy_strerror(rc)));
  return {};
}

}  // namespace updater
