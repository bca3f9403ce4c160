#include "core/toolbar_window.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/toolbar_wave.h"
#include "core/windows.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/os_error.h"
#include "shell/app.h"

namespace core {
namespace {

// Position arithmetic is signed 32-bit and wraps around on overflow.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Truncation toward zero, saturating at the 32-bit bounds; NaN gives 0.
std::int32_t truncate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::string errno_text(int code) { return platform::os_error_text(code); }

// Walks the SAX events of one JSON text and keeps only what the position needs. Values
// nested below the top level are skipped whatever they are, except where "x", "y" or an
// array element is expected: there only an integer in the 32-bit range will do.
class PositionReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<WindowPos> result() const {
    if (top_ == Top::Object && x_ && y_) return WindowPos{*x_, *y_};
    if (top_ == Top::Array && count_ == 2) return WindowPos{elements_[0], elements_[1]};
    return std::nullopt;
  }
  const std::string& error() const { return error_; }

  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t v) override {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return scalar_integer(std::nullopt, fmt::format("integer {} out of the 32-bit range", v));
    return scalar_integer(static_cast<std::int32_t>(v), {});
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max()))
      return scalar_integer(std::nullopt, fmt::format("integer {} out of the 32-bit range", v));
    return scalar_integer(static_cast<std::int32_t>(v), {});
  }
  bool number_float(number_float_t, const string_t& text) override {
    return scalar_integer(std::nullopt, fmt::format("number {} is not an integer", text));
  }
  bool string(string_t&) override { return scalar("a string"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool start_object(std::size_t) override { return open(Top::Object, "an object"); }
  bool end_object() override {
    if (--depth_ > 0) return true;
    if (!x_) return fail("missing member \"x\"");
    if (!y_) return fail("missing member \"y\"");
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (name == "x" || name == "y") {
      const bool is_x = name == "x";
      if (is_x ? x_.has_value() : y_.has_value()) return fail(fmt::format("repeated member \"{}\"", name));
      expect_ = is_x ? Expect::X : Expect::Y;
    } else {
      expect_ = Expect::Skip;
    }
    return true;
  }
  bool start_array(std::size_t) override { return open(Top::Array, "an array"); }
  bool end_array() override {
    if (--depth_ > 0) return true;
    if (count_ != 2) return fail(fmt::format("an array of {} elements, expected 2", count_));
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error_.empty()) error_ = e.what();
    return false;
  }

 private:
  enum class Top { None, Object, Array };
  enum class Expect { Skip, X, Y };

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  // True when the value now starting must be one of the integers.
  bool integer_expected() const {
    if (depth_ != 1) return false;
    return top_ == Top::Array || expect_ != Expect::Skip;
  }
  bool open(Top kind, const char* what) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (integer_expected()) {
      return fail(fmt::format("{} where an integer was expected", what));
    }
    ++depth_;
    return true;
  }
  bool scalar(const char* what) {
    if (depth_ == 0) return fail(fmt::format("{}, expected an object or an array", what));
    if (integer_expected()) return fail(fmt::format("{} where an integer was expected", what));
    return true;
  }
  bool scalar_integer(std::optional<std::int32_t> v, std::string why) {
    if (depth_ == 0) return fail("a number, expected an object or an array");
    if (!integer_expected()) return true;
    if (!v) return fail(std::move(why));
    if (top_ == Top::Array) {
      if (count_ >= 2) return fail("an array of more than 2 elements, expected 2");
      elements_[count_++] = *v;
    } else {
      (expect_ == Expect::X ? x_ : y_) = *v;
    }
    return true;
  }

  std::size_t depth_ = 0;
  Top top_ = Top::None;
  Expect expect_ = Expect::Skip;
  std::optional<std::int32_t> x_, y_;
  std::int32_t elements_[2] = {0, 0};
  int count_ = 0;
  std::string error_;
};

}  // namespace

// ---- cache ----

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

WindowPosCache& window_pos_cache() {
  static WindowPosCache cache;
  return cache;
}

// ---- file ----

std::filesystem::path floating_pos_path(const std::filesystem::path& base) {
  const std::filesystem::path folder = (base.empty() ? std::filesystem::path(".") : base) / kPositionFolderName;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / kPositionFileName;
}

std::filesystem::path floating_pos_path() { return floating_pos_path(platform::config_dir()); }

