#include "updater/tls_trust.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>

#include "platform/os_error.h"

namespace updater {
namespace {

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) return std::unexpected(platform::last_os_error_text());
  struct stat st{};
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return std::unexpected(std::string("is a folder"));
  }
  std::string data;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.append(buf, n);
    if (data.size() > kMaxCaFileBytes) {
      std::fclose(f);
      return std::unexpected(fmt::format("file larger than {} MiB", kMaxCaFileBytes >> 20));
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::unexpected(std::string("read error"));
  return data;
}

}  // namespace

std::optional<std::string> extra_ca_file_in_effect(const std::optional<std::string>& setting) {
  if (setting) {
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
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &default_file) == CURLE_OK && default_file != nullptr) {
    if (auto system = read_whole_file(default_file)) bundle = std::move(*system);
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
  bundle += *extra;

  curl_blob blob{};
  blob.data = bundle.data();
  blob.len = bundle.size();
  blob.flags = CURL_BLOB_COPY;
  if (CURLcode rc = curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob); rc != CURLE_OK)
    return std::unexpected(fmt::format("cannot use the extra CA file {}: {}", *file, curl_easy_strerror(rc)));
  return {};
}

}  // namespace updater
