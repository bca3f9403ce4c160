/*
 * Shows a tray icon through the StatusNotifierItem protocol over D-Bus, with its menu served as
 * com.canonical.dbusmenu. Each StatusNotifierItem owns an Impl that gets the shared session bus
 * and watches the watcher's name. While the item is visible and a watcher is present, the Impl
 * makes an offer: it opens a private connection on a worker thread, registers the item and menu
 * objects on it, requests a unique name and registers that name with the watcher. withdraw ends an
 * offer by cancelling its calls and closing its connection. Every asynchronous callback checks
 * cancellation before it touches the Impl. Menu clicks are acted on in order, only after the reply
 * to the panel has been flushed.
 */
#include "shell/facilities/status_notifier.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include "shell/facilities/dbusmenu.h"
#include "shell/owned.h"

namespace shell {

namespace {

// The watcher's well-known name, also used as its interface name in the RegisterStatusNotifierItem
// call.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// Introspection data for both exported objects: the item interface comes first and the menu
// second, matching the interfaces[0] and interfaces[1] used at registration.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Parsed once; kept for the life of the process.
GDBusNodeInfo* interfaces() {
  // A function-local static, so the XML is parsed on first use only.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  return info;
}

// Shared by all items in the process and combined with the pid in each bus name, so no two items
// of the process request the same name.
std::atomic<unsigned> g_next_item{1};

// A cancelled callback may belong to an Impl that is already gone, so callers return before
// touching it.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

GVariant* to_variant(const dbusmenu::Value& value) {
  // A value holding anything but bool is read as a string.
  if (const bool* b = std::get_if<bool>(&value)) return g_variant_new_boolean(*b);
  return g_variant_new_string(std::get<std::string>(value).c_str());
}

bool wanted(const std::vector<std::string>& names, const std::string& name) {
  // An empty list of names asks for every property, as dbusmenu callers use it.
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

GVariant* properties_variant(const dbusmenu::Properties& properties, const std::vector<std::string>& names) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : properties)
    if (wanted(names, name)) g_variant_builder_add(&b, "{sv}", name.c_str(), to_variant(value));
  return g_variant_builder_end(&b);
}

std::vector<std::string> strings_of(GVariant* as) {
  std::vector<std::string> out;
  GVariantIter it;
  g_variant_iter_init(&it, as);
  const gchar* s = nullptr;
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

// The icon at a few sizes hosts ask for (an image of at most 128 pixels as it is): every
// host picks the nearest and scales it itself.
GVariant* pixmaps_variant(const Icon& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  auto add = [&b](const Icon& image) {
    const auto pixels = argb32_pixels(image);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", image.width, image.height, bytes);
  };
  const int side = std::max(icon.width, icon.height);
  // An image up to 128 pixels on its longer side is sent once, at its own size.
  if (side <= 128) {
    add(icon);
    return g_variant_builder_end(&b);
  }
  // Read in place: the image is large, and a copy freed at once may stay with the process.
  const bool whole = icon.width > 0 && icon.height > 0 &&
                     icon.rgba.size() == static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height) * 4;
  const auto full =
      Ref<GdkPixbuf>::adopt(whole ? gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                             icon.height, icon.width * 4, nullptr, nullptr)
                                  : nullptr);
  for (int size : {16, 22, 24, 32, 48, 64, 128}) {
    // Scales the longer side to size and keeps the ratio, at least 1 pixel each way. Example: a
    // 256×128 icon at size 16 gives 16 × 256 / 256 = 16 by 16 × 128 / 256 = 8.
    const int w = std::max(1, size * icon.width / side), h = std::max(1, size * icon.height / side);
    const auto scaled =
        Ref<GdkPixbuf>::adopt(full ? gdk_pixbuf_scale_simple(full, w, h, GDK_INTERP_BILINEAR) : nullptr);
    if (!scaled) continue;
    Icon small;
    small.width = w;
    small.height = h;
    small.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const guchar* src = gdk_pixbuf_read_pixels(scaled);
    // The scaled pixbuf may pad its rows and may lack alpha, so pixels are copied one by one using
    // its rowstride and channel count, with alpha 0xff when there are 3 channels.
    const int stride = gdk_pixbuf_get_rowstride(scaled), channels = gdk_pixbuf_get_n_channels(scaled);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* p = src + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * channels;
        auto* q = &small.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = channels == 4 ? p[3] : 0xff;
      }
    add(small);
  }
  return g_variant_builder_end(&b);
}

}  // namespace

