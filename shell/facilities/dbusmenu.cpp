/*
 * Flattens a tree of menu entries into numbered dbusmenu items and compares two such layouts
 * property by property. layout seeds the root, add walks the entries depth-first, and changes
 * later compares an old and a new layout index by index.
 */
#include "shell/facilities/dbusmenu.h"

namespace shell::dbusmenu {
namespace {

void add(std::vector<Item>& items, int parent, bool parent_enabled, const std::vector<MenuEntry>& entries) {
  for (const auto& entry : entries) {
    Item item;
    // The id is the index the item will take, so items[id] always finds it. A parent is reached by
    // index because push_back may move the vector's storage.
    item.id = static_cast<int>(items.size());
    item.parent = parent;
    item.properties["enabled"] = entry.enabled;
    switch (entry.kind) {
      case MenuEntry::Kind::Separator: item.properties["type"] = std::string("separator"); break;
      case MenuEntry::Kind::Item:
        item.properties["label"] = label(entry.text);
        item.entry_id = entry.id;
        // An enabled item under a disabled submenu keeps "enabled" true but is not choosable.
        item.choosable = parent_enabled && entry.enabled;
        break;
      case MenuEntry::Kind::Submenu:
        item.properties["label"] = label(entry.text);
        item.properties["children-display"] = std::string("submenu");
        item.entry_id = entry.id;
        break;
    }
    const int id = item.id;
    items[static_cast<size_t>(parent)].children.push_back(id);
    items.push_back(std::move(item));
    // Children are added right after their submenu, so the entries [A, Submenu S [B], separator]
    // get the ids A 1, S 2, B 3 and separator 4.
    if (entry.kind == MenuEntry::Kind::Submenu) add(items, id, parent_enabled && entry.enabled, entry.entries);
  }
}

}  // namespace

std::vector<Item> layout(const std::vector<MenuEntry>& entries) {
  std::vector<Item> items(1);
  items[0].properties["children-display"] = std::string("submenu");
  add(items, 0, true, entries);
  return items;
}

std::string label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // For example, "a_b" becomes "a__b".
    if (c == '_') out.push_back('_');
    out.push_back(c);
  }
  return out;
}

std::optional<std::vector<Change>> changes(const std::vector<Item>& before, const std::vector<Item>& after) {
  if (before.size() != after.size()) return std::nullopt;
  std::vector<Change> out;
  for (size_t i = 0; i < after.size(); ++i) {
    const Item& a = before[i];
    const Item& b = after[i];
    // Items are compared at the same index, so any change in the tree's shape gives nullopt.
    if (a.parent != b.parent || a.children != b.children) return std::nullopt;
    Change change{b.id, {}, {}};
    for (const auto& [name, value] : b.properties) {
      auto was = a.properties.find(name);
      if (was == a.properties.end() || was->second != value) change.updated[name] = value;
    }
    for (const auto& [name, value] : a.properties)
      if (!b.properties.contains(name)) change.removed.push_back(name);
    if (!change.updated.empty() || !change.removed.empty()) out.push_back(std::move(change));
  }
  return out;
}

}  // namespace shell::dbusmenu
