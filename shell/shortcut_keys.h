#pragma once
// The keys a shortcut may name: each key's KeyboardEvent code value, the X keysym that a
// keyboard layout puts on it, and the words a shortcut text may name it by. One table
// serves the grammar (word -> code) and the grabber (code -> keysym), so no word can
// parse to a key that cannot be grabbed.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct ShortcutKey {
  std::string code;                // "KeyQ", "ArrowUp", "NumpadAdd"
  unsigned long keysym = 0;        // an X keysym value, never 0
  std::vector<std::string> words;  // upper case; the code's own upper-case form first
};

const std::vector<ShortcutKey>& shortcut_keys();

// The key an upper-case word names, or null.
const ShortcutKey* shortcut_key_for_word(std::string_view upper_word);
// The key with this code value, or null.
const ShortcutKey* shortcut_key_for_code(std::string_view code);

}  // namespace shell
