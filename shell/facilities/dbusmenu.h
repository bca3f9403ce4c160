#pragma once
// A tray menu as the com.canonical.dbusmenu protocol lays it out: a tree of numbered items,
// the root 0 first, each with the properties a menu host reads ("type", "label", "enabled",
// "children-display"). Only what differs from the protocol's defaults is written, except
// "enabled", which every entry carries.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/facilities/tray.h"

namespace shell::dbusmenu {

using Value = std::variant<bool, std::string>;
using Properties = std::map<std::string, Value>;

struct Item {
  int id = 0;       // its place in depth-first order, the root 0
  int parent = -1;  // the root has none
  std::vector<int> children;
  Properties properties;
  std::string entry_id;    // the menu entry's own id (empty for the root and separators)
  bool choosable = false;  // an enabled item under enabled submenus: a click reports it
  bool operator==(const Item&) const = default;
};

// The items of a menu, indexed by id.
std::vector<Item> layout(const std::vector<MenuEntry>& entries);

// A label as the protocol reads it: an underscore marks the next letter as the access key,
// so each of the text's own underscores is doubled.
std::string label(std::string_view text);

struct Change {
  int id = 0;
  Properties updated;                // properties new or changed
  std::vector<std::string> removed;  // properties gone (back to their defaults)
  bool operator==(const Change&) const = default;
};

// What turns `before` into `after` when both menus have the same shape (the same items
// under the same parents): the items whose properties changed. Nothing when the shape
// differs: the whole layout must then be read again.
std::optional<std::vector<Change>> changes(const std::vector<Item>& before, const std::vector<Item>& after);

}  // namespace shell::dbusmenu
