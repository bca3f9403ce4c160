/*
 * Reads JSON from a borrowed text one step at a time, driven by the caller. The caller uses
 * next_key, next_element, parse_colon and the end functions for containers, read_string, read_bool
 * and their optional forms for leaves, and skip_value for values it does not want. A single
 * cursor, pos_, only moves forward through text_. Decoded strings are returned as views into text_
 * when they held no escape and into scratch_ when they did, so a view stays valid only until the
 * next string is parsed. Errors are JsonError values whose line and column are computed from a
 * byte offset only when an error is built.
 */
#include "updater/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/utf8.h"
#include "shell/json_diagnostics.h"

namespace updater {

// Returns early with the error of an expected-like expression; the named temporary means the
// expression is evaluated once.
#define OMBRA_JSON_TRY(expr)                                                                    \
  do {                                                                                          \
    if (auto ombra_r_ = (expr); !ombra_r_) return std::unexpected(std::move(ombra_r_.error())); \
  } while (0)

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";

// Bytes that end a run of plain string content: quotation mark, backslash, controls.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// -1 marks a non-hex byte; callers treat any negative result as an invalid escape.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

std::string JsonNumber::description() const {
  switch (kind) {
    case Kind::unsigned_integer: return fmt::format("integer `{}`", u);
    case Kind::signed_integer: return fmt::format("integer `{}`", i);
    case Kind::floating: break;
  }
  // Floating numbers fall out of the switch to describe_float.
  return shell::describe_float(f);
}

JsonReader::JsonReader(std::string_view text, int nesting_budget) : text_(text), budget_(nesting_budget) {}

// Returns the next non-blank byte as an unsigned value without consuming it, or kEnd at the end of
// the text. Only space, LF, tab and CR count as blanks.
int JsonReader::skip_whitespace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return kEnd;
}

JsonError JsonReader::error_at(std::size_t offset, std::string message) const {
  if (offset > text_.size()) offset = text_.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  const char* base = text_.data();
  const char* p = base;
  const char* end = base + offset;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!nl) break;
    ++line;
    p = static_cast<const char*>(nl) + 1;
    line_start = static_cast<std::size_t>(p - base);
  }
  return JsonError{std::move(message), line, offset - line_start};
}

JsonError JsonReader::error(std::string message) const { return error_at(pos_, std::move(message)); }

// Reports one byte past pos_, so the byte under the cursor gets a column counted from 1.
JsonError JsonReader::peek_error(std::string message) const { return error_at(pos_ + 1, std::move(message)); }

JsonError JsonReader::fix_position(JsonError error) const {
  if (error.line != 0) return error;
  return error_at(pos_, std::move(error.message));
}

// The budget is decremented before the test, so a budget of 3 lets two calls pass and fails the
// third.
std::expected<void, JsonError> JsonReader::enter() {
  if (--budget_ == 0) return std::unexpected(peek_error("recursion limit exceeded"));
  return {};
}

// Consumes rest byte by byte. A mismatch is reported just after the wrong byte, because pos_ has
// already moved past it.
std::expected<void, JsonError> JsonReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofValue)));
    if (text_[pos_++] != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

// Leaves pos_ on the first stop byte, or at the end of the text.
void JsonReader::skip_string_run() {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  while (i < n && !kStringStop[p[i]]) ++i;
  pos_ = i;
}

// With fewer than four bytes left, the cursor moves to the end so that the EOF error points there.
// Example: "00e9" gives 0x00E9.
std::expected<std::uint16_t, JsonError> JsonReader::decode_hex_escape() {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return std::unexpected(error(std::string(kEofString)));
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (v < 0) return std::unexpected(error(std::string(kInvalidEscape)));
    n = static_cast<std::uint16_t>((n << 4) | v);
  }
  return n;
}

