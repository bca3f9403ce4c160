// The tray icon's StatusNotifierItem back end: the menu's mapping onto the dbusmenu
// protocol, the icon's pixels, and the item on a private session bus beside a small
// StatusNotifierWatcher of the test's own, which appears and goes while the icon lives.
#include "support/display_test.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/facilities/dbusmenu.h"
#include "shell/facilities/status_notifier.h"
#include "shell/facilities/tray.h"
#include "shell/main_thread.h"
#include "support/session_bus.h"

// GtkStatusIcon
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using namespace std::chrono_literals;
using shell::MenuEntry;
using shell::dbusmenu::Change;
using shell::dbusmenu::Item;
using shell::dbusmenu::Properties;
using test_support::pump_until;

// Five top-level entries: a submenu of two items, an item, a separator, a disabled item, and a
// disabled submenu with an empty id holding one item. The layout and change tests and the icons on
// the bus all start from it, so the ids the tests use (2 and 3 for the percentages, 4 for
// Settings, 6 for Off, 8 for Inner) follow from this order.
std::vector<MenuEntry> sample_menu() {
  return {
      MenuEntry::submenu("levels", "Dim levels", {MenuEntry::item("dim_10", "10%"), MenuEntry::item("dim_30", "30%")}),
      MenuEntry::item("settings", "Settings"), MenuEntry::separator(), MenuEntry::item("off", "Off", false),
      MenuEntry::submenu("", "Shut", {MenuEntry::item("inner", "Inner")}, false)};
}

// Entries are numbered depth first after a root of id 0: Dim levels is 1, its children 2 and 3,
// then Settings 4, the separator 5, Off 6, Shut 7 and Inner 8.
TEST(DbusMenuLayout, EachEntryBecomesANumberedItemWithItsProperties) {
  const auto items = shell::dbusmenu::layout(sample_menu());
  using S = std::string;
  // Each item is its id, its parent's id (-1 for the root), its children's ids, its properties,
  // the entry's id and whether a click on it reaches the handler; only enabled leaves with an id
  // under enabled parents have the last one true.
  const std::vector<Item> expected = {
      {0, -1, {1, 4, 5, 6, 7}, {{"children-display", S("submenu")}}, "", false},
      {1,
       0,
       {2, 3},
       {{"children-display", S("submenu")}, {"enabled", true}, {"label", S("Dim levels")}},
       "levels",
       false},
      {2, 1, {}, {{"enabled", true}, {"label", S("10%")}}, "dim_10", true},
      {3, 1, {}, {{"enabled", true}, {"label", S("30%")}}, "dim_30", true},
      {4, 0, {}, {{"enabled", true}, {"label", S("Settings")}}, "settings", true},
      {5, 0, {}, {{"enabled", true}, {"type", S("separator")}}, "", false},
      // Disabled: shown greyed, never reported.
      {6, 0, {}, {{"enabled", false}, {"label", S("Off")}}, "off", false},
      {7, 0, {8}, {{"children-display", S("submenu")}, {"enabled", false}, {"label", S("Shut")}}, "", false},
      // Enabled itself, but under a disabled submenu, as GTK has it.
      {8, 7, {}, {{"enabled", true}, {"label", S("Inner")}}, "inner", false},
  };
  // The sizes are asserted first so the loop below never indexes past either vector.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // Each failure names the index of the item that differs.
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(items[i], expected[i]);
  }
  // The root item exists even when there are no entries, so a host always has a node to ask for.
  EXPECT_EQ(shell::dbusmenu::layout({}).size(), 1u) << "an empty menu is its root alone";
}

// Each underscore is doubled and nothing else changes, so "_x_" becomes "__x__" and an empty text
// stays empty.
TEST(DbusMenuLayout, LabelsKeepTheirUnderscores) {
  struct Case {
    const char* text;
    const char* label;
  } cases[] = {{"Settings", "Settings"}, {"a_b", "a__b"}, {"__", "____"}, {"", ""}, {"_x_", "__x__"}};
  for (const auto& c : cases) EXPECT_EQ(shell::dbusmenu::label(c.text), c.label) << c.text;
}

