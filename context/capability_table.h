#pragma once
// Which of the shell's own operations ("plugin:window|close") the pages may call: the
// one capability the program gives to all its windows, resolved into a table of keys.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace context {

// Where an admitted call may come from.
enum class Origin {
  local,  // the program's own pages; no remote address is admitted
};

struct Grant {
  Origin origin = Origin::local;
  std::vector<std::string> windows;   // window-label patterns; "*" matches any label
  std::vector<std::string> webviews;  // web-view label patterns
  std::optional<nlohmann::json> scope;
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PagePermissionTable {
  std::map<std::string, std::vector<Grant>, std::less<>> granted;  // key -> grants
  std::set<std::string, std::less<>> denied;
  std::map<std::string, Scope, std::less<>> command_scopes;  // per key
  std::map<std::string, Scope, std::less<>> global_scopes;   // per facility

  // True when a page of the program in the window `label` may call the operation `key`.
  bool allows(std::string_view key, std::string_view label) const;
};

// A label pattern: '*' stands for any run of characters, everything else for itself.
bool label_matches(std::string_view pattern, std::string_view label);

// The program's capability: the shell's core default set, the window operation `close`,
// the start-at-login default set and the opener default set with its URL scope.
PagePermissionTable page_permission_table();

}  // namespace context