// Reorders each RGBA pixel to A, R, G, B: bytes 10, 20, 30, 255 become 255, 10, 20, 30. Trailing
// bytes that make no whole pixel stay 0.
std::vector<std::uint8_t> argb32_pixels(const Icon& icon) {
  std::vector<std::uint8_t> out(icon.rgba.size());
  for (size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    out[i] = icon.rgba[i + 3];
    out[i + 1] = icon.rgba[i];
    out[i + 2] = icon.rgba[i + 1];
    out[i + 3] = icon.rgba[i + 2];
  }
  return out;
}

// One item's state; every GDBus, GTask and watch callback gets it as user data and reaches the
// item through it.
struct StatusNotifierItem::Impl {
  Options options;
  std::string name;
  std::vector<dbusmenu::Item> items;
  // Sent with each GetLayout and with LayoutUpdated; it grows by one each time the menu's
  // structure changes.
  unsigned revision = 1;
  GVariant* pixmaps = nullptr;  // a(iiay), our reference

  bool visible = true;
  // watcher says whether the watcher's name has an owner; registered says whether the current
  // offer was accepted by it.
  bool watcher = false;
  bool registered = false;
  // Cancelled when the item goes: the calls still under way then never touch it again.
  GCancellable* life = g_cancellable_new();
  GDBusConnection* bus = nullptr;  // the process's shared session connection, to watch the watcher
  // Id of the name watch on bus, 0 when none.
  guint watch = 0;

  // One offer to a watcher: a connection of its own with the two objects on it.
  GCancellable* offer = nullptr;
  GDBusConnection* connection = nullptr;
  guint item_object = 0;
  guint menu_object = 0;