// changes() gives per-item property changes when both layouts have the same shape, and nullopt
// when entries are added, removed or reordered, which calls for a whole new layout.
TEST(DbusMenuLayout, ChangesAreItemPropertiesWhileTheShapeHolds) {
  using S = std::string;
  // Every case below is compared against this layout of the unchanged menu.
  const auto base = shell::dbusmenu::layout(sample_menu());
  struct Case {
    const char* name;
    std::vector<MenuEntry> after;
    // nullopt here means the shape changed; an empty vector means nothing changed.
    std::optional<std::vector<Change>> expected;
  };
  // Index 1 is Settings, so only item 4's label changes.
  auto renamed = sample_menu();
  renamed[1].text = "Preferences";
  // Index 3 is Off, item 6; only its enabled property flips.
  auto enabled = sample_menu();
  enabled[3].enabled = true;
  // Changes inside a submenu come out in item order: 2 (10%, now disabled) before 3 (30%, now
  // "35%").
  auto nested = sample_menu();
  nested[0].entries[1].text = "35%";
  nested[0].entries[0].enabled = false;
  // Item 4 gains a separator type and loses its label; its enabled value is unchanged, so it is
  // not listed.
  auto to_separator = sample_menu();
  to_separator[1] = MenuEntry::separator();
  // One item more under Dim levels shifts every later id, so no per-item change can describe it.
  auto longer = sample_menu();
  longer[0].entries.push_back(MenuEntry::item("dim_50", "50%"));
  auto moved = sample_menu();
  std::swap(moved[0], moved[1]);
  // Each Change is the item's id, the properties set, and the names of the properties removed.
  const Case cases[] = {
      {"the same", sample_menu(), std::vector<Change>{}},
      {"a text", renamed, std::vector<Change>{{4, {{"label", S("Preferences")}}, {}}}},
      {"enabled", enabled, std::vector<Change>{{6, {{"enabled", true}}, {}}}},
      {"inside the submenu", nested,
       std::vector<Change>{{2, {{"enabled", false}}, {}}, {3, {{"label", S("35%")}}, {}}}},
      {"an item made a separator", to_separator, std::vector<Change>{{4, {{"type", S("separator")}}, {"label"}}}},
      {"an entry more", longer, std::nullopt},
      {"entries moved", moved, std::nullopt},
      {"no menu", {}, std::nullopt},
  };
  // The trace names the case that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::dbusmenu::changes(base, shell::dbusmenu::layout(c.after)), c.expected);
  }
}

// Each 4-byte RGBA pixel is reordered with alpha first: 11 22 33 44 becomes 44 11 22 33; an icon
// without pixels gives no bytes.
TEST(StatusNotifierPixels, RgbaBecomesArgbInNetworkOrder) {
  shell::Icon icon;
  icon.width = 2;
  icon.height = 1;
  icon.rgba = {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xff};
  EXPECT_EQ(shell::argb32_pixels(icon), (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xff, 0xaa, 0xbb, 0xcc}));
  icon.rgba.clear();
  EXPECT_TRUE(shell::argb32_pixels(icon).empty());
}

// ---- on a bus ----

