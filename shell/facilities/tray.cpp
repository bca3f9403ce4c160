/*
 * Shows one tray icon through two back ends at once: a GtkStatusIcon embedded by XEmbed, and a
 * StatusNotifierItem on the bus. The XEmbed icon is hidden while a watcher shows the item. Public
 * calls run their work on the main thread through run_on_main_sync and fail with kNoLoop when it
 * gives no result. GTK button signals, pointer crossings on the icon's window and the item's
 * activations all become TrayIconEvents passed to report. Menu choices from either the GTK menu or
 * the item reach on_menu_event_. The same MenuEntry list feeds both menus, so set_menu rebuilds
 * both together.
 */
#include "shell/facilities/tray.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <X11/Xutil.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "shell/facilities/status_notifier.h"
#include "shell/icon.h"
#include "shell/main_thread.h"

// GtkStatusIcon is deprecated, but it is GTK's XEmbed system-tray icon, the one that gets
// real button events.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace shell {

// ---- menu description ----

MenuEntry MenuEntry::item(std::string id, std::string text, bool enabled) {
  MenuEntry e;
  e.kind = Kind::Item;
  e.id = std::move(id);
  e.text = std::move(text);
  e.enabled = enabled;
  return e;
}

MenuEntry MenuEntry::separator() {
  MenuEntry e;
  e.kind = Kind::Separator;
  return e;
}

MenuEntry MenuEntry::submenu(std::string id, std::string text, std::vector<MenuEntry> entries, bool enabled) {
  MenuEntry e;
  e.kind = Kind::Submenu;
  e.id = std::move(id);
  e.text = std::move(text);
  e.enabled = enabled;
  e.entries = std::move(entries);
  return e;
}

// ---- events ----

namespace {

// Numbers icons made without an id; it starts at 1, so the first such icon is "tray-1".
std::atomic<unsigned> g_next_tray_id{1};

std::string_view button_name(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return "Left";
    case MouseButton::Middle: return "Middle";
    case MouseButton::Right: return "Right";
    case MouseButton::Other: return "Other";
  }
  // Reached only for a value outside the four enumerators.
  return "Other";
}

std::string button_text(const TrayIconEvent& e) {
  // A button numbered 8, for example, prints as "Other(8)".
  if (e.button == MouseButton::Other) return fmt::format("Other({})", e.button_number);
  return std::string(button_name(e.button));
}

// Numbers 1, 2 and 3 are left, middle and right; any other number becomes Other, and callers keep
// the raw number in button_number.
MouseButton button_from_number(unsigned n) {
  switch (n) {
    case 1: return MouseButton::Left;
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    default: return MouseButton::Other;
  }
}

}  // namespace

std::string debug_string(const TrayIconEvent& e) {
  const std::string common =
      fmt::format("id: {:?}, position: ({}, {}), rect: {{ position: ({}, {}), size: ({}, {}) }}", e.id, e.position.x,
                  e.position.y, e.rect.position.x, e.rect.position.y, e.rect.size.width, e.rect.size.height);
  switch (e.kind) {
    case TrayIconEvent::Kind::Click:
      return fmt::format("Click {{ {}, button: {}, button_state: {} }}", common, button_text(e),
                         e.state == MouseButtonState::Down ? "Down" : "Up");
    case TrayIconEvent::Kind::DoubleClick:
      return fmt::format("DoubleClick {{ {}, button: {} }}", common, button_text(e));
    case TrayIconEvent::Kind::Enter: return fmt::format("Enter {{ {} }}", common);
    case TrayIconEvent::Kind::Move: return fmt::format("Move {{ {} }}", common);
    case TrayIconEvent::Kind::Leave: return fmt::format("Leave {{ {} }}", common);
  }
  return common;
}

// ---- the icon ----

struct TrayIcon::ItemData {
  // One per GTK menu item, kept in items_; its address is the item's signal data, so it must live
  // as long as the widget does.
  TrayIcon* self;
  std::string id;
};

namespace {

constexpr const char* kNoLoop = "the event loop has ended";

}  // namespace

