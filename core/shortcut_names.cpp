/*
 * Rewrites a "+"-separated shortcut text one part at a time: each part is lower-cased, then
 * matched against the alias table, then tested as a function key, then, if one byte long, given a
 * "Key" prefix. The separators are kept as they are, so empty parts survive as empty strings.
 */
#include "core/shortcut_names.h"

#include <utility>

namespace core {
namespace {

// ASCII only and independent of locale: bytes outside A to Z pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"ctrl", "control"},   {"control", "control"},  {"alt", "alt"},     {"shift", "shift"},
    {"cmd", "meta"},       {"command", "meta"},     {"up", "ArrowUp"},  {"down", "ArrowDown"},
    {"left", "ArrowLeft"}, {"right", "ArrowRight"}, {"enter", "Enter"}, {"esc", "Escape"},
    {"escape", "Escape"},  {"tab", "Tab"},          {"space", "Space"}, {"backspace", "Backspace"},
    {"delete", "Delete"},  {"del", "Delete"},
};

// "f1" to "f24" -> "F1" to "F24"; anything else (f0, f25, f01, fx) is not a function key.
bool is_function_key(std::string_view part) {
  if (part.size() < 2 || part.size() > 3 || part[0] != 'f') return false;
  int n = 0;
  for (char c : part.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // A leading zero is refused: "f05" adds up to 5 but fails here, and "f25" fails the range.
  return part[1] != '0' && n >= 1 && n <= 24;
}

std::string map_part(std::string_view raw) {
  std::string part(raw);
  for (char& c : part) c = lower(c);
  for (const auto& [alias, result] : kAliases)
    if (part == alias) return std::string(result);
  if (is_function_key(part)) return "F" + part.substr(1);
  // "q" becomes "KeyQ" and "1" becomes "Key1"; a multi-byte UTF-8 character is longer than one
  // byte and stays as it is.
  if (part.size() == 1) return std::string("Key") + upper(part[0]);
  return part;
}

}  // namespace

std::string normalize_shortcut(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // "ctrl++" splits into "ctrl", "" and "", so it comes out as "control++".
    out += map_part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    out += '+';
    start = plus + 1;
  }
  return out;
}

}  // namespace core