// The result of a call made on the test's own connection while the main loop turns (the
// item answers on that loop: a blocking call would wait for itself).
GVariant* call(GDBusConnection* c, const std::string& dest, const char* path, const char* iface, const char* method,
               GVariant* args, GError** error_out = nullptr) {
  // The state the callback fills in; it lives on this function's stack while the loop below turns.
  struct Wait {
    bool done = false;
    GVariant* reply = nullptr;
    GError* error = nullptr;
  } wait;
  // The unary plus makes the capture-less lambda a plain function pointer, as GAsyncReadyCallback
  // needs; the call itself times out after 5000 ms.
  g_dbus_connection_call(
      c, dest.c_str(), path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        auto* w = static_cast<Wait*>(p);
        w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &w->error);
        w->done = true;
      },
      &wait);
  // Turns the main loop until the reply or error has come, for at most ten seconds.
  pump_until([&] { return wait.done; }, 10s);
  // With error_out the caller takes the GError and must free it; without it a failed call fails
  // the test. Either way the caller owns any reply, which is null on failure.
  if (error_out) {
    *error_out = wait.error;
  } else if (wait.error) {
    ADD_FAILURE() << method << ": " << wait.error->message;
    g_error_free(wait.error);
  }
  return wait.reply;
}

// Reads one property through org.freedesktop.DBus.Properties.Get; the reply is a tuple around a
// variant, so the inner value is taken out and returned for the caller to unref, or null when the
// call failed.
GVariant* property(GDBusConnection* c, const std::string& dest, const char* path, const char* iface, const char* name) {
  GVariant* reply = call(c, dest, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// A StatusNotifierWatcher as panels run one, on a connection of its own.
class Watcher {
 public:
  // A client connection to the bus with a unique name of its own; the watcher object is exported
  // on it at once, but no item can find it until own(true) takes the well-known name.
  explicit Watcher(const std::string& address) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The interface the object answers for; interfaces[0] below is this one.
    static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    </interface></node>)";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The method handler receives `this` as its user data and records each service that registers.
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
            GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* service = nullptr;
          // "&s" borrows the string from args, so it is copied into items before the handler
          // returns.
          g_variant_get(args, "(&s)", &service);
          static_cast<Watcher*>(self)->items.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // Registration ties the object to this connection; the destructor unregisters it before
    // closing.
    object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
  }
  // Unregistered before the connection closes, and the node info freed last, once nothing refers
  // to it.
  ~Watcher() {
    g_dbus_connection_unregister_object(connection_, object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Flag 4 is the standard D-Bus "do not queue" request; the reply's result code is not read.
  // Releasing also forgets the registered items, so a later registration is seen alone.
  void own(bool owned) {
    GVariant* r = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       owned ? "RequestName" : "ReleaseName",
                       owned ? g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u)
                             : g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
    if (r) g_variant_unref(r);
    if (!owned) items.clear();
  }
  // False when the call fails as well as when nobody owns the name.
  bool has_owner(const std::string& name) {
    GVariant* r = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "NameHasOwner", g_variant_new("(s)", name.c_str()));
    gboolean has = FALSE;
    if (r) {
      g_variant_get(r, "(b)", &has);
      g_variant_unref(r);
    }
    return has;
  }
  GDBusConnection* connection() const { return connection_; }
  std::vector<std::string> items;

 private:
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0;
};

