/*
 * Turns "+"-joined shortcut texts into a Shortcut and prints a Shortcut back as canonical text.
 * Each part is trimmed and upper-cased, tried first as a modifier word and then looked up in the
 * key table of shortcut_keys, and the first bad part ends the parse with a message that quotes the
 * whole text. Since the canonical text fixes the order of modifiers and names the key by its code
 * value, texts that differ only in order, case or spacing print the same.
 */
#include "shell/shortcut.h"

#include <fmt/format.h>

#include "shell/shortcut_keys.h"

namespace shell {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhiteSpace);
  // A part of nothing but white space comes back empty, which parse_shortcut rejects as an empty
  // part.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhiteSpace);
  return s.substr(first, last - first + 1);
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Sets the modifier that `word` names; false when it names none.
bool apply_modifier(const std::string& word, Shortcut& s) {
  if (word == "SHIFT") {
    s.shift = true;
  } else if (word == "CONTROL" || word == "CTRL" || word == "CMDORCTRL" || word == "CMDORCONTROL" ||
             word == "COMMANDORCTRL" || word == "COMMANDORCONTROL") {
    s.control = true;
  } else if (word == "ALT" || word == "OPTION") {
    s.alt = true;
  } else if (word == "SUPER" || word == "CMD" || word == "COMMAND") {
    s.super = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// For "ctrl + Shift+q" the parts are "ctrl", "Shift" and "q", giving control, shift and code
// "KeyQ".
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  Shortcut result;
  std::string_view key_part;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view part =
        trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // A leading, trailing or doubled "+" gives an empty part, so "+" itself cannot name a key
    // here; NUMPLUS and its kin name the keypad one.
    if (part.empty()) return std::unexpected(fmt::format("shortcut \"{}\" has an empty part", text));
    const std::string word = to_upper(part);
    // Modifiers are tried first, so a modifier word never reaches the key table; a repeated
    // modifier only sets its flag again.
    if (!apply_modifier(word, result)) {
      const ShortcutKey* key = shortcut_key_for_word(word);
      if (!key) return std::unexpected(fmt::format("shortcut \"{}\": unknown key \"{}\"", text, part));
      if (!key_part.empty())
        return std::unexpected(fmt::format("shortcut \"{}\" names two keys: \"{}\" and \"{}\"", text, key_part, part));
      key_part = part;
      result.code = key->code;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // A text of modifiers alone, such as "ctrl+shift", fails here.
  if (key_part.empty()) return std::unexpected(fmt::format("shortcut \"{}\" names no key", text));
  return result;
}

std::string shortcut_text(const Shortcut& s) {
  std::string out;
  if (s.shift) out += "shift+";
  if (s.control) out += "control+";
  if (s.alt) out += "alt+";
  if (s.super) out += "super+";
  out += s.code;
  return out;
}

}  // namespace shell
