#pragma once
// A small one-pass JSON reader for the update record and the service reply. It reads
// straight from the text (no document tree), skips values nobody asked for without
// storing them, and reports every fault with a fixed message and its line and column.
//
// Positions: an error carries the line (1 + line feeds before the point) and the column
// (bytes between the start of that line and the point) of a byte offset into the whole
// text. Where the point lies follows one rule per kind of fault:
//   - error():      at the reader's current offset (after the byte just consumed);
//   - peek_error(): just after the next byte, or at the end of the text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct JsonError {
  std::string message;
  std::size_t line = 0;  // 0 while the error has not been given its position
  std::size_t column = 0;

  // "{message} at line {line} column {column}"
  std::string text() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// A number as the reader found it: a non-negative integer, a negative integer, or any
// other number as a double.
struct JsonNumber {
  enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string description() const;  // "integer `5`", "integer `-5`", "floating point `1.5`"
};

class JsonReader {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kDefaultBudget = 128;

  // The reader borrows the text, which must outlive it.
  explicit JsonReader(std::string_view text, int nesting_budget = kDefaultBudget);
  explicit JsonReader(const char* text, int nesting_budget = kDefaultBudget)
      : JsonReader(std::string_view(text), nesting_budget) {}
  JsonReader(std::string&&, int = kDefaultBudget) = delete;

  std::string_view text() const { return text_; }
  std::size_t offset() const { return pos_; }

  // The next byte, or kEnd.
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
  // Skips space, tab, line feed and carriage return, then peeks.
  int skip_whitespace();
  void advance() { ++pos_; }

  JsonError error(std::string message) const;
  JsonError peek_error(std::string message) const;
  // Gives an error that has no position yet the reader's current offset.
  JsonError fix_position(JsonError error) const;
  JsonError error_at(std::size_t offset, std::string message) const;

  // Nesting budget: call at an opening bracket, before consuming it. Entering a level
  // that leaves the budget at zero is "recursion limit exceeded".
  std::expected<void, JsonError> enter();
  void leave() { ++budget_; }

  // The bytes of a word after its first one (which the caller consumed): "ull", "rue"...
  std::expected<void, JsonError> parse_ident(std::string_view rest);
  // A string whose opening quotation mark was consumed; escapes decoded, UTF-8 checked.
  // The view is valid until the next call on this reader.
  std::expected<std::string_view, JsonError> parse_string();
  // A number at the current byte (after a leading minus sign, which the caller consumed
  // and announces with positive = false).
  std::expected<JsonNumber, JsonError> parse_number(bool positive);
  // One complete value of any kind and depth, well formed, not stored; takes nothing
  // from the nesting budget and does not recurse.
  std::expected<void, JsonError> skip_value();
  // Reads the value that starts at the current byte to its end (not past an opening
  // bracket) and returns "invalid type: {found}, expected {expected}" positioned there,
  // or the syntax error met while reading it.
  JsonError invalid_type(std::string_view expected);

  // Members of an object whose opening brace was consumed: the next key, or none at the
  // closing brace (left for end_object). `first` is true before the first member.
  std::expected<std::optional<std::string_view>, JsonError> next_key(bool& first);
  std::expected<void, JsonError> parse_colon();
  // Elements of an array whose opening bracket was consumed: true when one follows, false
  // at the closing bracket (left for end_array).
  std::expected<bool, JsonError> next_element(bool& first);
  // The closing bracket of an object or array form.
  std::expected<void, JsonError> end_object();
  std::expected<void, JsonError> end_array();
  // The end of the whole text: only whitespace may follow.
  std::expected<void, JsonError> end();

  // Value rules. Each skips whitespace first.
  std::expected<std::string, JsonError> read_string();                          // a JSON string
  std::expected<bool, JsonError> read_bool();                                   // true or false
  std::expected<std::optional<std::string>, JsonError> read_optional_string();  // null or a string
  std::expected<std::optional<bool>, JsonError> read_optional_bool();           // null or a flag
  // Consumes a null when one is next (after whitespace) and says so.
  std::expected<bool, JsonError> take_null();

 private:
  // What the parts of a number read so far said about it.
  struct NumberScan {
    std::size_t start = 0;  // the number's first byte, its minus sign included
    bool positive = true;
    std::uint64_t significand = 0;  // the integer part, while it fits
    bool integer_overflow = false;
    bool nonzero = false;        // any digit other than 0 in the significand
    std::int64_t magnitude = 0;  // decimal places of the integer part, or minus the
                                 // leading zeros of the fraction when the integer part is 0
    bool floating = false;
  };
  std::expected<void, JsonError> scan_integer_part(NumberScan& scan);
  std::expected<void, JsonError> scan_fraction(NumberScan& scan);
  // A number whose exponent alone decides its value (zero) when there is one.
  std::expected<std::optional<JsonNumber>, JsonError> scan_exponent(NumberScan& scan);
  std::expected<JsonNumber, JsonError> number_of(const NumberScan& scan) const;

  std::expected<void, JsonError> parse_escape();
  std::expected<void, JsonError> parse_unicode_escape();
  std::expected<std::uint16_t, JsonError> decode_hex_escape();
  std::expected<void, JsonError> skip_string();
  std::expected<void, JsonError> skip_escape();
  std::expected<void, JsonError> skip_number();
  std::expected<void, JsonError> skip_member_key();
  void skip_string_run();

  std::string_view text_;
  std::size_t pos_ = 0;
  int budget_;
  std::string scratch_;     // decoded text of the last string with escapes
  std::vector<char> open_;  // brackets open while skipping a value
};

}  // namespace updater