std::expected<std::shared_ptr<TrayIcon>, std::string> TrayIcon::create(TrayIconOptions spec) {
  using R = std::expected<std::shared_ptr<TrayIcon>, std::string>;
  // The icon is built on the main thread, because GTK may only be used there; the options are
  // moved into the task.
  auto r = run_on_main_sync([spec = std::move(spec)]() mutable -> R {
    std::shared_ptr<TrayIcon> icon(new TrayIcon());
    if (auto built = icon->build(std::move(spec)); !built) return std::unexpected(built.error());
    return icon;
  });
  // No result means the task never ran.
  if (!r) return std::unexpected(std::string(kNoLoop));
  return std::move(*r);
}

std::expected<void, std::string> TrayIcon::build(TrayIconOptions spec) {
  if (!gdk_display_get_default()) return std::unexpected(std::string("there is no display for a tray icon"));
  const Icon& image = spec.icon;
  // The buffer must hold exactly width × height × 4 bytes, for example 1024 bytes for 16×16.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    return std::unexpected(fmt::format("the tray icon's image is not {}x{} RGBA pixels", image.width, image.height));

  id_ = spec.id.empty() ? fmt::format("tray-{}", g_next_tray_id.fetch_add(1)) : std::move(spec.id);
  menu_on_left_click_ = spec.menu_on_left_click;
  on_event_ = std::move(spec.on_event);
  on_menu_event_ = std::move(spec.on_menu_event);

  // The menu exists before the handlers that open it are connected.
  if (!spec.menu.empty()) build_menu(spec.menu);
  // connect_buttons and watch_pointer need icon_, so the status icon is made first.
  if (auto made = make_status_icon(image, spec.tooltip); !made) return made;
  connect_buttons();
  watch_pointer();
  gtk_status_icon_set_visible(icon_, TRUE);
  // This comes last: on_shown calls show_in_one_tray, which does nothing until icon_ exists.
  start_status_notifier(image, spec.tooltip, spec.menu);
  return {};
}

void TrayIcon::start_status_notifier(const Icon& image, const std::string& tooltip,
                                     const std::vector<MenuEntry>& menu) {
  StatusNotifierItem::Options o;
  // The same for every run: hosts keep their settings for an item by it.
  const char* program = g_get_prgname();
  // Falls back to id_ when the program name is unset or empty.
  o.id = program && *program ? program : id_;
  o.tooltip = tooltip;
  // The item claims menu-on-activation only when it was asked for and there is a menu to open.
  o.item_is_menu = menu_on_left_click_ && !menu.empty();
  o.menu = menu;
  // These callbacks hold this; the destructor resets status_notifier_ first, before anything else
  // is torn down.
  o.on_activate = [this](MouseButton button, int x, int y) { on_activation(button, x, y); };
  o.on_choice = [this](const std::string& id) {
    if (on_menu_event_) on_menu_event_(MenuEvent{id});
  };
  // The flag is ignored: show_in_one_tray asks shown() itself.
  o.on_shown = [this](bool) { show_in_one_tray(); };
  status_notifier_ = std::make_unique<StatusNotifierItem>(std::move(o), image);
}

// The XEmbed icon stands down while a watcher shows the item, so that a panel that hosts
// both kinds (xfce4-panel's) shows one icon.
void TrayIcon::show_in_one_tray() {
  if (!icon_) return;
  const bool elsewhere = status_notifier_ && status_notifier_->shown();
  // With visible_ true, the XEmbed icon hides once a watcher shows the item and comes back when
  // that watcher goes.
  gtk_status_icon_set_visible(icon_, visible_ && !elsewhere);
}

// A host gives a single activation, so a Down and an Up are reported around it. The button number
// is 1 for Left, 2 for Middle and 3 for anything else.
void TrayIcon::on_activation(MouseButton button, int x, int y) {
  TrayIconEvent e;
  e.kind = TrayIconEvent::Kind::Click;
  e.id = id_;
  e.position = {x, y};
  e.button = button;
  e.button_number = button == MouseButton::Left ? 1 : button == MouseButton::Middle ? 2 : 3;
  e.state = MouseButtonState::Down;
  report(e);
  // A host that has the menu shows it itself; one that asks for it gets it at the pointer.
  if ((button == MouseButton::Right || (button == MouseButton::Left && menu_on_left_click_)) && menu_)
    popup_menu(0, GDK_CURRENT_TIME);
  e.state = MouseButtonState::Up;
  report(e);
}

