#pragma once
// The tray icon's StatusNotifierItem back end: the item (org.kde.StatusNotifierItem) and its
// menu (com.canonical.dbusmenu) on a session-bus connection of its own, under the name
// org.kde.StatusNotifierItem-<pid>-<n>, offered to the StatusNotifierWatcher whenever one
// is on the bus (now or later) and withdrawn when it goes. Its own connection lets the item
// leave every watcher and host at once when it is hidden (the connection closes, and with
// it the name), as the protocol has no call for that.
//
// Main thread only. Nothing here waits for the bus: each step is an asynchronous call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/facilities/tray.h"
#include "shell/icon.h"

namespace shell {

class StatusNotifierItem {
 public:
  struct Options {
    std::string id;             // "Id": the same for every run of the program
    std::string tooltip;        // "Title" and the tooltip's text
    bool item_is_menu = false;  // "ItemIsMenu": the primary activation opens the menu
    std::vector<MenuEntry> menu;
    // A host's activation, as the button that stands for it, at x, y (screen pixels):
    // Activate the left one, SecondaryActivate the middle one, ContextMenu the right one.
    std::function<void(MouseButton button, int x, int y)> on_activate;
    std::function<void(const std::string& entry_id)> on_choice;
    // A watcher has taken the item (true), or it is shown by none any more (false).
    std::function<void(bool shown)> on_shown;
  };
  // The icon's pixels are read here, into the sizes hosts ask for; none of the image is kept.
  StatusNotifierItem(Options options, const Icon& icon);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Whether the item offers itself to a watcher.
  void set_visible(bool visible);
  // A new menu: hosts are told of new texts and enabled states item by item, of a new
  // shape by a new layout revision.
  void set_menu(const std::vector<MenuEntry>& entries);
  // Whether a watcher has taken the item.
  bool shown() const;
  // The item's name on the bus.
  const std::string& bus_name() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// RGBA pixels as the protocol's ARGB32 in network byte order (A, R, G, B per pixel).
std::vector<std::uint8_t> argb32_pixels(const Icon& icon);

}  // namespace shell
