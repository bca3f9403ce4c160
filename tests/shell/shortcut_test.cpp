// The grammar of shortcut texts, their canonical text, and the key table behind both.
#include "shell/shortcut.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/shortcut_keys.h"

namespace shell {
namespace {

// ---------------------------------------------------------------------------------------
// Grammar and canonical text

struct ParseCase {
  // The text to parse and the text `shortcut_text` must give back for it.
  const char* text;
  const char* canonical;
};

// The canonical text puts modifiers in the order shift, control, alt, super, then the key's code,
// and spells each alias the one way. For example, "control+alt+shift+keyd" becomes
// "shift+control+alt+KeyD", and both "cmd" and "command" become "super". "CmdOrCtrl" and its
// spellings become control.
TEST(ParseShortcut, ParsesToCanonicalText) {
  const ParseCase cases[] = {
      {"control+ArrowUp", "control+ArrowUp"},
      {"control+arrowup", "control+ArrowUp"},
      {"ctrl+up", "control+ArrowUp"},
      {"shift+control+keyq", "shift+control+KeyQ"},
      {"control+shift+KeyQ", "shift+control+KeyQ"},
      {"control+alt+shift+keyd", "shift+control+alt+KeyD"},
      {"super+ArrowUp", "super+ArrowUp"},
      {"cmd+a", "super+KeyA"},
      {"command+a", "super+KeyA"},
      {"option+a", "alt+KeyA"},
      {"CmdOrCtrl+a", "control+KeyA"},
      {"cmdorcontrol+a", "control+KeyA"},
      {"CommandOrCtrl+a", "control+KeyA"},
      {"COMMANDORCONTROL+a", "control+KeyA"},
      {"super+alt+control+shift+Z", "shift+control+alt+super+KeyZ"},
      // Order, white space, case and repeats do not matter.
      {"ArrowUp+control", "control+ArrowUp"},
      {"  control +\tup ", "control+ArrowUp"},
      {"control+ctrl+CONTROL+up", "control+ArrowUp"},
      // Keys alone and in their short forms.
      {"F5", "F5"},
      {"f24", "F24"},
      {"q", "KeyQ"},
      {"1", "Digit1"},
      {"digit0", "Digit0"},
      {"`", "Backquote"},
      {"\\", "Backslash"},
      {"[", "BracketLeft"},
      {"]", "BracketRight"},
      {",", "Comma"},
      {"-", "Minus"},
      {".", "Period"},
      {"/", "Slash"},
      {";", "Semicolon"},
      {"=", "Equal"},
      {"'", "Quote"},
      {"backquote", "Backquote"},
      {"bracketleft", "BracketLeft"},
      {"quote", "Quote"},
      {"esc", "Escape"},
      {"Escape", "Escape"},
      {"enter", "Enter"},
      {"space", "Space"},
      {"tab", "Tab"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"down", "ArrowDown"},
      {"left", "ArrowLeft"},
      {"arrowright", "ArrowRight"},
      {"capslock", "CapsLock"},
      {"numlock", "NumLock"},
      {"scrolllock", "ScrollLock"},
      {"printscreen", "PrintScreen"},
      {"pause", "Pause"},
      {"pausebreak", "Pause"},
      {"num1", "Numpad1"},
      {"numpad1", "Numpad1"},
      {"numadd", "NumpadAdd"},
      {"numplus", "NumpadAdd"},
      {"numpadplus", "NumpadAdd"},
      {"numpadadd", "NumpadAdd"},
      {"numdecimal", "NumpadDecimal"},
      {"numpaddivide", "NumpadDivide"},
      {"numenter", "NumpadEnter"},
      {"numpadequal", "NumpadEqual"},
      {"nummultiply", "NumpadMultiply"},
      {"numpadsubtract", "NumpadSubtract"},
      {"mediaplay", "MediaPlay"},
      {"mediapause", "MediaPause"},
      {"mediaplaypause", "MediaPlayPause"},
      {"mediastop", "MediaStop"},
      {"mediatracknext", "MediaTrackNext"},
      {"mediatrackprev", "MediaTrackPrevious"},
      {"mediatrackprevious", "MediaTrackPrevious"},
      {"volumeup", "AudioVolumeUp"},
      {"audiovolumedown", "AudioVolumeDown"},
      {"volumemute", "AudioVolumeMute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(shortcut_text(*parsed), c.canonical);
    // The canonical text parses back to the same shortcut.
    auto again = parse_shortcut(shortcut_text(*parsed));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *parsed);
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
};

// Empty parts are found first, including a part holding only white space. An unknown word is
// quoted as it was written, trimmed but with inner spaces kept ("Arrow Up"). A text with only
// modifiers names no key. A second key is refused even when it repeats the first ("up+up"),
// although repeated modifiers are accepted; the two keys are quoted in text order.
TEST(ParseShortcut, RefusesMalformedTexts) {
  const ErrorCase cases[] = {
      {"", "shortcut \"\" has an empty part"},
      {"   ", "shortcut \"   \" has an empty part"},
      {"control+", "shortcut \"control+\" has an empty part"},
      {"+a", "shortcut \"+a\" has an empty part"},
      {"control++a", "shortcut \"control++a\" has an empty part"},
      {"control+ +a", "shortcut \"control+ +a\" has an empty part"},
      {"meta+ArrowUp", "shortcut \"meta+ArrowUp\": unknown key \"meta\""},
      {"control+Key1", "shortcut \"control+Key1\": unknown key \"Key1\""},
      {"control+f25", "shortcut \"control+f25\": unknown key \"f25\""},
      {"control+F0", "shortcut \"control+F0\": unknown key \"F0\""},
      {"control+Arrow Up", "shortcut \"control+Arrow Up\": unknown key \"Arrow Up\""},
      {"hyper+a", "shortcut \"hyper+a\": unknown key \"hyper\""},
      {"control", "shortcut \"control\" names no key"},
      {"shift+alt+super", "shortcut \"shift+alt+super\" names no key"},
      {"a+b", "shortcut \"a+b\" names two keys: \"a\" and \"b\""},
      {"control+up+up", "shortcut \"control+up+up\" names two keys: \"up\" and \"up\""},
      {"ArrowUp+control+F5", "shortcut \"ArrowUp+control+F5\" names two keys: \"ArrowUp\" and \"F5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_shortcut(c.text);
    // The shortcut text is only built if a malformed text was wrongly accepted, to show what it
    // parsed to.
    ASSERT_FALSE(parsed.has_value()) << shortcut_text(*parsed);
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// Built directly from the struct: modifiers that are set always come out in the order shift,
// control, alt, super, whatever order the fields were given in.
TEST(ShortcutText, PutsModifiersInFixedOrder) {
  EXPECT_EQ(shortcut_text({.code = "KeyA"}), "KeyA");
  EXPECT_EQ(shortcut_text({.super = true, .code = "F5"}), "super+F5");
  EXPECT_EQ(shortcut_text({.shift = true, .alt = true, .code = "Home"}), "shift+alt+Home");
  EXPECT_EQ(shortcut_text({.shift = true, .control = true, .alt = true, .super = true, .code = "KeyQ"}),
            "shift+control+alt+super+KeyQ");
}

// For every entry of the key table: the code is listed once, the keysym is nonzero, and at least
// one word is listed. Lookup by code returns this same entry. No word belongs to two keys. Each
// word parsed alone yields this key's code, and lookup by that code finds the same keysym.
TEST(ShortcutKeys, EveryWordParsesToItsKeyAndEveryKeyHasAKeysym) {
  std::set<std::string> words, codes;
  for (const ShortcutKey& key : shortcut_keys()) {
    SCOPED_TRACE(key.code);
    EXPECT_TRUE(codes.insert(key.code).second) << "listed twice";
    EXPECT_NE(key.keysym, 0u);
    ASSERT_FALSE(key.words.empty());
    EXPECT_EQ(shortcut_key_for_code(key.code), &key);
    for (const std::string& word : key.words) {
      SCOPED_TRACE(word);
      EXPECT_TRUE(words.insert(word).second) << "the word names two keys";
      auto parsed = parse_shortcut(word);
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_EQ(parsed->code, key.code);
      // The key a parsed shortcut names is one the grabber can find a keysym for.
      const ShortcutKey* grabbed = shortcut_key_for_code(parsed->code);
      ASSERT_NE(grabbed, nullptr);
      EXPECT_EQ(grabbed->keysym, key.keysym);
    }
  }
  // Words and codes not in the table find no entry: "META" is not a word, and "Key1" is not a code
  // even though "Digit1" is.
  EXPECT_EQ(shortcut_key_for_word("META"), nullptr);
  EXPECT_EQ(shortcut_key_for_code("Key1"), nullptr);
}

}  // namespace
}  // namespace shell