// One private session bus per suite, started before the display; each test gets a new watcher that
// owns no name yet.
class StatusNotifierOnBus : public test_support::DisplayTest<StatusNotifierOnBus, 640, 480> {
 protected:
  static void SetUpTestSuite() {
    // A bus that failed to start is reported in SetUp, test by test, not here.
    bus_ok_ = bus_.start();
    DisplayTest::SetUpTestSuite();
  }
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(bus_ok_) << "dbus-daemon did not start";
    shell::mark_main_thread();
    watcher_ = std::make_unique<Watcher>(bus_.address());
    ASSERT_TRUE(watcher_->connection());
  }
  // Dropping the watcher closes its connection, and with it any name it still owns.
  void TearDown() override { watcher_.reset(); }

  // A 256 x 256 icon of grey at 0x80 with the sample menu; clicks and menu choices are recorded in
  // events_ and choices_. Returns null, with a recorded failure, when creation fails.
  std::shared_ptr<shell::TrayIcon> make_icon() {
    shell::TrayIconOptions spec;
    spec.icon.width = spec.icon.height = 256;
    spec.icon.rgba.assign(std::size_t{256} * 256 * 4, 0x80);
    spec.tooltip = "tip text";
    spec.menu = sample_menu();
    spec.menu_on_left_click = false;
    spec.on_event = [this](const shell::TrayIconEvent& e) { events_.push_back(e); };
    spec.on_menu_event = [this](const shell::MenuEvent& e) { choices_.push_back(e.id); };
    auto icon = shell::TrayIcon::create(std::move(spec));
    EXPECT_TRUE(icon.has_value());
    return icon.value_or(nullptr);
  }

  // A backend that cannot be read counts as XEmbed, so this is false then.
  bool shown_by_watcher(const std::shared_ptr<shell::TrayIcon>& icon) {
    return icon->backend().value_or(shell::TrayIcon::Backend::XEmbed) == shell::TrayIcon::Backend::StatusNotifierItem;
  }

  // The labels of a GetLayout answer's children, a submenu's in brackets after it.
  static std::string labels(GVariant* node) {
    GVariant* children = g_variant_get_child_value(node, 2);
    std::string out;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const gchar* text = nullptr;
      const gchar* type = nullptr;
      // An item without an enabled property counts as enabled.
      gboolean enabled = TRUE;
      g_variant_lookup(props, "label", "&s", &text);
      g_variant_lookup(props, "type", "&s", &type);
      g_variant_lookup(props, "enabled", "b", &enabled);
      if (!out.empty()) out += ", ";
      // Any item with a type is printed as "---"; a missing label shows as "?".
      out += type ? std::string("---") : std::string(text ? text : "?");
      if (!enabled) out += " (disabled)";
      GVariant* grand = g_variant_get_child_value(child, 2);
      if (g_variant_n_children(grand)) out += " [" + labels(child) + "]";
      g_variant_unref(grand);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    return out;
  }

  // Asks for the whole tree from the root: parent 0, depth -1 and an empty property list. The
  // reply is (revision, node); the revision is passed out when asked for, and "no answer" stands
  // for a failed call.
  std::string layout_of(const std::string& name, guint32* revision = nullptr) {
    GVariant* r = call(watcher_->connection(), name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!r) return "no answer";
    GVariant* node = g_variant_get_child_value(r, 1);
    if (revision) g_variant_get_child(r, 0, "u", revision);
    std::string out = labels(node);
    g_variant_unref(node);
    g_variant_unref(r);
    return out;
  }

  // A "clicked" event with an int32 0 as data and timestamp 0, as a host sends it.
  void event(const std::string& name, int id) {
    GVariant* r = call(watcher_->connection(), name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (r) g_variant_unref(r);
  }

  static inline test_support::PrivateSessionBus bus_;
  static inline bool bus_ok_ = false;
  std::unique_ptr<Watcher> watcher_;
  std::vector<shell::TrayIconEvent> events_;
  std::vector<std::string> choices_;
};

