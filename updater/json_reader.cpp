#include "updater/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

namespace updater {

#define OMBRA_JSON_TRY(expr)                                      \
  do {                                                            \
    if (auto ombra_r_ = (expr); !ombra_r_)                        \
      return std::unexpected(std::move(ombra_r_.error()));        \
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

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void push_utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not well
// formed (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t extra;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i <= extra) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return extra + 1;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, 8);
      if (chunk & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    std::uint32_t cp;
    const std::size_t n = decode_utf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Characters shown escaped in a string's description: controls, and the invisible
// formatting characters that would make a message misleading.
bool shown_escaped(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

}  // namespace

std::string JsonError::text() const {
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string describe_float(double value) {
  std::string out = "floating point `";
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
  } else {
    // Shortest digits that read back as the same double, laid out in plain decimal
    // while the decimal point stays within 16 places, else as d.ddde<exp>.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
      out.push_back('-');
      sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
      if (c != '.') digits.push_back(c);
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;
    if (k >= 0 && kk <= 16) {
      out += digits;
      out.append(static_cast<std::size_t>(k), '0');
      out += ".0";
    } else if (kk > 0 && kk <= 16) {
      out += digits.substr(0, static_cast<std::size_t>(kk));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-kk), '0');
      out += digits;
    } else if (length == 1) {
      out += digits;
      out += fmt::format("e{}", kk - 1);
    } else {
      out.push_back(digits[0]);
      out.push_back('.');
      out += digits.substr(1);
      out += fmt::format("e{}", kk - 1);
    }
  }
  out.push_back('`');
  return out;
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // not UTF-8: shown as the replacement character
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (shown_escaped(cp)) {
          out += fmt::format("\\u{{{:x}}}", cp);
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string JsonNumber::description() const {
  switch (kind) {
    case Kind::unsigned_integer: return fmt::format("integer `{}`", u);
    case Kind::signed_integer: return fmt::format("integer `{}`", i);
    case Kind::floating: break;
  }
  return describe_float(f);
}

JsonReader::JsonReader(std::string_view text, int nesting_budget)
    : text_(text), budget_(nesting_budget) {}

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

JsonError JsonReader::peek_error(std::string message) const {
  return error_at(pos_ + 1, std::move(message));
}

JsonError JsonReader::fix_position(JsonError error) const {
  if (error.line != 0) return error;
  return error_at(pos_, std::move(error.message));
}

std::expected<void, JsonError> JsonReader::enter() {
  if (--budget_ == 0) return std::unexpected(peek_error("recursion limit exceeded"));
  return {};
}

std::expected<void, JsonError> JsonReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofValue)));
    if (text_[pos_++] != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

void JsonReader::skip_string_run() {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  while (i < n && !kStringStop[p[i]]) ++i;
  pos_ = i;
}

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
  if (n >= 0xDC00 && n <= 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(n, scratch_);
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
  if (n2 < 0xDC00 || n2 > 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  push_utf8(((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000, scratch_);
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
      ++pos_;
      if (!valid_utf8(result)) return std::unexpected(error("invalid unicode code point"));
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
    ++pos_;
    return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

std::expected<void, JsonError> JsonReader::skip_escape() {
  if (pos_ >= text_.size()) return std::unexpected(error(std::string(kEofString)));
  switch (text_[pos_++]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return {};
    case 'u': {
      // Any four hex digits: a skipped string is not decoded, so surrogates are not paired.
      auto n = decode_hex_escape();
      if (!n) return std::unexpected(std::move(n.error()));
      return {};
    }
    default:
      return std::unexpected(error(std::string(kInvalidEscape)));
  }
}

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

std::expected<JsonNumber, JsonError> JsonReader::parse_number(bool positive) {
  const std::size_t start = positive ? pos_ : pos_ - 1;  // a minus sign belongs to the number
  const std::size_t n = text_.size();
  if (pos_ >= n) return std::unexpected(error(std::string(kEofValue)));
  const char lead = text_[pos_++];
  std::uint64_t significand = 0;
  bool integer_overflow = false;
  bool nonzero = false;           // any digit other than 0 in the significand
  std::int64_t magnitude = 0;     // decimal places of the integer part, or minus the
                                  // leading zeros of the fraction when the integer part is 0
  if (lead == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(std::string(kInvalidNumber)));
  } else if (lead >= '1' && lead <= '9') {
    significand = static_cast<std::uint64_t>(lead - '0');
    nonzero = true;
    magnitude = 1;
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (!integer_overflow) {
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
          integer_overflow = true;
        else
          significand = significand * 10 + digit;
      }
      ++magnitude;
      ++pos_;
    }
  } else {
    return std::unexpected(error(std::string(kInvalidNumber)));
  }

  bool floating = integer_overflow;
  if (peek() == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (is_digit(peek())) {
      if (!nonzero) {
        if (text_[pos_] == '0') {
          --magnitude;
        } else {
          nonzero = true;
        }
      }
      ++pos_;
    }
    if (pos_ == digits) {
      return std::unexpected(
          peek_error(std::string(pos_ >= n ? kEofValue : kInvalidNumber)));
    }
    floating = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    bool positive_exp = true;
    if (peek() == '+') {
      ++pos_;
    } else if (peek() == '-') {
      positive_exp = false;
      ++pos_;
    }
    if (pos_ >= n) return std::unexpected(error(std::string(kEofValue)));
    const char first = text_[pos_++];
    if (!is_digit(first)) return std::unexpected(error(std::string(kInvalidNumber)));
    std::int32_t exp = first - '0';
    while (is_digit(peek())) {
      const int digit = text_[pos_++] - '0';
      if (exp > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // The exponent does not fit: infinity is refused, anything else is zero.
        if (nonzero && positive_exp) return std::unexpected(error("number out of range"));
        while (is_digit(peek())) ++pos_;
        JsonNumber zero;
        zero.kind = JsonNumber::Kind::floating;
        zero.f = positive ? 0.0 : -0.0;
        return zero;
      }
      exp = exp * 10 + digit;
    }
    magnitude += positive_exp ? exp : -static_cast<std::int64_t>(exp);
    floating = true;
  }

  JsonNumber number;
  if (!floating) {
    if (positive) {
      number.kind = JsonNumber::Kind::unsigned_integer;
      number.u = significand;
      return number;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (significand != 0 && significand <= kMinMagnitude) {
      number.kind = JsonNumber::Kind::signed_integer;
      number.i = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(significand);
      return number;
    }
    // -0 and negatives beyond the 64-bit range are floating-point numbers.
  }
  number.kind = JsonNumber::Kind::floating;
  if (!nonzero) {
    number.f = positive ? 0.0 : -0.0;
    return number;
  }
  double value = 0.0;
  const auto res = std::from_chars(text_.data() + start, text_.data() + pos_, value);
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return std::unexpected(error("number out of range"));
    value = positive ? 0.0 : -0.0;
  } else if (std::isinf(value)) {
    return std::unexpected(error("number out of range"));
  }
  number.f = value;
  return number;
}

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

std::expected<void, JsonError> JsonReader::skip_value() {
  // Open arrays and objects live on a heap stack, so depth costs memory, not call stack.
  open_.clear();
  for (;;) {
    // A value is expected here.
    const int b = skip_whitespace();
    switch (b) {
      case kEnd:
        return std::unexpected(peek_error(std::string(kEofValue)));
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
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        OMBRA_JSON_TRY(skip_number());
        break;
      case '"':
        advance();
        OMBRA_JSON_TRY(skip_string());
        break;
      case '[':
      case '{': {
        advance();
        const int c = skip_whitespace();
        if (c == (b == '[' ? ']' : '}')) {
          advance();  // empty: a complete value
          break;
        }
        if (c == kEnd)
          return std::unexpected(peek_error(std::string(b == '[' ? kEofList : kEofObject)));
        open_.push_back(static_cast<char>(b));
        if (b == '{') OMBRA_JSON_TRY(skip_member_key());
        continue;
      }
      default:
        return std::unexpected(peek_error("expected value"));
    }
    // A value is complete: close the containers it completes, then find the next value.
    for (;;) {
      if (open_.empty()) return {};
      const char frame = open_.back();
      const int c = skip_whitespace();
      if (c == ',') {
        advance();
        if (frame == '{') OMBRA_JSON_TRY(skip_member_key());
        break;
      }
      if (c == (frame == '[' ? ']' : '}')) {
        advance();
        open_.pop_back();
        continue;
      }
      if (c == kEnd)
        return std::unexpected(peek_error(std::string(frame == '[' ? kEofList : kEofObject)));
      return std::unexpected(peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
    }
  }
}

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
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      auto number = parse_number(true);
      if (!number) return std::move(number.error());
      found = number->description();
      break;
    }
    case '"': {
      advance();
      auto text = parse_string();
      if (!text) return std::move(text.error());
      found = describe_string(*text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return peek_error("expected value");
  }
  return error(invalid_type_message(found, expected));
}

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
  if (b == ',') {
    advance();
    b = skip_whitespace();
    return std::unexpected(peek_error(b == ']' ? "trailing comma" : "trailing characters"));
  }
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofList)));
  return std::unexpected(peek_error("trailing characters"));
}

std::expected<void, JsonError> JsonReader::end() {
  if (skip_whitespace() != kEnd) return std::unexpected(peek_error("trailing characters"));
  return {};
}

std::expected<std::string, JsonError> JsonReader::read_string() {
  const int b = skip_whitespace();
  if (b == kEnd) return std::unexpected(peek_error(std::string(kEofValue)));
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

std::expected<bool, JsonError> JsonReader::take_null() {
  if (skip_whitespace() != 'n') return false;
  advance();
  OMBRA_JSON_TRY(parse_ident("ull"));
  return true;
}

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