  // The bus lookup is tied to life, so a reply that comes after destruction sees cancellation.
  void start() { g_bus_get(G_BUS_TYPE_SESSION, life, &Impl::on_bus, this); }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    const ErrorHandle owned_error(error);
    // Checked before self is used, because on cancellation the Impl may already be destroyed.
    if (cancelled(error)) return;
    auto* self = static_cast<Impl*>(data);
    if (!bus) {
      g_debug("no session bus for a StatusNotifierItem: %s", error ? error->message : "");
      return;
    }
    self->bus = bus;
    // GDBus reports the name's current state first, through on_appeared or on_vanished, and then
    // each change.
    self->watch = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, &Impl::on_appeared,
                                                 &Impl::on_vanished, self, nullptr);
  }

  static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcher = true;
    // A new watcher (one that replaced another) gets a new offer.
    self->withdraw(true);
    self->offer_item();
  }

  static void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcher = false;
    self->withdraw(true);
  }

  void offer_item() {
    // A hidden item, a missing watcher or an offer under way each stop a new offer.
    if (!visible || !watcher || offer) return;
    offer = g_cancellable_new();
    // The bus's address may take a helper program to find: a thread finds it and connects.
    GTask* task = g_task_new(nullptr, offer, &Impl::on_connected, this);
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer, GCancellable* cancellable) {
      GError* error = nullptr;
      gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, &error);
      GDBusConnection* c = nullptr;
      if (address) {
        // A new, unshared connection: closing it in withdraw removes the name and both objects
        // from the bus at once without touching the shared bus.
        c = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        g_free(address);
      }
      if (c) {
        // g_object_unref frees the connection if the result is never taken.
        g_task_return_pointer(t, c, g_object_unref);
      } else {
        g_task_return_error(t, error);
      }
    });
    // The running task holds its own reference, so this one can be dropped now.
    g_object_unref(task);
  }

  static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    auto* c = static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &error));
    const ErrorHandle owned_error(error);
    if (cancelled(error)) return;
    auto* self = static_cast<Impl*>(data);
    if (!c) {
      self->fail("connecting to the session bus", error);
      return;
    }
    self->connection = c;
    // Static tables, since GDBus keeps pointers to them for as long as the objects stay
    // registered.
    static const GDBusInterfaceVTable item_vtable{&Impl::item_call, &Impl::item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{&Impl::menu_call, &Impl::menu_property, nullptr, {}};
    GError* reg_error = nullptr;
    self->item_object = g_dbus_connection_register_object(c, kItemPath, interfaces()->interfaces[0], &item_vtable, self,
                                                          nullptr, &reg_error);
    // The menu is registered only after the item; a failure of either leaves menu_object 0, which
    // the single check below catches.
    if (self->item_object)
      self->menu_object = g_dbus_connection_register_object(c, kMenuPath, interfaces()->interfaces[1], &menu_vtable,
                                                            self, nullptr, &reg_error);
    const ErrorHandle owned_reg_error(reg_error);
    if (!self->menu_object) {
      self->fail("exporting the item", reg_error);
      return;
    }
    // 4: do not queue behind another owner.
    g_dbus_connection_call(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           g_variant_new("(su)", self->name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           -1, self->offer, &Impl::on_name, self);
  }

  static void on_name(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const ErrorHandle owned_error(error);
    if (cancelled(error)) {
      if (reply) g_variant_unref(reply);
      return;
    }
    auto* self = static_cast<Impl*>(data);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    // Any other answer, including 0 when the call failed, ends the offer; error is set only if the
    // call itself failed.
    if (answer != 1) {  // 1: the primary owner
      self->fail(fmt::format("owning the name {} (answer {})", self->name, answer).c_str(), error);
      return;
    }
    // Sent over the offer's own connection and cancelled with the offer.
    g_dbus_connection_call(self->connection, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, self->offer,
                           &Impl::on_registered, self);
  }

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const ErrorHandle owned_error(error);
    if (reply) g_variant_unref(reply);
    if (cancelled(error)) return;
    auto* self = static_cast<Impl*>(data);
    if (error) {
      self->fail("registering with the watcher", error);
      return;
    }
    self->registered = true;
    // on_shown(true) is called only here, once for each accepted offer.
    if (self->options.on_shown) self->options.on_shown(true);
  }

  // An offer that failed: the icon stays where it is shown (the XEmbed tray) until the next
  // watcher appears.
  void fail(const char* step, const GError* error) {
    g_warning("the tray icon is not offered to the StatusNotifierWatcher: %s failed: %s", step,
              error ? error->message : "");
    // Drops the half-made offer; the next one comes with on_appeared or with set_visible after a
    // hide.
    withdraw(true);
  }

  // Ends the offer: its calls are cancelled and its connection closed, which takes the item
  // away from every watcher and host.
  void withdraw(bool tell) {
    if (offer) {
      // Cancelled before the connection closes so callbacks still queued for this offer see
      // cancellation and leave any later offer alone.
      g_cancellable_cancel(offer);
      g_object_unref(offer);
      offer = nullptr;
    }
    if (connection) {
      if (item_object) g_dbus_connection_unregister_object(connection, item_object);
      if (menu_object) g_dbus_connection_unregister_object(connection, menu_object);
      item_object = menu_object = 0;
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    const bool was = registered;
    registered = false;
    // on_shown(false) follows only an offer that had been registered, and never when tell is
    // false, as in the destructor.
    if (was && tell && options.on_shown) options.on_shown(false);
  }

  // ---- org.kde.StatusNotifierItem ----

  static void item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string_view m = method;
    // Scroll carries (is) rather than (ii), so it is answered before the (ii) read below.
    if (m == "Scroll") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Answered first: what the activation opens is no business of the caller's.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // ContextMenu, the remaining method, maps to the right button.
    const MouseButton button = m == "Activate"            ? MouseButton::Left
                               : m == "SecondaryActivate" ? MouseButton::Middle
                                                          : MouseButton::Right;
    if (self->options.on_activate) self->options.on_activate(button, x, y);
  }

  static GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string_view p = property;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->options.id.c_str());
    if (p == "Title") return g_variant_new_string(self->options.tooltip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    // GDBus takes ownership of the returned value, so the stored pixmaps get a new reference on
    // each read.
    if (p == "IconPixmap") return g_variant_ref(self->pixmaps);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap")
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (p == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self->options.tooltip.c_str(), "");
    if (p == "ItemIsMenu") return g_variant_new_boolean(self->options.item_is_menu);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    // The icon names are empty, so hosts take the icon from IconPixmap.
    if (p == "IconThemePath" || p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" ||
        p == "AttentionMovieName")
      return g_variant_new_string("");
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  // ---- com.canonical.dbusmenu ----

  const dbusmenu::Item* item(gint32 id) const {
    // Ids are indexes into items; a negative id or one past the end gives null, and callers answer
    // with an error.
    if (id < 0 || static_cast<size_t>(id) >= items.size()) return nullptr;
    return &items[static_cast<size_t>(id)];
  }

  GVariant* node(const dbusmenu::Item& at, gint32 depth, const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // depth 0 lists no children, a positive depth goes one less per level, and a negative one
    // stays -1 for the whole subtree. Example: depth 1 gives the children of at, each without its
    // own children.
    if (depth != 0)
      for (int child : at.children)
        g_variant_builder_add(&children, "v",
                              node(items[static_cast<size_t>(child)], depth > 0 ? depth - 1 : -1, names));
    return g_variant_new("(i@a{sv}@av)", at.id, properties_variant(at.properties, names),
                         g_variant_builder_end(&children));
  }

  // Acts on the chosen entries once the reply to the panel's call has left: a choice that
  // ends the program ("Quit") would otherwise take the queued reply with it, and the panel
  // would hear only that the item went away without answering. Choices are acted on in the
  // order they came: the connection writes in order, so once one flush is done every reply
  // queued before it has left too, whichever flush reports first.
  struct PendingChoice {
    // Grows by one with each queued choice; act_on_choices compares it to a flush's number to know
    // which choices that flush covers.
    std::uint64_t number;
    std::vector<std::string> ids;  // copies: a choice may replace the menu
  };
  std::deque<PendingChoice> pending_choices;
  std::uint64_t choices_made = 0;

  void choose_after_reply(GDBusConnection* c, const std::vector<const dbusmenu::Item*>& chosen) {
    std::vector<std::string> ids;
    for (const dbusmenu::Item* at : chosen)
      if (at->choosable) ids.push_back(at->entry_id);
    if (ids.empty() || !options.on_choice) return;
    pending_choices.push_back(PendingChoice{++choices_made, std::move(ids)});
    struct Flushed {
      Impl* self;
      Ref<GCancellable> life;  // a reference of its own: cancelled once the item is gone
      std::uint64_t number;
    };
    // The flush is cancelled with life, and Flushed holds its own reference to life so its
    // cancellation can be checked after the Impl is gone.
    g_dbus_connection_flush(
        c, life,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // unique_ptr frees Flushed on every path, cancelled or not.
          const std::unique_ptr<Flushed> flushed(static_cast<Flushed*>(data));
          GError* error = nullptr;
          g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, &error);
          const ErrorHandle owned_error(error);
          // Any failure but the item's end leaves the click made.
          if (!g_cancellable_is_cancelled(flushed->life)) flushed->self->act_on_choices(flushed->number, flushed->life);
        },
        new Flushed{this, Ref<GCancellable>::ref(life), choices_made});
  }

  // Acts on the pending choices up to `number`, the earliest first. A choice may end the
  // item, and this object with it: `alive` then is cancelled, and nothing here is touched.
  void act_on_choices(std::uint64_t number, GCancellable* alive) {
    // Example: with choices 1 and 2 queued and the flush for 2 reporting first, both run, and the
    // later flush for 1 finds nothing left.
    while (!pending_choices.empty() && pending_choices.front().number <= number) {
      // Taken off the queue before on_choice runs, since the callback may queue new choices or
      // destroy this object.
      const PendingChoice next = std::move(pending_choices.front());
      pending_choices.pop_front();
      for (const auto& id : next.ids) {
        if (options.on_choice) options.on_choice(id);
        // Checked after each callback: once alive is cancelled the Impl is gone and no member may
        // be read.
        if (g_cancellable_is_cancelled(alive)) return;
      }
    }
  }

  static void menu_call(GDBusConnection* via, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string_view m = method;
    auto no_item = [invocation](gint32 id) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
    };
    if (m == "GetLayout") {
      gint32 parent = 0, depth = -1;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
      const auto wanted_names = strings_of(names);
      g_variant_unref(names);
      const dbusmenu::Item* at = self->item(parent);
      if (!at) return no_item(parent);
      // The revision goes with the layout so hosts can match it against later LayoutUpdated
      // signals.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", self->revision, self->node(*at, depth, wanted_names)));
    } else if (m == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, &names);
      const auto wanted_names = strings_of(names);
      g_variant_unref(names);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      gsize n = 0;
      // ids is read in place as gint32 values and freed only after the loop.
      const auto* asked = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
      // No ids: every item.
      for (gsize i = 0; i < (n ? n : self->items.size()); ++i) {
        const dbusmenu::Item* at = self->item(n ? asked[i] : static_cast<gint32>(i));
        if (at) g_variant_builder_add(&b, "(i@a{sv})", at->id, properties_variant(at->properties, wanted_names));
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b)));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &name);
      const dbusmenu::Item* at = self->item(id);
      if (!at) return no_item(id);
      auto found = at->properties.find(name);
      if (found == at->properties.end()) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "menu item %d has no property %s", id, name);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", to_variant(found->second)));
    } else if (m == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      // The event's data and timestamp are not used; the two nulls skip them.
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      const dbusmenu::Item* at = self->item(id);
      if (!at) return no_item(id);
      const bool clicked = std::string_view(event) == "clicked";
      // The call is answered before the click is queued, so its reply is on the connection before
      // the flush in choose_after_reply starts.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (clicked) self->choose_after_reply(via, {at});
    } else if (m == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<const dbusmenu::Item*> chosen;
      gint32 id = 0;
      const gchar* event = nullptr;
      // An event with an unknown id goes into idErrors; the others count only when clicked.
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        const dbusmenu::Item* at = self->item(id);
        if (!at) {
          g_variant_builder_add(&errors, "i", id);
        } else if (std::string_view(event) == "clicked") {
          chosen.push_back(at);
        }
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
      self->choose_after_reply(via, chosen);
    } else if (m == "AboutToShow") {
      gint32 id = 0;
      g_variant_get(parameters, "(i)", &id);
      if (!self->item(id)) return no_item(id);
      // The menu is sent whole and kept current with signals, so no update is ever asked for
      // before showing.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
      GVariantIter* ids = nullptr;
      g_variant_get(parameters, "(ai)", &ids);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      while (g_variant_iter_next(ids, "i", &id))
        if (!self->item(id)) g_variant_builder_add(&errors, "i", id);
      g_variant_iter_free(ids);
      // No item needs an update; only unknown ids are reported.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                    g_variant_builder_end(&errors)));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                            method);
    }
  }

  static GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer) {
    const std::string_view p = property;
    // Version 3 of the dbusmenu interface.
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  void emit_menu(const char* signal, GVariant* parameters) const {
    if (!connection || !menu_object) {
      // The parameters are usually floating; sinking and dropping them frees them when there is no
      // connection to send on.
      g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    // A null destination broadcasts the signal; GDBus takes the floating parameters.
    g_dbus_connection_emit_signal(connection, nullptr, kMenuPath, "com.canonical.dbusmenu", signal, parameters,
                                  nullptr);
  }

  void replace_menu(const std::vector<MenuEntry>& entries) {
    auto next = dbusmenu::layout(entries);
    // changes gives no list when the structure differs, which needs a whole new layout, and an
    // empty list when nothing differs.
    const auto changed = dbusmenu::changes(items, next);
    items = std::move(next);
    if (!changed) {
      ++revision;
      // Parent 0 is the root, so hosts fetch the whole layout again.
      emit_menu("LayoutUpdated", g_variant_new("(ui)", revision, 0));
      return;
    }
    if (changed->empty()) return;
    GVariantBuilder updated;
    GVariantBuilder removed;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    for (const auto& c : *changed) {
      // Changed or added properties go in updated and properties gone from an item go in removed,
      // one entry per item.
      if (!c.updated.empty()) g_variant_builder_add(&updated, "(i@a{sv})", c.id, properties_variant(c.updated, {}));
      if (!c.removed.empty()) {
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        for (const auto& n : c.removed) g_variant_builder_add(&names, "s", n.c_str());
        g_variant_builder_add(&removed, "(i@as)", c.id, g_variant_builder_end(&names));
      }
    }
    emit_menu("ItemsPropertiesUpdated",
              g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated), g_variant_builder_end(&removed)));
  }
};