std::expected<void, JsonError> JsonReader::parse_unicode_escape() {
  auto first = decode_hex_escape();
  if (!first) return std::unexpected(std::move(first.error()));
  const std::uint16_t n = *first;
  // A trailing-half surrogate (DC00–DFFF) standing alone is refused.
  if (n >= 0xDC00 && n <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
  // Outside D800–DBFF the unit is a whole code point and is appended as UTF-8.
  if (n < 0xD800 || n > 0xDBFF) {
    platform::append_utf8(n, scratch_);
    return {};
  }
  // A leading surrogate: the trailing one must follow as another \u escape.
  for (char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
    if (text_[pos_++] != expected) return std::unexpected(error("unexpected end of hex escape"));
  }
  auto second = decode_hex_escape();
  if (!second) return std::unexpected(std::move(second.error()));
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
  platform::append_utf8(((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000, scratch_);
  return {};
}

std::expected<void, JsonError> JsonReader::parse_escape() {
  if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
  switch (text_[pos_++]) {
    case '"': scratch_.push_back('"'); break;
    case '\\': scratch_.push_back('\\'); break;
    case '/': scratch_.push_back('/'); break;
    case 'b': scratch_.push_back('\b'); break;
    case 'f': scratch_.push_back('\f'); break;
    case 'n': scratch_.push_back('\n'); break;
    case 'r': scratch_.push_back('\r'); break;
    case 't': scratch_.push_back('\t'); break;
    case 'u': return parse_unicode_escape();
    default: return std::unexpected(error(std::string(kInvalidEscape)));
  }
  return {};
}

// A string without escapes is returned as a view into text_, and scratch_ stays empty. At the
// first backslash the run read so far is copied into scratch_, and every later run is appended, so
// the result is a view into scratch_. UTF-8 validity is checked on the finished string, including
// the bytes that escapes produced.
std::expected<std::string_view, JsonError> JsonReader::parse_string() {
  scratch_.clear();
  bool copied = false;
  std::size_t start = pos_;
  for (;;) {
    skip_string_run();
    if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
    const char c = text_[pos_];
    if (c == '"') {
      std::string_view result;
      if (copied) {
        scratch_.append(text_.substr(start, pos_ - start));
        result = scratch_;
      } else {
        result = text_.substr(start, pos_ - start);
      }
      // The closing quote is consumed before the UTF-8 check, so an invalid-unicode error points
      // just after it.
      ++pos_;
      if (!platform::is_utf8(result)) return std::unexpected(error("invalid unicode code point"));
      return result;
    }
    if (c == '\\') {
      scratch_.append(text_.substr(start, pos_ - start));
      copied = true;
      ++pos_;
      OMBRA_JSON_TRY(parse_escape());
      start = pos_;
      continue;
    }
    // Only a control byte reaches this line; it is consumed, so the error points past it.
    ++pos_;
    return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

// Accepts the same escapes as parse_escape but writes nothing.
std::expected<void, JsonError> JsonReader::skip_escape() {
  if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
  switch (text_[pos_++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return {};
    case 'u': {
      // Any four hex digits: a skipped string is not decoded, so surrogates are not paired.
      auto n = decode_hex_escape();
      if (!n) return std::unexpected(std::move(n.error()));
      return {};
    }
    default: return std::unexpected(error(std::string(kInvalidEscape)));
  }
}

// Checks structure only: nothing is copied and, unlike parse_string, UTF-8 validity is not tested.
std::expected<void, JsonError> JsonReader::skip_string() {
  for (;;) {
    skip_string_run();
    if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
    const char c = text_[pos_++];
    if (c == '"') return {};
    if (c == '\\') {
      OMBRA_JSON_TRY(skip_escape());
      continue;
    }
    return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

// Called with pos_ on the first digit. For a negative number the caller has already consumed '-',
// so start steps back one byte to include it in the text that from_chars reads. scan_exponent may
// settle the number itself as a signed zero, and that result is returned as it is.
std::expected<JsonNumber, JsonError> JsonReader::parse_number(bool positive) {
  NumberScan scan;
  scan.start = positive ? pos_ : pos_ - 1;  // a minus sign belongs to the number
  scan.positive = positive;
  OMBRA_JSON_TRY(scan_integer_part(scan));
  OMBRA_JSON_TRY(scan_fraction(scan));
  auto decided = scan_exponent(scan);
  if (!decided) return std::unexpected(std::move(decided.error()));
  if (*decided) return **decided;
  return number_of(scan);
}

// significand holds the integer digits while they fit in 64 bits. After that, integer_overflow
// freezes it and the number becomes floating. magnitude is raised once per integer digit. Example:
// 18446744073709551616 (2^64) overflows on its last digit.
std::expected<void, JsonError> JsonReader::scan_integer_part(NumberScan& scan) {
  if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofValue)));
  const char lead = text_[pos_++];
  // A leading 0 must stand alone; "01" is an invalid number, reported at the second digit.
  if (lead == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(std::string(kInvalidNumber)));
    return {};
  }
  if (lead < '1' || lead > '9') return std::unexpected(error(std::string(kInvalidNumber)));
  scan.significand = static_cast<std::uint64_t>(lead - '0');
  scan.nonzero = true;
  scan.magnitude = 1;
  while (is_digit(peek())) {
    const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
    if (!scan.integer_overflow) {
      if (scan.significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        scan.integer_overflow = true;
      else
        scan.significand = scan.significand * 10 + digit;
    }
    ++scan.magnitude;
    ++pos_;
  }
  scan.floating = scan.integer_overflow;
  return {};
}

// Until a nonzero digit is seen, each fraction zero lowers magnitude by one, so in 0.001 the two
// zeros lower it by two. Any fraction makes the number floating.
std::expected<void, JsonError> JsonReader::scan_fraction(NumberScan& scan) {
  if (peek() != '.') return {};
  ++pos_;
  const std::size_t digits = pos_;
  while (is_digit(peek())) {
    if (!scan.nonzero) {
      if (text_[pos_] == '0') {
        --scan.magnitude;
      } else {
        scan.nonzero = true;
      }
    }
    ++pos_;
  }
  // A point with no digit after it is an EOF error when the text ends there, and an invalid number
  // otherwise.
  if (pos_ == digits)
    return std::unexpected(peek_error(std::string(pos_ >= text_.size() ? kEofValue : kInvalidNumber)));
  scan.floating = true;
  return {};
}

// Returns a number only when it settles the value itself, as a signed zero; nullopt leaves the
// decision to number_of.
std::expected<std::optional<JsonNumber>, JsonError> JsonReader::scan_exponent(NumberScan& scan) {
  if (peek() != 'e' && peek() != 'E') return std::nullopt;
  ++pos_;
  bool positive_exp = true;
  if (peek() == '+') {
    ++pos_;
  } else if (peek() == '-') {
    positive_exp = false;
    ++pos_;
  }
  if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofValue)));
  const char first = text_[pos_++];
  if (!is_digit(first)) return std::unexpected(error(std::string(kInvalidNumber)));
  std::int32_t exp = first - '0';
  while (is_digit(peek())) {
    const int digit = text_[pos_++] - '0';
    // Stops before the exponent would pass the int32 limit. Example: 1e99999999999 is out of
    // range, while 1e-99999999999 and 0e99999999999 become zero with the number's sign.
    if (exp > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
      // The exponent does not fit: infinity is refused, anything else is zero.
      if (scan.nonzero && positive_exp) return std::unexpected(error("number out of range"));
      while (is_digit(peek())) ++pos_;
      JsonNumber zero;
      zero.kind = JsonNumber::Kind::floating;
      zero.f = scan.positive ? 0.0 : -0.0;
      return zero;
    }
    exp = exp * 10 + digit;
  }
  // magnitude is used only by number_of, to tell overflow from underflow when from_chars reports
  // out of range.
  scan.magnitude += positive_exp ? exp : -static_cast<std::int64_t>(exp);
  scan.floating = true;
  return std::nullopt;
}

// Gives an integer only when there was no fraction, no exponent and no overflow. Non-negative
// values become unsigned, and negatives down to -2^63 become signed. Example: -9223372036854775808
// has magnitude exactly 2^63 and maps to the int64 minimum, which cannot be reached by negating.
std::expected<JsonNumber, JsonError> JsonReader::number_of(const NumberScan& scan) const {
  JsonNumber number;
  if (!scan.floating) {
    if (scan.positive) {
      number.kind = JsonNumber::Kind::unsigned_integer;
      number.u = scan.significand;
      return number;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (scan.significand != 0 && scan.significand <= kMinMagnitude) {
      number.kind = JsonNumber::Kind::signed_integer;
      number.i = scan.significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(scan.significand);
      return number;
    }
    // -0 and negatives beyond the 64-bit range are floating-point numbers.
  }
  number.kind = JsonNumber::Kind::floating;
  // When every digit is zero, from_chars is skipped and the sign is kept, so -0.0 stays negative.
  if (!scan.nonzero) {
    number.f = scan.positive ? 0.0 : -0.0;
    return number;
  }
  double value = 0.0;
  // from_chars reads the original text, minus sign included. An out-of-range result with a
  // positive magnitude is an overflow error; any other out-of-range result is underflow and
  // becomes a signed zero.
  const auto res = std::from_chars(text_.data() + scan.start, text_.data() + pos_, value);
  if (res.ec == std::errc::result_out_of_range) {
    if (scan.magnitude > 0) return std::unexpected(error("number out of range"));
    value = scan.positive ? 0.0 : -0.0;
  } else if (std::isinf(value)) {
    return std::unexpected(error("number out of range"));
  }
  number.f = value;
  return number;
}

// Follows the same grammar as parse_number but computes nothing, so a huge number never fails
// here.
std::expected<void, JsonError> JsonReader::skip_number() {
  const std::size_t n = text_.size();
  if (pos_ >= n) return std::unexpected(error(std::string(kInvalidNumber)));
  const char lead = text_[pos_++];
  if (lead == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(std::string(kInvalidNumber)));
  } else if (lead >= '1' && lead <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    return std::unexpected(error(std::string(kInvalidNumber)));
  }
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) return std::unexpected(peek_error(std::string(kInvalidNumber)));
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (pos_ >= n) return std::unexpected(error(std::string(kInvalidNumber)));
    if (!is_digit(static_cast<unsigned char>(text_[pos_++])))
      return std::unexpected(error(std::string(kInvalidNumber)));
    while (is_digit(peek())) ++pos_;
  }
  return {};
}