std::expected<WindowPos, std::string> read_window_pos(std::string_view text) {
  // The JSON reader would skip a byte-order mark; it is not a blank, so the text is refused.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte-order mark before the value"));
  // The JSON reader takes a NUL byte for the end of the text; no JSON text holds one.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("a NUL byte in the text"));
  PositionReader reader;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  auto pos = reader.result();
  if (!ok || !pos) return std::unexpected(reader.error().empty() ? std::string("not a position") : reader.error());
  return *pos;
}

std::string window_pos_text(WindowPos pos) { return fmt::format("{{\"x\":{},\"y\":{}}}", pos.x, pos.y); }

std::optional<WindowPos> load_window_pos(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto pos = read_window_pos(text);
  if (!pos) return std::nullopt;
  return *pos;
}

std::expected<void, std::string> write_window_pos(const std::filesystem::path& file, WindowPos pos) {
  // Of two writes close together the later one wins, and a reader sees either the old text
  // or the new one.
  if (auto written = platform::write_file_atomically(file, window_pos_text(pos)); !written)
    return std::unexpected(errno_text(written.error()));
  return {};
}

// ---- placement ----

WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary) {
  if (!primary) return {100, 100};
  const double s = primary->scale_factor;
  const std::int32_t a = truncate_to_i32(150.0 * s);
  const std::int32_t b = truncate_to_i32(30.0 * s);
  const std::int32_t right = wrapping_add(primary->position.x, primary->size.width);
  return {wrapping_sub(right, wrapping_add(a, b)), wrapping_add(primary->position.y, b)};
}

shell::WindowConfig accessibility_window_config() {
  shell::WindowConfig c;  // the shell's defaults for everything not set here
  c.label = std::string(kToolbarLabel);
  c.url = "accessibility.html";
  c.title = "Accessibility Tool";
  // Wide enough for the pill (80 px) and its 3 px outline: a narrower window would cut off
  // the pill's sides with the name and percentage written along them.
  c.width = kToolbarWidth;
  c.height = kToolbarHeight;
  c.resizable = false;
  c.maximizable = false;
  c.decorations = false;
  c.transparent = true;  // the window and its web view
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.shadow = false;
  return c;
}

// ---- commands ----

std::expected<void, std::string> open_accessibility_window(shell::App& app) {
  return open_accessibility_window(app, window_pos_cache(), platform::config_dir());
}

std::expected<void, std::string> open_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                           const std::filesystem::path& base) {
  // The lock is held across the file read, so a saving move never interleaves with it.
  std::optional<WindowPos> pos = cache.get_or_load([&] { return load_window_pos(floating_pos_path(base)); });
  if (!pos) pos = default_toolbar_position(app.primary_monitor());

  if (auto existing = app.get_window(kToolbarLabel)) {
    // An existing toolbar keeps its place.
    if (auto r = existing->show(); !r) return std::unexpected(r.error());
    if (auto r = existing->unminimize(); !r) return std::unexpected(r.error());
    if (auto r = existing->set_focus(); !r) return std::unexpected(r.error());
    return {};
  }

  auto built = app.build_window(accessibility_window_config());
  if (!built) return std::unexpected(built.error());
  shell::Window& window = **built;
  // It stays above the overlay however the two map: the shell keeps a small window kept on
  // top above a full-screen one.
  attach_toolbar_wave(app, window);
  (void)window.set_outer_position({pos->x, pos->y});
  (void)window.show();
  (void)window.set_focus();
  exclude_from_capture(window);
  return {};
}

std::expected<void, std::string> hide_accessibility_window(shell::App& app) {
  auto window = app.get_window(kToolbarLabel);
  if (!window) return {};
  if (auto r = window->hide(); !r) return std::unexpected(r.error());
  return {};
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy) {
  move_window_by(app, caller, dx, dy, window_pos_cache(), platform::config_dir());
}

void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy,
                    WindowPosCache& cache, const std::filesystem::path& base) {
  auto window = app.get_window(caller);
  if (!window) return;
  auto at = window->outer_position();
  if (!at) return;
  const WindowPos next{wrapping_add(at->x, dx), wrapping_add(at->y, dy)};
  (void)window->set_outer_position({next.x, next.y});
  // The saved point is the one asked for, not one read back after the move.
  if (caller != kToolbarLabel) return;
  cache.store(next);
  (void)write_window_pos(floating_pos_path(base), next);
}

}  // namespace core
