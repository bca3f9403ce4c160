/*
 * Checks the page permission table in four ways. Every window label must get the same allow or
 * refuse answer for each command key. The resolved table must have an exact shape: key counts per
 * facility, one local grant per key for all windows, and a single opener scope. A denied key must
 * override its grant, and grants can be narrowed by window label patterns, which use a wildcard
 * matcher. Read-only tests share one table built through a function-local static, while the tests
 * that change a table build their own.
 */
#include "context/capability_table.h"

#include <gtest/gtest.h>

namespace context {
namespace {

// Builds the table on first use and hands back the same instance afterwards, so the read-only
// tests never rebuild it per call.
const PagePermissionTable& table() {
  static const PagePermissionTable t = page_permission_table();
  return t;
}

// The known windows plus an unknown label and the empty label; since every expectation must hold
// for each of them, any grant tied to a particular window would fail here.
const char* const kLabels[] = {"main", "settings", "updates", "accessibility", "some-other-window", ""};

TEST(CapabilityTable, DecisionsFromEveryWindow) {
  struct Case {
    const char* key;
    bool allowed;
  } cases[] = {
      // What the pages call and are granted.
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:event|emit", true},
      {"plugin:event|emit_to", true},
      {"plugin:autostart|is_enabled", true},
      {"plugin:autostart|enable", true},
      {"plugin:autostart|disable", true},
      {"plugin:window|is_maximized", true},
      {"plugin:window|close", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:webview|get_all_webviews", true},
      {"plugin:app|version", true},
      {"plugin:app|shell_version", true},
      {"plugin:opener|open_url", true},
      // What the pages call and are refused; they fall back on the program's commands.
      {"plugin:window|start_dragging", false},
      {"plugin:window|minimize", false},
      {"plugin:window|toggle_maximize", false},
      // Operations that change a window.
      {"plugin:window|set_focus", false},
      {"plugin:window|maximize", false},
      {"plugin:window|show", false},
      {"plugin:window|hide", false},
      {"plugin:window|set_size", false},
      {"plugin:window|set_position", false},
      // Facilities reached only through the program's own code.
      {"plugin:store|get", false},
      {"plugin:store|set", false},
      {"plugin:notification|notify", false},
      {"plugin:global-shortcut|register", false},
      {"plugin:log|log", false},
      // Near misses of granted keys.
      {"plugin:window|Close", false},
      {"plugin:window|close ", false},
      {"plugin:windows|close", false},
      {"window|close", false},
      {"plugin:window|", false},
      {"", false},
  };
  // Each of the 34 keys is asked from each of the 6 labels, and the message names both so a
  // failure shows the exact pair; the near misses prove matching is exact in case, spacing,
  // facility name and prefix.
  for (const auto& c : cases)
    for (const char* label : kLabels) EXPECT_EQ(table().allows(c.key, label), c.allowed) << c.key << " from " << label;
}

TEST(CapabilityTable, ResolvedShape) {
  // The resolved table holds 98 distinct keys with no deny list and no per-command scopes; 98 is
  // the sum of the per-facility counts below (8+3+4+5+22+2+8+1+12+4+29).
  EXPECT_EQ(table().granted.size(), 98u);
  EXPECT_TRUE(table().denied.empty());
  EXPECT_TRUE(table().command_scopes.empty());

  std::map<std::string, int> per_facility;
  for (const auto& [key, grants] : table().granted) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // The facility is the text between the 7-character "plugin:" prefix and the bar: for
    // "plugin:window|close" the bar is at 13, so substr(7, 6) gives "window".
    ++per_facility[key.substr(7, bar - 7)];
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].origin, Origin::local);
    // Each key is granted to every window through the single wildcard pattern, to no webview and
    // without a scope.
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"*"}) << key;
    EXPECT_TRUE(grants[0].webviews.empty()) << key;
    EXPECT_FALSE(grants[0].scope) << key;
  }
  const std::map<std::string, int> expected = {
      {"app", 8},  {"autostart", 3}, {"event", 4}, {"image", 5},   {"menu", 22},   {"opener", 2},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 29},
  };
  EXPECT_EQ(per_facility, expected);

  // Only the opener facility carries a global scope; its four URL patterns are compared one by
  // one, in order, so a failure prints the entry that differs.
  ASSERT_EQ(table().global_scopes.size(), 1u);
  const Scope& opener = table().global_scopes.at("opener");
  const std::vector<nlohmann::json> allow = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  ASSERT_EQ(opener.allow.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(opener.allow[i].is_object());
    EXPECT_EQ(opener.allow[i], allow[i]) << opener.allow[i].dump();
  }
  EXPECT_TRUE(opener.deny.empty());
}

// Works on its own copy: inserting into denied refuses the key from main even though its grant is
// still there, while another granted key stays allowed.
TEST(CapabilityTable, DeniedKeysWinOverGrants) {
  PagePermissionTable t = page_permission_table();
  t.denied.insert("plugin:window|close");
  EXPECT_FALSE(t.allows("plugin:window|close", "main"));
  EXPECT_TRUE(t.allows("plugin:window|title", "main"));
}

// A table built from nothing with one grant whose window patterns are an exact label and a prefix:
// "up*" admits "updates", "settings" refuses "settings2", and main matches neither pattern.
TEST(CapabilityTable, GrantLimitedToSomeWindows) {
  PagePermissionTable t;
  t.granted["plugin:window|close"] = {
      Grant{.origin = Origin::local, .windows = {"settings", "up*"}, .webviews = {}, .scope = {}}};
  EXPECT_TRUE(t.allows("plugin:window|close", "settings"));
  EXPECT_TRUE(t.allows("plugin:window|close", "updates"));
  EXPECT_FALSE(t.allows("plugin:window|close", "main"));
  EXPECT_FALSE(t.allows("plugin:window|close", "settings2"));
}

// A star matches any run of characters, including none, and every other character must match over
// the whole label: "m*n" takes "mn", "*ab" against "aab" needs the star to take one character, and
// "" matches only the empty label.
TEST(LabelPattern, Matching) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"*", "main", true},      {"*", "", true},          {"main", "main", true},   {"main", "mainx", false},
      {"main", "mai", false},   {"m*n", "main", true},    {"m*n", "mn", true},      {"m*n", "mains", false},
      {"*s", "settings", true}, {"*s", "setting", false}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXcYb", false},
      {"**", "x", true},        {"", "", true},           {"", "x", false},         {"*ab", "aab", true},
  };
  for (const auto& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " vs " << c.label;
}

}  // namespace
}  // namespace context