void TrayIcon::build_menu(const std::vector<MenuEntry>& entries) {
  menu_ = Ref<GtkWidget>::sink(gtk_menu_new());
  // Shared across the recursion, so unnamed submenus get distinct names in depth-first order:
  // submenu-1, submenu-2, and so on.
  unsigned submenus = 0;
  fill_menu(menu_, entries, submenus);
}

void TrayIcon::fill_menu(GtkWidget* shell_widget, const std::vector<MenuEntry>& entries, unsigned& submenus) {
  for (const auto& entry : entries) {
    GtkWidget* widget = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::Separator: widget = gtk_separator_menu_item_new(); break;
      case MenuEntry::Kind::Item: widget = menu_item(entry); break;
      case MenuEntry::Kind::Submenu: {
        widget = gtk_menu_item_new_with_label(entry.text.c_str());
        GtkWidget* sub = gtk_menu_new();
        gtk_widget_set_name(sub, entry.id.empty() ? fmt::format("submenu-{}", ++submenus).c_str() : entry.id.c_str());
        fill_menu(sub, entry.entries, submenus);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
        break;
      }
    }
    // Applies to every kind, separators included.
    gtk_widget_set_sensitive(widget, entry.enabled);
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell_widget), widget);
  }
}

GtkWidget* TrayIcon::menu_item(const MenuEntry& entry) {
  GtkWidget* widget = gtk_menu_item_new_with_label(entry.text.c_str());
  // Each entry's data lives on the heap, so the pointer given to GTK stays put when items_ grows.
  auto data = std::make_unique<ItemData>(ItemData{this, entry.id});
  g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                     auto* d = static_cast<ItemData*>(p);
                     // on_menu_event_ is read at activation time, not when the item was made.
                     if (d->self->on_menu_event_) d->self->on_menu_event_(MenuEvent{d->id});
                   }),
                   data.get());
  items_.push_back(std::move(data));
  return widget;
}

std::expected<void, std::string> TrayIcon::make_status_icon(const Icon& image, const std::string& tooltip) {
  const auto pixbuf = Ref<GdkPixbuf>::adopt(icon_pixbuf(image));
  if (!pixbuf) return std::unexpected(std::string("the tray icon's image could not be made"));
  icon_ = Ref<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf));
  if (!icon_) return std::unexpected(std::string("the tray icon could not be made"));
  name_icon_window();
  gtk_status_icon_set_title(icon_, tooltip.c_str());
  // The title is always set; a tooltip only when there is text.
  if (!tooltip.empty()) gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
  return {};
}

void TrayIcon::name_icon_window() {
#ifdef GDK_WINDOWING_X11
  // The id is the class of the icon's window. GTK's own setter hides, unrealizes and shows
  // again the window it has already made and offered to the tray, and counts a resize still
  // awaited for the old window against the new one: the tray's first resize of the new one
  // then thaws updates never frozen (a Gdk-CRITICAL at start beside a tray host). The class
  // is set on the window as it is instead.
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    // A zero id means there is no window yet, and the GTK setter below is used instead.
    if (const guint32 xid = gtk_status_icon_get_x11_window_id(icon_)) {
      XClassHint hint{const_cast<char*>(id_.c_str()), const_cast<char*>(id_.c_str())};
      XSetClassHint(GDK_DISPLAY_XDISPLAY(display), xid, &hint);
      return;
    }
  }
#endif
  // Used on displays other than X11 and when the icon has no window.
  gtk_status_icon_set_name(icon_, id_.c_str());
}

