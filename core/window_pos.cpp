#include "core/window_pos.h"

#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace core {
namespace {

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

}  // namespace core