// Consumes one key string and its colon, and leaves the member's value for skip_value's main loop.
std::expected<void, JsonError> JsonReader::skip_member_key() {
  int c = skip_whitespace();
  if (c == '"') {
    advance();
    OMBRA_JSON_TRY(skip_string());
  } else if (c == kEnd) {
    return std::unexpected(peek_error(std::string(kEofObject)));
  } else {
    return std::unexpected(peek_error("key must be a string"));
  }
  c = skip_whitespace();
  if (c == ':') {
    advance();
    return {};
  }
  if (c == kEnd) return std::unexpected(peek_error(std::string(kEofObject)));
  return std::unexpected(peek_error("expected `:`"));
}

// Walks one value without recursion: open_ holds '[' or '{' for each container still open. This
// walk does not call enter, so it does not spend budget_.
std::expected<void, JsonError> JsonReader::skip_value() {
  // Open arrays and objects live on a heap stack, so depth costs memory, not call stack.
  open_.clear();
  for (;;) {
    // A value is expected here.
    const int b = skip_whitespace();
    switch (b) {
      case kEnd: return std::unexpected(peek_error(std::string(kEofValue)));
      case 'n':
        advance();
        OMBRA_JSON_TRY(parse_ident("ull"));
        break;
      case 't':
        advance();
        OMBRA_JSON_TRY(parse_ident("rue"));
        break;
      case 'f':
        advance();
        OMBRA_JSON_TRY(parse_ident("alse"));
        break;
      case '-':
        advance();
        OMBRA_JSON_TRY(skip_number());
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': OMBRA_JSON_TRY(skip_number()); break;
      case '"':
        advance();
        OMBRA_JSON_TRY(skip_string());
        break;
      case '[':
      case '{': {
        advance();
        const int c = skip_whitespace();
        // An empty container is complete at once and is never pushed.
        if (c == (b == '[' ? ']' : '}')) {
          advance();  // empty: a complete value
          break;
        }
        if (c == kEnd) return std::unexpected(peek_error(std::string(b == '[' ? kEofList : kEofObject)));
        open_.push_back(static_cast<char>(b));
        // After '{', the first key and its colon are consumed here, so the loop resumes at the
        // member's value.
        if (b == '{') OMBRA_JSON_TRY(skip_member_key());
        continue;
      }
      default: return std::unexpected(peek_error("expected value"));
    }
    // A value is complete: close the containers it completes, then find the next value.
    for (;;) {
      if (open_.empty()) return {};
      const char frame = open_.back();
      const int c = skip_whitespace();
      if (c == ',') {
        advance();
        // After a comma inside an object, the next key and its colon come before the value.
        if (frame == '{') OMBRA_JSON_TRY(skip_member_key());
        break;
      }
      if (c == (frame == '[' ? ']' : '}')) {
        advance();
        open_.pop_back();
        continue;
      }
      if (c == kEnd) return std::unexpected(peek_error(std::string(frame == '[' ? kEofList : kEofObject)));
      return std::unexpected(peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
    }
  }
}

// Builds a type-mismatch error that names what was actually found. Literals, numbers and strings
// are read in full, so the error sits after them, and any failure while reading them is returned
// instead. Arrays and objects are named without being read.
JsonError JsonReader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      advance();
      if (auto r = parse_ident("ull"); !r) return std::move(r.error());
      found = "null";
      break;
    case 't':
      advance();
      if (auto r = parse_ident("rue"); !r) return std::move(r.error());
      found = "boolean `true`";
      break;
    case 'f':
      advance();
      if (auto r = parse_ident("alse"); !r) return std::move(r.error());
      found = "boolean `false`";
      break;
    case '-': {
      advance();
      auto number = parse_number(false);
      if (!number) return std::move(number.error());
      found = number->description();
      break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      auto number = parse_number(true);
      if (!number) return std::move(number.error());
      found = number->description();
      break;
    }
    case '"': {
      advance();
      auto text = parse_string();
      if (!text) return std::move(text.error());
      found = shell::describe_string(*text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return peek_error("expected value");
  }
  return error(shell::invalid_type_message(found, expected));
}

// first is true before the first member and is set false once it is passed. A comma is required
// between members and refused before the first. At '}' this returns none without consuming it, and
// end_object then consumes it. The key view may point into scratch_.
std::expected<std::optional<std::string_view>, JsonError> JsonReader::next_key(bool& first) {
  int b = skip_whitespace();
  if (b == '}') return std::optional<std::string_view>{};
  if (b == ',' && !first) {
    advance();
    b = skip_whitespace();
  } else if (b == kEnd) {
    return std::unexpected(peek_error(std::string(kEofObject)));
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `}`"));
  }
  if (b == '"') {
    advance();
    auto key = parse_string();
    if (!key) return std::unexpected(std::move(key.error()));
    return std::optional<std::string_view>{*key};
  }
  // Reached only after a comma, so a '}' here means a trailing comma.
  if (b == '}') return std::unexpected(peek_error("trailing comma"));
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofValue)));
  return std::unexpected(peek_error("key must be a string"));
}

