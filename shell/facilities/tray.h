#pragma once
// A tray icon in the notification area with a tooltip, an image and a context menu built
// from a description. Menu choices are reported by the chosen item's id. Two back ends show
// it, one at a time:
// - a StatusNotifierItem (shell/facilities/status_notifier.h) whenever a
//   StatusNotifierWatcher is on the session bus, from the moment one appears until it goes;
//   the host's activations are reported as clicks (Activate a left click,
//   SecondaryActivate a middle one, ContextMenu a right one, each a press and a release at
//   the place the host names, with no icon rectangle), and the host shows the menu itself;
// - the XEmbed system tray (GtkStatusIcon) otherwise: real pointer events, presses and
//   releases with their button, double clicks, and the pointer entering, moving over and
//   leaving the icon.
//
// Creation and every handler run on the main thread; the operations of a TrayIcon may be
// called from any thread (they run on the main thread, the caller waits).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"
#include "shell/owned.h"
#include "shell/window.h"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;

namespace shell {

class StatusNotifierItem;

// One entry of a menu: an item with an id and a text, a separator, or a submenu with its
// own entries. Choosing an item reports its id; a submenu is never reported.
struct MenuEntry {
  enum class Kind { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  std::vector<MenuEntry> entries;  // a submenu's entries

  static MenuEntry item(std::string id, std::string text, bool enabled = true);
  static MenuEntry separator();
  static MenuEntry submenu(std::string id, std::string text, std::vector<MenuEntry> entries, bool enabled = true);
  bool operator==(const MenuEntry&) const = default;
};

struct MenuEvent {
  std::string id;  // the chosen item's id
};

enum class MouseButton { Left, Middle, Right, Other };
enum class MouseButtonState { Down, Up };

struct IconRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const IconRect&) const = default;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;                                 // the tray icon's id
  PhysicalPosition position;                      // the pointer, in screen pixels
  IconRect rect;                                  // the icon, in screen pixels (empty while not in a tray)
  MouseButton button = MouseButton::Left;         // clicks and double clicks
  unsigned button_number = 1;                     // the X button number behind `button`
  MouseButtonState state = MouseButtonState::Up;  // clicks only
};

// A readable rendering: Click { id: "tray-1", position: (12, 30), rect: ..., button: Left,
// button_state: Up }.
std::string debug_string(const TrayIconEvent& event);

struct TrayIconOptions {
  std::string id;  // empty: a fresh id of the form "tray-<n>"
  Icon icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;  // empty: no menu
  // The menu opens on a right click, and also on a left click when this is set.
  bool menu_on_left_click = true;
  std::function<void(const TrayIconEvent&)> on_event;
  std::function<void(const MenuEvent&)> on_menu_event;
};

class TrayIcon {
 public:
  // Builds the menu and the icon, visible at once. The icon shows in a tray once a tray
  // host runs (now or later).
  static std::expected<std::shared_ptr<TrayIcon>, std::string> create(TrayIconOptions spec);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  std::expected<void, std::string> set_visible(bool visible);
  std::expected<bool, std::string> is_visible();
  // Whether a tray host shows the icon (an XEmbed tray has taken it, or a watcher).
  std::expected<bool, std::string> is_embedded();
  // A new menu in place of the one given at creation (empty: no menu).
  std::expected<void, std::string> set_menu(std::vector<MenuEntry> entries);

  enum class Backend { XEmbed, StatusNotifierItem };
  // The back end that shows the icon now.
  std::expected<Backend, std::string> backend();

  // Main thread only.
  GtkStatusIcon* gtk_status_icon() const { return icon_; }
  GtkWidget* gtk_menu() const { return menu_; }
  // The window inside the tray that draws the icon and receives its pointer events.
  GtkWidget* gtk_plug() const;
  // The StatusNotifierItem's name on the session bus (whether offered to a watcher or not).
  std::string status_notifier_name() const;

 private:
  TrayIcon() = default;
  std::expected<void, std::string> build(TrayIconOptions spec);
  void build_menu(const std::vector<MenuEntry>& entries);
  void fill_menu(GtkWidget* shell_widget, const std::vector<MenuEntry>& entries, unsigned& submenus);
  GtkWidget* menu_item(const MenuEntry& entry);
  std::expected<void, std::string> make_status_icon(const Icon& image, const std::string& tooltip);
  void name_icon_window();
  void connect_buttons();
  void report(const TrayIconEvent& event) const;
  TrayIconEvent make_event(TrayIconEvent::Kind kind, double x_root, double y_root) const;
  void popup_menu(unsigned button, std::uint32_t time);
  void watch_pointer();
  void start_status_notifier(const Icon& image, const std::string& tooltip, const std::vector<MenuEntry>& menu);
  void on_activation(MouseButton button, int x, int y);
  void show_in_one_tray();

  struct ItemData;
  std::string id_;
  Ref<GtkStatusIcon> icon_;
  Ref<GtkWidget> menu_;
  GtkWidget* watched_plug_ = nullptr;
  bool menu_on_left_click_ = true;
  bool pointer_inside_ = false;
  bool visible_ = true;
  std::unique_ptr<StatusNotifierItem> status_notifier_;
  std::function<void(const TrayIconEvent&)> on_event_;
  std::function<void(const MenuEvent&)> on_menu_event_;
  std::vector<std::unique_ptr<ItemData>> items_;
};

}  // namespace shell
