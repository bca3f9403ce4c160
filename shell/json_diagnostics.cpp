/*
 * Words the JSON readers use for a value of the wrong kind. describe_json_value picks a phrase for
 * each type. Floats go to describe_float, which writes a double's shortest round-trip digits in
 * plain decimal or in exponent form. Strings go to describe_string, which decodes UTF-8, escapes
 * quotes, backslashes, controls and invisible formatting characters, and shows bytes that are not
 * UTF-8 as the replacement character.
 */
#include "shell/json_diagnostics.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace shell {
namespace {

// Characters shown escaped in a string's description: controls, and the invisible
// formatting characters that would make a message misleading.
bool shown_escaped(std::uint32_t cp) {
  // C0 controls, DEL and the C1 range.
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  // Soft hyphen, zero-width and direction marks, line and paragraph separators, bidi embeddings
  // and overrides, word joiner and invisible operators, and the byte order mark.
  return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

}  // namespace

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
    // Without a precision, scientific to_chars gives the shortest digits that read back the same:
    // 1234.5 becomes "1.2345e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
      out.push_back('-');
      sci.remove_prefix(1);
    }
    // For 1234.5: digits "12345", exp10 3, kk 4, k -1.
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
    // A whole number: 1e3 has digits "1", kk 4 and k 3, giving "1000.0".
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
    std::size_t n = platform::decode_utf8(text, i, cp);
    // An undecodable byte is replaced and skipped alone, so decoding starts again at the next
    // byte.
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
          // Any other character keeps its original UTF-8 bytes.
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string describe_json_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    // A discarded value, such as from text that did not parse, is worded as null.
    case T::discarded: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case T::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case T::number_float: return describe_float(value.get<double>());
    case T::string: return describe_string(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
  }
  return "null";
}

}  // namespace shell