void TrayIcon::connect_buttons() {
  g_signal_connect(icon_, "button-press-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* ev, gpointer p) -> gboolean {
                     auto* self = static_cast<TrayIcon*>(p);
                     // Only single and double presses are reported as presses; other press types,
                     // such as a triple press, report nothing here.
                     if (ev->type == GDK_BUTTON_PRESS || ev->type == GDK_2BUTTON_PRESS) {
                       auto e = self->make_event(
                           ev->type == GDK_BUTTON_PRESS ? TrayIconEvent::Kind::Click : TrayIconEvent::Kind::DoubleClick,
                           ev->x_root, ev->y_root);
                       e.button = button_from_number(ev->button);
                       e.button_number = ev->button;
                       e.state = MouseButtonState::Down;
                       self->report(e);
                     }
                     // The right button opens the menu through "popup-menu"; the left one
                     // only when asked to.
                     if (ev->type == GDK_BUTTON_PRESS && ev->button == 1 && self->menu_on_left_click_ && self->menu_) {
                       self->popup_menu(ev->button, ev->time);
                       // TRUE stops the press from being handled further once the menu is open.
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(icon_, "button-release-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* ev, gpointer p) -> gboolean {
                     auto* self = static_cast<TrayIcon*>(p);
                     // Every release reports an Up, including the one after a double press.
                     auto e = self->make_event(TrayIconEvent::Kind::Click, ev->x_root, ev->y_root);
                     e.button = button_from_number(ev->button);
                     e.button_number = ev->button;
                     e.state = MouseButtonState::Up;
                     self->report(e);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint button, guint time, gpointer p) {
                     auto* self = static_cast<TrayIcon*>(p);
                     // Without a menu, the popup request does nothing.
                     if (self->menu_) self->popup_menu(button, time);
                   }),
                   this);
}

// Finds the GtkWidget behind the icon's X window through the GdkWindow's user data. It returns
// null off X11 or when any step finds nothing.
GtkWidget* TrayIcon::gtk_plug() const {
  if (!icon_) return nullptr;
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  // Realizes the icon's window when needed.
  const guint32 xid = gtk_status_icon_get_x11_window_id(icon_);
  if (!xid) return nullptr;
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
  if (!window) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(window, &widget);
  // The user data is used only if it is really a widget.
  return widget && GTK_IS_WIDGET(widget) ? GTK_WIDGET(widget) : nullptr;
#else
  return nullptr;
#endif
}

void TrayIcon::watch_pointer() {
  // GtkStatusIcon reports no crossings or motion: take them from the window in the tray.
  GtkWidget* plug = gtk_plug();
  // Without the window, Enter, Move and Leave are never reported.
  if (!plug) return;
  // Kept for the scale factor in make_event and for disconnecting in the destructor.
  watched_plug_ = plug;
  gtk_widget_add_events(plug, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK);
  auto crossing = +[](GtkWidget*, GdkEventCrossing* ev, gpointer p) -> gboolean {
    // Crossings GTK makes up for its own grabs and state changes are no pointer movement,
    // and moving onto or off a part of the icon itself is no crossing of the icon.
    if (ev->mode == GDK_CROSSING_GTK_GRAB || ev->mode == GDK_CROSSING_GTK_UNGRAB ||
        ev->mode == GDK_CROSSING_STATE_CHANGED || ev->detail == GDK_NOTIFY_INFERIOR)
      return FALSE;
    auto* self = static_cast<TrayIcon*>(p);
    // Entering and leaving alternate, whatever X sends around a grab.
    const bool enter = ev->type == GDK_ENTER_NOTIFY;
    // A repeat in the same direction is dropped: enter, enter, leave reports only Enter, then
    // Leave.
    if (enter == self->pointer_inside_) return FALSE;
    self->pointer_inside_ = enter;
    self->report(
        self->make_event(enter ? TrayIconEvent::Kind::Enter : TrayIconEvent::Kind::Leave, ev->x_root, ev->y_root));
    return FALSE;
  };
  g_signal_connect(plug, "enter-notify-event", G_CALLBACK(crossing), this);
  g_signal_connect(plug, "leave-notify-event", G_CALLBACK(crossing), this);
  g_signal_connect(plug, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* ev, gpointer p) -> gboolean {
                     auto* self = static_cast<TrayIcon*>(p);
                     self->report(self->make_event(TrayIconEvent::Kind::Move, ev->x_root, ev->y_root));
                     // Asks for the next motion event, so a window that gets motion hints keeps
                     // reporting movement.
                     gdk_event_request_motions(ev);
                     return FALSE;
                   }),
                   this);
}