std::expected<void, JsonError> JsonReader::parse_colon() {
  const int b = skip_whitespace();
  if (b == ':') {
    advance();
    return {};
  }
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofObject)));
  return std::unexpected(peek_error("expected `:`"));
}

// Works like next_key for arrays: true means the cursor is at an element, and false means ']' is
// next, left for end_array.
std::expected<bool, JsonError> JsonReader::next_element(bool& first) {
  int b = skip_whitespace();
  if (b == ']') return false;
  if (b == ',' && !first) {
    advance();
    b = skip_whitespace();
  } else if (b == kEnd) {
    return std::unexpected(peek_error(std::string(kEofList)));
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `]`"));
  }
  if (b == ']') return std::unexpected(peek_error("trailing comma"));
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofValue)));
  return true;
}

std::expected<void, JsonError> JsonReader::end_object() {
  const int b = skip_whitespace();
  if (b == '}') {
    advance();
    return {};
  }
  if (b == ',') return std::unexpected(peek_error("trailing comma"));
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofObject)));
  return std::unexpected(peek_error("trailing characters"));
}

std::expected<void, JsonError> JsonReader::end_array() {
  int b = skip_whitespace();
  if (b == ']') {
    advance();
    return {};
  }
  // After a comma the next byte picks the message: ']' means a trailing comma, anything else means
  // trailing characters.
  if (b == ',') {
    advance();
    b = skip_whitespace();
    return std::unexpected(peek_error(b == ']' ? "trailing comma" : "trailing characters"));
  }
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofList)));
  return std::unexpected(peek_error("trailing characters"));
}

