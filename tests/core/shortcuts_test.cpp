// What a "reg-shortcuts" payload contributes to the registered set.
#include <gtest/gtest.h>

#include "core/shortcuts.h"

namespace {

using nlohmann::json;
using Texts = std::optional<std::vector<std::string>>;

TEST(RegShortcutsPayload, TakesTheThreeTextsOrNothing) {
  const Texts defaults = std::vector<std::string>{"control+ArrowUp", "control+ArrowDown", "shift+control+KeyQ"};
  struct Case {
    const char* name;
    json payload;
    Texts expected;
  } cases[] = {
      {"object", {{"increase", "control+ArrowUp"}, {"decrease", "control+ArrowDown"}, {"quit", "shift+control+KeyQ"}},
       defaults},
      {"whole settings record",
       {{"dayOpacity", 0.3}, {"increase", "control+ArrowUp"}, {"decrease", "control+ArrowDown"},
        {"quit", "shift+control+KeyQ"}, {"isPrismEnabled", true}},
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