StatusNotifierItem::StatusNotifierItem(Options options, const Icon& icon) : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  // Example: the first item of process 1234 is named org.kde.StatusNotifierItem-1234-1.
  i.name = fmt::format("org.kde.StatusNotifierItem-{}-{}", getpid(), g_next_item.fetch_add(1));
  i.items = dbusmenu::layout(options.menu);
  // The menu now lives in items, so the copy in options is emptied before options is kept.
  options.menu.clear();
  // Sunk so the Impl holds a strong reference for its whole life.
  i.pixmaps = g_variant_ref_sink(pixmaps_variant(icon));
  i.options = std::move(options);
  // Called last, once every field the callbacks read is set.
  i.start();
}

StatusNotifierItem::~StatusNotifierItem() {
  Impl& i = *impl_;
  // Withdrawn without on_shown so no callback runs during destruction; life is then cancelled so
  // the bus lookup and any pending flushes see it.
  i.withdraw(false);
  g_cancellable_cancel(i.life);
  g_object_unref(i.life);
  if (i.watch) g_bus_unwatch_name(i.watch);
  if (i.bus) g_object_unref(i.bus);
  g_variant_unref(i.pixmaps);
}

void StatusNotifierItem::set_visible(bool visible) {
  Impl& i = *impl_;
  if (i.visible == visible) return;
  i.visible = visible;
  // Showing makes an offer only while a watcher is present; otherwise on_appeared makes it later.
  if (visible) {
    i.offer_item();
  } else {
    i.withdraw(true);
  }
}

void StatusNotifierItem::set_menu(const std::vector<MenuEntry>& entries) { impl_->replace_menu(entries); }

// True only while an offer is registered with a watcher.
bool StatusNotifierItem::shown() const { return impl_->registered; }

const std::string& StatusNotifierItem::bus_name() const { return impl_->name; }

}  // namespace shell
