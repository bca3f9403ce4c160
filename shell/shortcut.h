#pragma once
// The grammar of shortcut texts and their canonical text. Nothing here needs a display.
#include <expected>
#include <string>
#include <string_view>

namespace shell {

// Any number of modifiers and exactly one key, named by its KeyboardEvent code value
// ("KeyQ", "Digit1", "ArrowUp", "F5", "NumpadAdd", "MediaTrackPrevious").
struct Shortcut {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;  // the logo key
  std::string code;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Parses a shortcut text: parts joined by "+", white space around each part ignored,
// letter case ignored, modifiers and the key in any order, a repeated modifier counted once.
// Modifier words: SHIFT; CONTROL, CTRL, CMDORCTRL, CMDORCONTROL, COMMANDORCTRL,
// COMMANDORCONTROL; ALT, OPTION; SUPER, CMD, COMMAND. Key words: a letter, a digit, one of
// ` \ [ ] , - . / ; = ', the code values and their short forms (UP, ESC, NUM1, NUMPLUS, ...),
// as the key table of shell/shortcut_keys.h lists them.
// Fails on an empty part, an unknown word, a missing key or a second key.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// The canonical text: the modifiers present in the order "shift+", "control+", "alt+",
// "super+", then the key's code value: "shift+control+KeyQ", "control+ArrowUp".
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace shell
