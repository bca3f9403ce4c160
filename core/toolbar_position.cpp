#include "core/toolbar_position.h"

#include <cstdio>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/os_error.h"

namespace core {

std::optional<WindowPos> WindowPosCache::get_or_load(const std::function<std::optional<WindowPos>()>& load) {
  std::lock_guard lock(mutex_);
  if (!pos_) pos_ = load();
  return pos_;
}

void WindowPosCache::store(WindowPos pos) {
  std::lock_guard lock(mutex_);
  pos_ = pos;
}

std::optional<WindowPos> WindowPosCache::get() const {
  std::lock_guard lock(mutex_);
  return pos_;
}

std::filesystem::path floating_pos_path(const std::filesystem::path& base) {
  const std::filesystem::path folder = (base.empty() ? std::filesystem::path(".") : base) / kPositionFolderName;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / kPositionFileName;
}

std::filesystem::path floating_pos_path() { return floating_pos_path(platform::config_dir()); }

std::optional<WindowPos> load_window_pos(const std::filesystem::path& file) {
  // Never waits: a FIFO or a device in the file's place is no position.
  auto text = platform::read_regular_file(file);
  if (!text) {
    if (text.error().kind != platform::ErrorKind::not_found)
      std::fprintf(stderr, "The toolbar's saved position is not used: %s: %s\n", file.c_str(),
                   text.error().message.c_str());
    return std::nullopt;
  }
  auto pos = read_window_pos(*text);
  if (!pos) {
    std::fprintf(stderr, "The toolbar's saved position is not used: %s: %s\n", file.c_str(), pos.error().c_str());
    return std::nullopt;
  }
  return *pos;
}

std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos) {
  // Of two writes close together the later one wins, and a reader sees either the old text
  // or the new one.
  if (auto written = platform::write_file_atomically(file, window_pos_text(pos)); !written)
    return std::unexpected(platform::os_error_text(written.error()));
  return {};
}

}  // namespace core