TEST_F(StatusNotifierOnBus, AWatcherThatAppearsTakesTheItemAndOneThatGoesGivesItBackToXEmbed) {
  auto icon = make_icon();
  ASSERT_TRUE(icon);
  const std::string name = icon->status_notifier_name();
  // With no watcher on the bus the icon stays with XEmbed and its GTK status icon is shown.
  test_support::pump_for(300ms);
  EXPECT_EQ(icon->backend().value(), shell::TrayIcon::Backend::XEmbed) << "no watcher yet";
  EXPECT_TRUE(gtk_status_icon_get_visible(icon->gtk_status_icon()));

  // Once the watcher owns its name the item registers itself, exactly once, under the icon's own
  // bus name.
  watcher_->own(true);
  ASSERT_TRUE(pump_until([&] { return shown_by_watcher(icon); })) << "the item was not registered";
  EXPECT_EQ(watcher_->items, (std::vector<std::string>{name}));
  EXPECT_TRUE(icon->is_embedded().value());
  // The GTK icon is hidden while the watcher shows the item, yet the icon counts as visible.
  EXPECT_FALSE(gtk_status_icon_get_visible(icon->gtk_status_icon())) << "one icon at a time";
  EXPECT_TRUE(icon->is_visible().value());

  // What a host reads of the item.
  GDBusConnection* w = watcher_->connection();
  // A string property of the item, or "none" when it could not be read.
  auto text = [&](const char* prop) {
    GVariant* v = property(w, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", prop);
    std::string s = v ? g_variant_get_string(v, nullptr) : "none";
    if (v) g_variant_unref(v);
    return s;
  };
  EXPECT_EQ(text("Category"), "ApplicationStatus");
  EXPECT_EQ(text("Status"), "Active");
  EXPECT_EQ(text("Title"), "tip text");
  EXPECT_FALSE(text("Id").empty());
  // The tooltip's third field is its title.
  GVariant* tip = property(w, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  ASSERT_TRUE(tip);
  const gchar* tip_title = nullptr;
  g_variant_get_child(tip, 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "tip text");
  g_variant_unref(tip);
  GVariant* menu = property(w, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Menu");
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);
  // Each pixmap is (width, height, bytes) with four bytes a pixel; the 256-pixel source comes out
  // in seven sizes, and since the bytes are ARGB the first byte is the alpha.
  GVariant* pixmaps = property(w, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
  ASSERT_TRUE(pixmaps);
  std::vector<int> sizes;
  for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
    gint32 pw = 0, ph = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &pw, &ph, &bytes);
    EXPECT_EQ(g_variant_get_size(bytes), static_cast<gsize>(pw) * static_cast<gsize>(ph) * 4);
    // Grey at alpha 0x80 stays so when scaled: A first.
    const auto* px = static_cast<const guint8*>(g_variant_get_data(bytes));
    EXPECT_EQ(px[0], 0x80);
    g_variant_unref(bytes);
    sizes.push_back(pw);
  }
  g_variant_unref(pixmaps);
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));

  // The watcher goes: the XEmbed icon is back, and the item's name is gone from the bus.
  watcher_->own(false);
  ASSERT_TRUE(pump_until([&] { return !shown_by_watcher(icon); }));
  EXPECT_TRUE(gtk_status_icon_get_visible(icon->gtk_status_icon()));
  EXPECT_TRUE(pump_until([&] { return !watcher_->has_owner(name); }));

  // Hidden, it is offered to no watcher that comes; shown again, it is.
  ASSERT_TRUE(icon->set_visible(false).has_value());
  watcher_->own(true);
  test_support::pump_for(500ms);
  EXPECT_TRUE(watcher_->items.empty());
  EXPECT_FALSE(gtk_status_icon_get_visible(icon->gtk_status_icon()));
  ASSERT_TRUE(icon->set_visible(true).has_value());
  ASSERT_TRUE(pump_until([&] { return shown_by_watcher(icon); }));
  EXPECT_EQ(watcher_->items, (std::vector<std::string>{name}));
  // Hidden while shown: it leaves the bus, and no XEmbed icon takes its place.
  ASSERT_TRUE(icon->set_visible(false).has_value());
  EXPECT_TRUE(pump_until([&] { return !watcher_->has_owner(name); }));
  EXPECT_FALSE(gtk_status_icon_get_visible(icon->gtk_status_icon()));
  EXPECT_FALSE(icon->is_visible().value());
}

