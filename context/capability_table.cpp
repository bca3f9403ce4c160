/*
 * Builds the program's page permission table from two constant lists of facility operations,
 * adding the opener's URL scope. Each operation becomes a key with one grant for local pages in
 * any window. allows answers a call by checking the denied set, then the key's grants and their
 * window-label patterns, which label_matches compares using '*' wildcards.
 */
#include "context/capability_table.h"

namespace context {
namespace {

struct FacilityGrant {
  std::string_view facility;
  std::vector<std::string_view> operations;
};

// The default sets of the shell's core facilities: their queries and the operations the
// shell needs for its own page-side plumbing. Of the window facility only the queries and
// `internal_toggle_maximize`: nothing that moves, sizes, shows, hides or drags a window.
const FacilityGrant kCoreDefaults[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Granted after kCoreDefaults; these add keys the core list lacks, such as plugin:window|close.
const FacilityGrant kExtraGrants[] = {
    {"window", {"close"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
};

void grant(PagePermissionTable& table, const FacilityGrant& g) {
  for (auto op : g.operations) {
    std::string key = "plugin:";
    // Builds keys of the form plugin:<facility>|<operation>, e.g. plugin:window|close.
    key.append(g.facility).append("|").append(op);
    auto& grants = table.granted[key];
    // Only an empty grant list receives the default grant, so an operation listed twice still ends
    // up with a single grant that matches every window label.
    if (grants.empty()) grants.push_back(Grant{.origin = Origin::local, .windows = {"*"}, .webviews = {}, .scope = {}});
  }
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  // Greedy match with backtracking to the last '*'.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remember where the star sits and the label position it began at; the star first matches an
      // empty run.
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a star, the star swallows one more label character and the rest of the
      // pattern is retried: "a*c" against "abc" fails 'c' against 'b', then resumes with l=2 and
      // matches.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PagePermissionTable::allows(std::string_view key, std::string_view label) const {
  // A denied key wins over any grant; page_permission_table leaves denied empty.
  if (denied.contains(key)) return false;
  auto it = granted.find(key);
  if (it == granted.end()) return false;
  for (const Grant& g : it->second) {
    // Only grants for local pages count, and any one matching window pattern admits the call.
    if (g.origin != Origin::local) continue;
    for (const auto& pattern : g.windows)
      if (label_matches(pattern, label)) return true;
  }
  return false;
}

PagePermissionTable page_permission_table() {
  PagePermissionTable table;
  for (const auto& g : kCoreDefaults) grant(table, g);
  for (const auto& g : kExtraGrants) grant(table, g);
  table.global_scopes["opener"] = Scope{
      .allow = {nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}},
      .deny = {},
  };
  return table;
}

}  // namespace context
