#include "core/shortcut_names.h"

#include <gtest/gtest.h>

#include "shell/global_shortcut.h"

namespace core {
namespace {

struct Case {
  const char* text;
  const char* normalized;
};

TEST(NormalizeShortcut, RewritesEachPartThroughTheAliasTable) {
  const Case cases[] = {
      // Modifiers.
      {"Ctrl+a", "control+KeyA"},
      {"CONTROL+a", "control+KeyA"},
      {"Alt+a", "alt+KeyA"},
      {"SHIFT+a", "shift+KeyA"},
      {"cmd+a", "meta+KeyA"},
      {"Command+a", "meta+KeyA"},
      // Named keys.
      {"up", "ArrowUp"},
      {"DOWN", "ArrowDown"},
      {"Left", "ArrowLeft"},
      {"right", "ArrowRight"},
      {"enter", "Enter"},
      {"esc", "Escape"},
      {"Escape", "Escape"},
      {"tab", "Tab"},
      {"space", "Space"},
      {"BackSpace", "Backspace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      // Function keys f1 to f24 only.
      {"f1", "F1"},
      {"F9", "F9"},
      {"f10", "F10"},
      {"F24", "F24"},
      {"f25", "f25"},
      {"f0", "f0"},
      {"f01", "f01"},
      {"fx", "fx"},
      // One byte: "Key" + its upper-case form.
      {"q", "KeyQ"},
      {"Q", "KeyQ"},
      {"1", "Key1"},
      {",", "Key,"},
      // Anything else: lower-cased as it stands.
      {"ArrowUp", "arrowup"},
      {"KeyQ", "keyq"},
      {"option", "option"},
      {"super", "super"},
      {"meta", "meta"},
      // Parts are not trimmed, sorted, merged or dropped.
      {"Control+Shift+Q", "control+shift+KeyQ"},
      {"Ctrl+F5", "control+F5"},
      {"control+ArrowUp", "control+arrowup"},
      {"cmd+del", "meta+Delete"},
      {"Control+Alt+Shift+KeyD", "control+alt+shift+keyd"},
      {"control+Key1", "control+key1"},
      {" up", " up"},
      {"ctrl + up", "ctrl + up"},
      {"ctrl+ctrl+up", "control+control+ArrowUp"},
      {"", ""},
      {"+", "+"},
      {"control+", "control+"},
      {"control++up", "control++ArrowUp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_shortcut(c.text), c.normalized);
  }
}

// What happens to the pages' texts on the way to registration: normalised here, then
// parsed by the shell, then reported under the canonical text.
struct RoadCase {
  const char* stored;
  const char* reported;  // nullptr: the text cannot be registered
};

TEST(NormalizeShortcut, StoredTextsReachTheShellAsExpected) {
  const RoadCase cases[] = {
      {"control+ArrowUp", "control+ArrowUp"},
      {"control+ArrowDown", "control+ArrowDown"},
      {"shift+control+KeyQ", "shift+control+KeyQ"},
      {"Control+Alt+Shift+KeyD", "shift+control+alt+KeyD"},
      {"shift+alt+control+KeyQ", "shift+control+alt+KeyQ"},
      {"super+ArrowUp", "super+ArrowUp"},
      {"f5", "F5"},
      {"control+f5", "control+F5"},
      {"Ctrl+Up", "control+ArrowUp"},
      {"alt+Space", "alt+Space"},
      {"control+Key1", nullptr},
      {"meta+ArrowUp", nullptr},
      {"cmd+up", nullptr},
      {"command+up", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto parsed = shell::parse_shortcut(normalize_shortcut(c.stored));
    if (c.reported) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_EQ(shell::shortcut_text(*parsed), c.reported);
    } else {
      EXPECT_FALSE(parsed.has_value());
    }
  }
}

}  // namespace
}  // namespace core