TEST_F(StatusNotifierOnBus, TheMenuAndActivationsReachTheHandlers) {
  watcher_->own(true);
  auto icon = make_icon();
  ASSERT_TRUE(icon);
  ASSERT_TRUE(pump_until([&] { return shown_by_watcher(icon); }));
  const std::string name = icon->status_notifier_name();

  // Kept to check that a later change of shape raises the revision.
  guint32 revision = 0;
  EXPECT_EQ(layout_of(name, &revision),
            "Dim levels [10%, 30%], Settings, ---, Off (disabled), Shut (disabled) [Inner]");

  // "clicked" on an item reports its entry; on a submenu, a separator or a disabled item
  // it does nothing; an unknown id is an error.
  for (int id : {3, 4, 1, 5, 6, 8}) event(name, id);
  // Of ids 3, 4, 1, 5, 6 and 8 only 3 (dim_30) and 4 (settings) are reported; the extra 100 ms
  // would catch a stray third choice.
  EXPECT_TRUE(pump_until([&] { return choices_.size() >= 2; }));
  test_support::pump_for(100ms);
  EXPECT_EQ(choices_, (std::vector<std::string>{"dim_30", "settings"}));
  GError* error = nullptr;
  // Id 99 is in no layout, so the call must fail.
  GVariant* r = call(watcher_->connection(), name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u), &error);
  EXPECT_FALSE(r);
  EXPECT_TRUE(error);
  if (error) g_error_free(error);

  // Activate is a left click, SecondaryActivate a middle one; each a press and a release.
  for (const char* method : {"Activate", "SecondaryActivate"}) {
    // Each method gives a press and a release at the given position.
    GVariant* a = call(watcher_->connection(), name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                       g_variant_new("(ii)", 40, 7));
    if (a) g_variant_unref(a);
  }
  ASSERT_EQ(events_.size(), 4u);
  const shell::MouseButton buttons[] = {shell::MouseButton::Left, shell::MouseButton::Left, shell::MouseButton::Middle,
                                        shell::MouseButton::Middle};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events_[i].kind, shell::TrayIconEvent::Kind::Click);
    EXPECT_EQ(events_[i].button, buttons[i]);
    // Odd indices are releases, even ones presses.
    EXPECT_EQ(events_[i].state, i % 2 ? shell::MouseButtonState::Up : shell::MouseButtonState::Down);
    EXPECT_EQ(events_[i].position, (shell::PhysicalPosition{40, 7}));
    EXPECT_EQ(events_[i].rect, shell::IconRect{});
  }
  // menu_on_left_click is false, so Activate leaves the menu closed.
  EXPECT_FALSE(gtk_widget_get_visible(icon->gtk_menu())) << "a primary activation opens no menu";
  // ContextMenu, which a host calls when it shows no menu itself: a right click, and the
  // menu at the pointer.
  events_.clear();
  // ContextMenu gives a right-button press and release, number 3, and opens the GTK menu, which is
  // closed again so it does not stay up for the rest of the test.
  GVariant* context = call(watcher_->connection(), name, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                           "ContextMenu", g_variant_new("(ii)", 3, 4));
  if (context) g_variant_unref(context);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].button, shell::MouseButton::Right);
  EXPECT_EQ(events_[0].button_number, 3u);
  EXPECT_EQ(events_[1].state, shell::MouseButtonState::Up);
  EXPECT_TRUE(gtk_widget_get_visible(icon->gtk_menu()));
  gtk_menu_popdown(GTK_MENU(icon->gtk_menu()));

  // New texts are sent item by item; a new shape as a new layout revision.
  struct Signals {
    std::vector<std::string> names;
  } seen;
  // Records each dbusmenu signal on /MenuBar by name; ItemsPropertiesUpdated also lists "id=label"
  // for each item whose label it carries.
  const guint sub = g_dbus_connection_signal_subscribe(
      watcher_->connection(), nullptr, "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* args, gpointer p) {
        std::string what = signal;
        if (what == "ItemsPropertiesUpdated") {
          GVariant* updated = g_variant_get_child_value(args, 0);
          for (gsize i = 0; i < g_variant_n_children(updated); ++i) {
            gint32 id = 0;
            GVariant* props = nullptr;
            g_variant_get_child(updated, i, "(i@a{sv})", &id, &props);
            const gchar* text = nullptr;
            if (g_variant_lookup(props, "label", "&s", &text)) what += " " + std::to_string(id) + "=" + text;
            g_variant_unref(props);
          }
          g_variant_unref(updated);
        }
        static_cast<Signals*>(p)->names.push_back(what);
      },
      &seen, nullptr);
  // Only Settings' text changes, so one properties update for item 4 is expected and no new
  // layout.
  auto renamed = sample_menu();
  renamed[1].text = "Preferences";
  ASSERT_TRUE(icon->set_menu(renamed).has_value());
  ASSERT_TRUE(pump_until([&] { return !seen.names.empty(); }));
  EXPECT_EQ(seen.names, (std::vector<std::string>{"ItemsPropertiesUpdated 4=Preferences"}));
  EXPECT_EQ(layout_of(name), "Dim levels [10%, 30%], Preferences, ---, Off (disabled), Shut (disabled) [Inner]");
  seen.names.clear();
  // A one-item menu has another shape: a LayoutUpdated signal and a higher revision instead.
  ASSERT_TRUE(icon->set_menu({MenuEntry::item("quit", "Quit")}).has_value());
  ASSERT_TRUE(pump_until([&] { return !seen.names.empty(); }));
  EXPECT_EQ(seen.names, (std::vector<std::string>{"LayoutUpdated"}));
  guint32 later = 0;
  EXPECT_EQ(layout_of(name, &later), "Quit");
  EXPECT_GT(later, revision);
  // In the new layout id 1 is Quit.
  event(name, 1);
  EXPECT_TRUE(pump_until([&] { return choices_.size() == 3; }));
  EXPECT_EQ(choices_.back(), "quit");
  // The GTK menu follows too.
  GList* children = gtk_container_get_children(GTK_CONTAINER(icon->gtk_menu()));
  EXPECT_EQ(g_list_length(children), 1u);
  g_list_free(children);
  // `seen` lives on this stack, so the subscription ends before the test returns.
  g_dbus_connection_signal_unsubscribe(watcher_->connection(), sub);
  watcher_->own(false);
}

}  // namespace

