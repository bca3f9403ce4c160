// What a "reg-shortcuts" payload contributes to the registered set.
#include <gtest/gtest.h>

#include "core/shortcuts.h"

namespace {

using nlohmann::json;
using Texts = std::optional<std::vector<std::string>>;

// The three texts come back in the order increase, decrease, quit, either from an object or from a
// string that holds that object as JSON. Other members are ignored. A missing, non-string or null
// member, text that is no JSON, an array or null gives nothing.
TEST(RegShortcutsPayload, TakesTheThreeTextsOrNothing) {
  const Texts defaults = std::vector<std::string>{"control+ArrowUp", "control+ArrowDown", "shift+control+KeyQ"};
  struct Case {
    const char* name;
    json payload;
    Texts expected;
  } cases[] = {
      {"object",
       {{"increase", "control+ArrowUp"}, {"decrease", "control+ArrowDown"}, {"quit", "shift+control+KeyQ"}},
       defaults},
      {"whole settings record",
       {{"dayOpacity", 0.3},
        {"increase", "control+ArrowUp"},
        {"decrease", "control+ArrowDown"},
        {"quit", "shift+control+KeyQ"},
        {"isPrismEnabled", true}},
       defaults},
      {"JSON text of the object",
       R"({"increase":"control+ArrowUp","decrease":"control+ArrowDown","quit":"shift+control+KeyQ"})", defaults},
      {"no quit", {{"increase", "a"}, {"decrease", "b"}}, std::nullopt},
      {"a number as increase", {{"increase", 5}, {"decrease", "b"}, {"quit", "c"}}, std::nullopt},
      {"null member", {{"increase", "a"}, {"decrease", nullptr}, {"quit", "c"}}, std::nullopt},
      {"text that is no JSON", "increase=a", std::nullopt},
      {"an array", json::array({"a", "b", "c"}), std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::reg_shortcuts_texts(c.payload), c.expected);
  }
}

}  // namespace

namespace {

// Dereferences the parse result unchecked, so it is only given texts that parse.
shell::Shortcut sc(const char* text) { return *shell::parse_shortcut(text); }

TEST(ShortcutList, ParsesInOrderSkippingWhatDoesNotParseAndRepeats) {
  // The order of first appearance is kept. "control+Key1" does not parse, lower-case key names
  // still give the canonical shortcuts, and "ctrl+down" adds nothing beyond "control+ArrowDown".
  EXPECT_EQ(core::parse_shortcut_list({"control+Key1", "control+arrowdown", "shift+control+keyq", "ctrl+down"}),
            (std::vector<shell::Shortcut>{sc("control+ArrowDown"), sc("shift+control+KeyQ")}));
  // When no text parses, the result is an empty list, not an error.
  EXPECT_TRUE(core::parse_shortcut_list({"meta+ArrowUp", ""}).empty());
}

// A re-registration touches only what changes: a shortcut that stays is never taken away,
// so a press of it under way keeps its release report.
TEST(ShortcutChanges, OnlyWhatDiffers) {
  const auto up = sc("control+ArrowUp"), down = sc("control+ArrowDown"), quit = sc("shift+control+KeyQ"),
             f5 = sc("control+F5");
  using List = std::vector<shell::Shortcut>;
  struct Case {
    const char* name;
    List registered, wanted;
    // The first list is what to unregister and the second what to register; {} means nothing
    // changes, and "one shortcut replaced" gives {{up}, {f5}}.
    core::ShortcutChanges expected;
  } cases[] = {
      {"the same set again", {up, down, quit}, {up, down, quit}, {}},
      {"the same set in another order", {up, down, quit}, {quit, up, down}, {}},
      {"one shortcut replaced", {up, down, quit}, {f5, down, quit}, {{up}, {f5}}},
      {"from nothing", {}, {up, down}, {{}, {up, down}}},
      {"to nothing (paused)", {up, down}, {}, {{up, down}, {}}},
      {"one refused before is tried again", {up, down}, {up, down, quit}, {{}, {quit}}},
      {"a repeat in the wanted list is added once", {}, {up, up}, {{}, {up}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Membership, not order, decides: a reordered set gives no changes, and a repeat in the wanted
    // list is added once.
    EXPECT_EQ(core::shortcut_changes(c.registered, c.wanted), c.expected);
  }
}

}  // namespace

namespace {

// The description offered with each shortcut (the portal lists it) follows the position of
// the first text that names it: increase, decrease, quit.
TEST(ShortcutDescription, TheNameOfTheFirstFieldThatNamesIt) {
  // These texts are in field order and in lower case, so each description follows from the field a
  // text falls in, whatever its spelling.
  const std::vector<std::string> texts{"control+arrowup", "control+arrowdown", "shift+control+keyq"};
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    const char* shortcut;
    // The empty string is expected when no text names the shortcut.
    const char* expected;
  } cases[] = {
      {"increase", texts, "control+ArrowUp", "Increase Brightness"},
      {"decrease", texts, "control+ArrowDown", "Decrease Brightness"},
      {"quit", texts, "shift+control+KeyQ", "Exit Application"},
      {"a text that names it another way", {"ctrl+f5", "ctrl+1", "ctrl+q"}, "control+Digit1", "Decrease Brightness"},
      {"named twice: the first field", {"ctrl+f5", "ctrl+f5", "ctrl+q"}, "control+F5", "Increase Brightness"},
      {"named by none", texts, "control+F5", ""},
      {"a text that does not parse before it",
       {"meta+up", "ctrl+up", "ctrl+q"},
       "control+ArrowUp",
       "Decrease Brightness"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the "ctrl+1" case the second field names control+Digit1, which gives Decrease Brightness.
    // A text that does not parse, like "meta+up", names nothing, so "ctrl+up" in the second field
    // wins.
    EXPECT_EQ(core::shortcut_description(c.texts, sc(c.shortcut)), c.expected);
  }
}

}  // namespace