// Only white space may remain after the top-level value.
std::expected<void, JsonError> JsonReader::end() {
  if (skip_whitespace() != kEnd) return std::unexpected(peek_error("trailing characters"));
  return {};
}

std::expected<std::string, JsonError> JsonReader::read_string() {
  const int b = skip_whitespace();
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofValue)));
  // A value that is not a string goes through invalid_type, so the message names what was there.
  if (b != '"') return std::unexpected(invalid_type("a string"));
  advance();
  auto text = parse_string();
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(*text);
}

std::expected<bool, JsonError> JsonReader::read_bool() {
  const int b = skip_whitespace();
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofValue)));
  if (b == 't' || b == 'f') {
    advance();
    OMBRA_JSON_TRY(parse_ident(b == 't' ? "rue" : "alse"));
    return b == 't';
  }
  return std::unexpected(invalid_type("a boolean"));
}

// Consumes a null only when the next byte is 'n'; false leaves the cursor on the value.
std::expected<bool, JsonError> JsonReader::take_null() {
  if (skip_whitespace() != 'n') return false;
  advance();
  OMBRA_JSON_TRY(parse_ident("ull"));
  return true;
}

// A null gives none; anything else must be a string.
std::expected<std::optional<std::string>, JsonError> JsonReader::read_optional_string() {
  auto null = take_null();
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::optional<std::string>{};
  auto text = read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>{std::move(*text)};
}

std::expected<std::optional<bool>, JsonError> JsonReader::read_optional_bool() {
  auto null = take_null();
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::optional<bool>{};
  auto flag = read_bool();
  if (!flag) return std::unexpected(std::move(flag.error()));
  return std::optional<bool>{*flag};
}

}  // namespace updater