TrayIconEvent TrayIcon::make_event(TrayIconEvent::Kind kind, double x_root, double y_root) const {
  TrayIconEvent e;
  e.kind = kind;
  e.id = id_;
  int scale = 1;
  // GDK coordinates are logical; with scale 2, x_root 100.4 becomes lround(200.8) = 201 device
  // pixels. The max keeps a zero factor from erasing positions.
  if (watched_plug_) scale = std::max(1, gtk_widget_get_scale_factor(watched_plug_));
  e.position = {static_cast<int>(std::lround(x_root * scale)), static_cast<int>(std::lround(y_root * scale))};
  GdkRectangle area{};
  // Outside a tray the window has no place worth telling.
  if (icon_ && gtk_status_icon_is_embedded(icon_) && gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr))
    e.rect = {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
  return e;
}

void TrayIcon::report(const TrayIconEvent& event) const {
  if (on_event_) on_event_(event);
}

void TrayIcon::popup_menu(unsigned button, std::uint32_t time) {
  // With no menu there is nothing to open.
  if (!menu_) return;
  // While a watcher shows the item, the XEmbed icon is hidden by show_in_one_tray, so the menu
  // opens at the pointer and not beside that icon.
  if (status_notifier_ && status_notifier_->shown()) {
    gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, nullptr, nullptr, button, time);
    return;
  }
  gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button, time);
}

std::expected<void, std::string> TrayIcon::set_visible(bool visible) {
  auto r = run_on_main_sync([this, visible] {
    // Stored so that show_in_one_tray can decide the XEmbed icon's state after the item is offered
    // or withdrawn.
    visible_ = visible;
    if (status_notifier_) status_notifier_->set_visible(visible);
    show_in_one_tray();
  });
  if (!r) return std::unexpected(std::string(kNoLoop));
  return {};
}

std::expected<bool, std::string> TrayIcon::is_visible() {
  auto r = run_on_main_sync([this] { return icon_ && visible_; });
  if (!r) return std::unexpected(std::string(kNoLoop));
  return *r;
}

std::expected<bool, std::string> TrayIcon::is_embedded() {
  auto r = run_on_main_sync([this] {
    // Counts as embedded when either back end is shown.
    return (status_notifier_ && status_notifier_->shown()) || (icon_ && gtk_status_icon_is_embedded(icon_));
  });
  if (!r) return std::unexpected(std::string(kNoLoop));
  return *r;
}

std::expected<TrayIcon::Backend, std::string> TrayIcon::backend() {
  auto r = run_on_main_sync(
      [this] { return status_notifier_ && status_notifier_->shown() ? Backend::StatusNotifierItem : Backend::XEmbed; });
  if (!r) return std::unexpected(std::string(kNoLoop));
  return *r;
}

std::string TrayIcon::status_notifier_name() const {
  // Empty when the item could not be made; unlike the other queries, this runs on the calling
  // thread.
  return status_notifier_ ? status_notifier_->bus_name() : std::string();
}

std::expected<void, std::string> TrayIcon::set_menu(std::vector<MenuEntry> entries) {
  auto r = run_on_main_sync([this, &entries] {
    if (menu_) {
      // Closes the menu if it is open before its widget is destroyed.
      gtk_menu_popdown(GTK_MENU(menu_.get()));
      gtk_widget_destroy(menu_);
      menu_.reset();
    }
    // (A choice that called this has read its item's data already.)
    items_.clear();
    // An empty list leaves no menu, so clicks open nothing.
    if (!entries.empty()) build_menu(entries);
    // The item gets the same list, even when it is empty.
    if (status_notifier_) status_notifier_->set_menu(entries);
  });
  if (!r) return std::unexpected(std::string(kNoLoop));
  return {};
}

TrayIcon::~TrayIcon() {
  // Once the loop has ended no handler can run any more, and GTK is left alone.
  (void)run_on_main_sync([this] {
    // The item goes first, so no activation or choice can arrive during the rest of the teardown.
    status_notifier_.reset();
    // Every handler connected with this as data is removed, so GTK cannot call back into a
    // destroyed TrayIcon.
    if (watched_plug_) g_signal_handlers_disconnect_by_data(watched_plug_, this);
    if (icon_) {
      g_signal_handlers_disconnect_by_data(icon_, this);
      // The icon is hidden before its reference is dropped.
      gtk_status_icon_set_visible(icon_, FALSE);
      icon_.reset();
    }
    if (menu_) {
      gtk_widget_destroy(menu_);
      menu_.reset();
    }
  });
}

}  // namespace shell

#pragma GCC diagnostic pop
