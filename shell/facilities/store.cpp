/*
 * Keeps one JSON object per named file as a key-value store. Store::open loads it once, and after
 * that get, set and erase work only on the in-memory object under the store's mutex. Nothing
 * reaches the disk until save writes the whole object again. StoreFacility must be started before
 * store() is called, because start sets the folder that every store name is joined to. It then
 * hands out one shared Store per name.
 */
#include "shell/facilities/store.h"

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/os_error.h"
#include "shell/app.h"
#include "shell/json_bounds.h"

namespace shell {

std::expected<std::shared_ptr<Store>, std::string> Store::open(std::filesystem::path path) {
  std::shared_ptr<Store> store(new Store(std::move(path)));
  auto text = platform::read_regular_file(store->path_);
  if (!text) {
    // A missing file is no error: the store starts empty, and the file first appears on the first
    // save.
    if (text.error().kind == platform::ErrorKind::not_found) return store;
    return std::unexpected(fmt::format("cannot read {}: {}", store->path_.string(), text.error().message));
  }
  // An empty file counts as an empty object instead of failing to parse.
  if (text->empty()) return store;
  // A value nested deeper than the bound would crash the first save (the writer recurses).
  auto parsed = parse_json_bounded(*text);
  if (parsed.too_deep)
    return std::unexpected(fmt::format("{} nests deeper than {} levels", store->path_.string(), kMaxJsonDepth));
  if (parsed.value.is_discarded() || !parsed.value.is_object())
    return std::unexpected(fmt::format("{} is not a JSON object", store->path_.string()));
  store->data_ = std::move(parsed.value);
  return store;
}

std::optional<nlohmann::json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  data_[key] = std::move(value);
}

bool Store::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  return data_.erase(key) > 0;
}

std::expected<void, std::string> Store::save() const {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    // The text is made under the lock so a concurrent set cannot change the object mid-dump. The
    // lock is released before the disk write, so get and set are not held up by file I/O.
    text = data_.dump(2);
  }
  std::error_code ec;
  // The error is ignored here: if the folder could not be made, the write below fails and reports
  // it.
  std::filesystem::create_directories(path_.parent_path(), ec);
  if (auto written = platform::write_file_atomically(path_, text); !written)
    return std::unexpected(
        fmt::format("cannot write {}: {}", path_.string(), platform::os_error_text(written.error())));
  return {};
}

std::expected<void, std::string> StoreFacility::start(App& app) {
  dir_ = app.config_dir();
  return {};
}

std::expected<std::shared_ptr<Store>, std::string> StoreFacility::store(const std::string& name) {
  // Names that would leave dir_ or name the folder itself are refused, for example "a/b", "." or
  // "..".
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return std::unexpected(fmt::format("invalid store name `{}`", name));
  std::lock_guard lock(mutex_);
  // Every call with the same name returns the same Store, so callers see each other's unsaved
  // sets.
  if (auto it = open_.find(name); it != open_.end()) return it->second;
  auto opened = Store::open(dir_ / name);
  // Only successes are kept, so a failed name is read from disk again on the next call.
  if (opened) open_.emplace(name, *opened);
  return opened;
}

}  // namespace shell