// "Quit" ends the program, and the item with it, from inside the panel's Event call: the
// panel still gets its answer, not word that the item left without one.
TEST_F(StatusNotifierOnBus, AChoiceThatEndsTheItemStillAnswersTheCall) {
  // Run once with a single Event and once with an EventGroup holding two events.
  watcher_->own(true);
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "EventGroup" : "Event");
    // Declared before the handler so the handler can drop the last reference to the icon while the
    // call is still being answered.
    std::shared_ptr<shell::TrayIcon> icon;
    shell::TrayIconOptions spec;
    spec.icon.width = spec.icon.height = 16;
    spec.icon.rgba.assign(std::size_t{16} * 16 * 4, 0x80);
    spec.menu = sample_menu();
    // Choosing an item records it and then ends the icon from inside the handler.
    spec.on_menu_event = [&](const shell::MenuEvent& e) {
      choices_.push_back(e.id);
      icon.reset();
    };
    icon = shell::TrayIcon::create(std::move(spec)).value_or(nullptr);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(pump_until([&] { return shown_by_watcher(icon); }));

    choices_.clear();
    GError* error = nullptr;
    // In a group, nothing after the choice that ended the item is acted on.
    GVariant* args = group ? g_variant_new_parsed("([(3, 'clicked', <0>, uint32 0), (8, 'clicked', <0>, uint32 0)],)")
                           : g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u);
    // The call must get a reply even though the item ended while handling it.
    GVariant* r = call(watcher_->connection(), icon->status_notifier_name(), "/MenuBar", "com.canonical.dbusmenu",
                       group ? "EventGroup" : "Event", args, &error);
    EXPECT_TRUE(r) << (error ? error->message : "");
    if (r) g_variant_unref(r);
    if (error) g_error_free(error);
    // The handler has run and cleared the pointer; only one choice, dim_30, is recorded.
    EXPECT_TRUE(pump_until([&] { return !icon; }));
    EXPECT_EQ(choices_, (std::vector<std::string>{"dim_30"}));
  }
}
