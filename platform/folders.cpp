/*
 * Resolves the XDG base folders: each reads its variable through env_path, which accepts only
 * absolute values, and otherwise falls back to a folder under home_dir, which is $HOME, then the
 * password entry, then "/".
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace platform {
namespace {

std::optional<std::string> env_path(const char* name) {
  const char* v = std::getenv(name);
  // The base-directory rules ignore empty and relative values.
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return std::string(v);
}

}  // namespace

std::filesystem::path home_dir() {
  if (auto h = env_path("HOME")) return *h;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::filesystem::path config_dir() {
  if (auto v = env_path("XDG_CONFIG_HOME")) return *v;
  return home_dir() / ".config";
}

std::filesystem::path data_dir() {
  if (auto v = env_path("XDG_DATA_HOME")) return *v;
  return home_dir() / ".local" / "share";
}

std::filesystem::path cache_dir() {
  if (auto v = env_path("XDG_CACHE_HOME")) return *v;
  return home_dir() / ".cache";
}

std::optional<std::filesystem::path> runtime_dir() {
  auto v = env_path("XDG_RUNTIME_DIR");
  if (!v) return std::nullopt;
  struct stat st {};
  // The runtime folder is returned only if it exists, is a directory and belongs to the current
  // user; otherwise the caller gets nothing.
  if (stat(v->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return std::nullopt;
  return std::filesystem::path(*v);
}

std::string temp_dir() {
  std::string dir = "/tmp";
  if (auto v = env_path("TMPDIR")) dir = *v;
  // env_path only returns values starting with "/", so back() is defined here; "/tmp" becomes
  // "/tmp/", "/var/tmp/" stays as it is.
  if (dir.back() != '/') dir.push_back('/');
  return dir;
}

}  // namespace platform
