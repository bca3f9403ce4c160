// The tray: its menu, what each menu choice and each icon event does (no display), the
// "set_tray_visibility" body, and the GTK tray icon under a private Xvfb server: the
// embedded image, the menu built from its description, pointer events turned into tray
// events, and real clicks through a tray host (trayer) with xdotool.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "core/assets/embedded.h"
#include "core/dispatcher.h"
#include "core/tray.h"
#include "shell/app.h"
#include "shell/facilities/tray.h"
#include "shell/icon.h"
#include "shell/main_thread.h"
#include "support/session_bus.h"
#include "support/x_display.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // GtkStatusIcon

namespace {

using namespace std::chrono_literals;
using shell::MenuEntry;
using shell::MouseButton;
using shell::MouseButtonState;
using shell::TrayIconEvent;

// Every App built in these tests starts from this one config, with product name, version and
// identifier filled in and everything else left at its default.
shell::AppContext test_context() {
  shell::AppContext c;
  c.config.product_name = "Ombravista";
  c.config.version = "2.1.0";
  c.config.identifier = "com.ombralabs.ombravista";
  return c;
}

// Gives the error text of a failed result, or an empty string on success, so it can be compared
// with EXPECT_EQ or streamed into a failure message.
template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

// Records what the handlers ask for, in order.
struct Recorder {
  // One line per action requested, in call order; an emit joins event name and payload with
  // spaces, e.g. "emit trayicon-opacity 0.3".
  std::vector<std::string> calls;
  // Each lambda captures this, so the returned actions must not outlive the Recorder; every test
  // here keeps both inside the same loop iteration.
  core::TrayActions actions() {
    core::TrayActions a;
    a.emit_to_all = [this](std::string_view event, std::string payload) {
      calls.push_back(fmt::format("emit {} {}", event, payload));
    };
    a.exit = [this](int code) { calls.push_back(fmt::format("exit {}", code)); };
    a.open_settings = [this] { calls.emplace_back("open settings"); };
    a.open_updates = [this] { calls.emplace_back("open updates"); };
    return a;
  }
};

// ---------------------------------------------------------------------------------------
// The menu and its handlers, without a display

TEST(TrayMenu, EntriesTopToBottom) {
  // The expected submenu: ten items with ids dim_10 to dim_100 and labels 10% to 100%, in the
  // order the menu must show them.
  std::vector<MenuEntry> levels;
  const char* ids[] = {"dim_10", "dim_20", "dim_30", "dim_40", "dim_50",
                       "dim_60", "dim_70", "dim_80", "dim_90", "dim_100"};
  const char* texts[] = {"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"};
  for (int i = 0; i < 10; ++i) levels.push_back(MenuEntry::item(ids[i], texts[i]));
  const std::vector<MenuEntry> expected = {
      MenuEntry::submenu("", "Dim levels", levels), MenuEntry::item("checkupdates", "Check for updates"),
      MenuEntry::item("settings", "Settings"),      MenuEntry::separator(),
      MenuEntry::item("quit", "Quit Ombravista"),
  };
  // Compared field by field rather than entry by entry, so a failure names the kind, text or id at
  // index i; ids are checked only for plain items, since the expected submenu and separator carry
  // no meaningful id.
  const auto menu = core::tray_menu();
  ASSERT_EQ(menu.size(), expected.size());
  for (size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].kind, expected[i].kind);
    EXPECT_EQ(menu[i].text, expected[i].text);
    EXPECT_TRUE(menu[i].enabled);
    if (menu[i].kind == MenuEntry::Kind::Item) {
      EXPECT_EQ(menu[i].id, expected[i].id);
    }
    // Nested entries are compared whole with operator==; for entries without a submenu both lists
    // are empty and the inner loop does nothing.
    ASSERT_EQ(menu[i].entries.size(), expected[i].entries.size());
    for (size_t j = 0; j < menu[i].entries.size(); ++j) EXPECT_EQ(menu[i].entries[j], expected[i].entries[j]) << j;
  }
  EXPECT_EQ(core::kTrayTooltip, "Ombravista - Adaptive Brightness Control");
  // The length is pinned as well as the text, so a change to the tooltip shows up in two checks.
  EXPECT_EQ(core::kTrayTooltip.size(), 40u);
}

TEST(TrayMenuChoice, EachIdDoesItsOwnThing) {
  // One menu id, the actions it must request in order, and the exact stdout it must print; only
  // accepted dim ids print anything.
  struct Case {
    std::string id;
    std::vector<std::string> calls;
    std::string out;
  };
  // The payload keeps a trailing ".0" (1.0, 0.0) while the printed line drops it (1, 0). Every
  // "dim_" in the id is dropped, so "dim_4dim_5" reads as 45 and gives 0.45. One leading "+" and
  // leading zeros are allowed; a minus sign, spaces, decimals, hex, letters, a value above 255 and
  // any case change are ignored.
  std::vector<Case> cases = {
      {"quit", {"exit 0"}, ""},
      {"settings", {"open settings"}, ""},
      {"checkupdates", {"open updates"}, ""},
      // The ten levels of the menu: the payload is the float N/100 in its shortest form.
      {"dim_10", {"emit trayicon-opacity 0.1"}, "Selected dim level: 10% 0.1\n"},
      {"dim_20", {"emit trayicon-opacity 0.2"}, "Selected dim level: 20% 0.2\n"},
      {"dim_30", {"emit trayicon-opacity 0.3"}, "Selected dim level: 30% 0.3\n"},
      {"dim_40", {"emit trayicon-opacity 0.4"}, "Selected dim level: 40% 0.4\n"},
      {"dim_50", {"emit trayicon-opacity 0.5"}, "Selected dim level: 50% 0.5\n"},
      {"dim_60", {"emit trayicon-opacity 0.6"}, "Selected dim level: 60% 0.6\n"},
      {"dim_70", {"emit trayicon-opacity 0.7"}, "Selected dim level: 70% 0.7\n"},
      {"dim_80", {"emit trayicon-opacity 0.8"}, "Selected dim level: 80% 0.8\n"},
      {"dim_90", {"emit trayicon-opacity 0.9"}, "Selected dim level: 90% 0.9\n"},
      {"dim_100", {"emit trayicon-opacity 1.0"}, "Selected dim level: 100% 1\n"},
      // Other numbers a "dim_" id may carry.
      {"dim_0", {"emit trayicon-opacity 0.0"}, "Selected dim level: 0% 0\n"},
      {"dim_255", {"emit trayicon-opacity 2.55"}, "Selected dim level: 255% 2.55\n"},
      {"dim_+5", {"emit trayicon-opacity 0.05"}, "Selected dim level: 5% 0.05\n"},
      {"dim_007", {"emit trayicon-opacity 0.07"}, "Selected dim level: 7% 0.07\n"},
      {"dim_dim_40", {"emit trayicon-opacity 0.4"}, "Selected dim level: 40% 0.4\n"},
      {"dim_4dim_5", {"emit trayicon-opacity 0.45"}, "Selected dim level: 45% 0.45\n"},
      // Ignored: no number from 0 to 255, or no known id at all.
      {"dim_", {}, ""},
      {"dim_256", {}, ""},
      {"dim_99999999999999999999", {}, ""},
      {"dim_-5", {}, ""},
      {"dim_+", {}, ""},
      {"dim_++5", {}, ""},
      {"dim_ 5", {}, ""},
      {"dim_5 ", {}, ""},
      {"dim_3.5", {}, ""},
      {"dim_0x10", {}, ""},
      {"dim_abc", {}, ""},
      {"Dim_30", {}, ""},
      {"dim30", {}, ""},
      {"Quit", {}, ""},
      {"quit ", {}, ""},
      {"Settings", {}, ""},
      {"checkUpdates", {}, ""},
      {"", {}, ""},
  };
  // Each case gets a fresh Recorder and its own stdout capture, so calls and output from one id
  // never reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Recorder r;
    testing::internal::CaptureStdout();
    core::handle_tray_menu_choice(r.actions(), c.id);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(out, c.out);
  }
}

// For every n from 0 to 255 the JSON text must parse as a float, not an integer (so "1.0", not
// "1"), and give back exactly n/100.0f once the parsed double is cast to float.
TEST(TrayMenuChoice, LevelPayloadReadsBackAsTheSameFloat) {
  for (unsigned n = 0; n <= 255; ++n) {
    SCOPED_TRACE(n);
    const float level = static_cast<float>(n) / 100.0f;
    const std::string text = core::dim_level_json(level);
    auto parsed = nlohmann::json::parse(text);
    ASSERT_TRUE(parsed.is_number_float()) << text;
    EXPECT_EQ(static_cast<float>(parsed.get<double>()), level) << text;
    // Shortest: at most two decimals, as N/100 needs no more.
    const auto dot = text.find('.');
    ASSERT_NE(dot, std::string::npos) << text;
    EXPECT_LE(text.size() - dot - 1, 2u) << text;
  }
}

TEST(TrayIconEvent, OnlyALeftReleaseOpensTheSettings) {
  // All cases share id, position and rect, so only kind, button and state vary; button_number
  // defaults from the button (Left 1, Middle 2, otherwise 3) unless a number is given, as with
  // Other(8).
  auto event = [](TrayIconEvent::Kind kind, MouseButton button, MouseButtonState state, unsigned number = 0) {
    TrayIconEvent e;
    e.kind = kind;
    e.id = "tray-7";
    e.position = {1900, 1070};
    e.rect = {{1890, 1060}, {24, 24}};
    e.button = button;
    e.button_number = number ? number : (button == MouseButton::Left ? 1 : button == MouseButton::Middle ? 2 : 3);
    e.state = state;
    return e;
  };
  // The fields every printed event line carries, in the order handle_tray_icon_event prints them.
  const std::string common = "id: \"tray-7\", position: (1900, 1070), rect: { position: (1890, 1060), size: (24, 24) }";
  using K = TrayIconEvent::Kind;
  // Only a Click with the left button in state Up prints "Left click detected!" and opens the
  // settings. Presses, other buttons, double clicks and crossings print only their Event line.
  // DoubleClick lines have no button_state, and Enter, Move and Leave lines have neither button
  // nor state.
  struct Case {
    TrayIconEvent event;
    std::string out;
    std::vector<std::string> calls;
  } cases[] = {
      {event(K::Click, MouseButton::Left, MouseButtonState::Up),
       "Event: Click { " + common + ", button: Left, button_state: Up }\nLeft click detected!\n",
       {"open settings"}},
      {event(K::Click, MouseButton::Left, MouseButtonState::Down),
       "Event: Click { " + common + ", button: Left, button_state: Down }\n",
       {}},
      {event(K::Click, MouseButton::Right, MouseButtonState::Up),
       "Event: Click { " + common + ", button: Right, button_state: Up }\n",
       {}},
      {event(K::Click, MouseButton::Right, MouseButtonState::Down),
       "Event: Click { " + common + ", button: Right, button_state: Down }\n",
       {}},
      {event(K::Click, MouseButton::Middle, MouseButtonState::Up),
       "Event: Click { " + common + ", button: Middle, button_state: Up }\n",
       {}},
      {event(K::Click, MouseButton::Other, MouseButtonState::Up, 8),
       "Event: Click { " + common + ", button: Other(8), button_state: Up }\n",
       {}},
      {event(K::DoubleClick, MouseButton::Left, MouseButtonState::Up),
       "Event: DoubleClick { " + common + ", button: Left }\n",
       {}},
      {event(K::Enter, MouseButton::Left, MouseButtonState::Up), "Event: Enter { " + common + " }\n", {}},
      {event(K::Move, MouseButton::Left, MouseButtonState::Up), "Event: Move { " + common + " }\n", {}},
      {event(K::Leave, MouseButton::Left, MouseButtonState::Up), "Event: Leave { " + common + " }\n", {}},
  };
  // Each case gets a fresh Recorder and capture, as in the menu choice test above.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Recorder r;
    testing::internal::CaptureStdout();
    core::handle_tray_icon_event(r.actions(), c.event);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(SetTrayVisibility, FailsWithoutATrayIcon) {
  // A bare App with the program's dispatcher; nothing is managed on it yet, so no AppTray state
  // exists.
  shell::App app{test_context(), core::dispatch_command, {}};
  // As after a forced-update start: no tray state at all.
  EXPECT_EQ(error_of(core::set_tray_visibility(app, false)), "Tray icon does not exist");
  EXPECT_EQ(error_of(core::set_tray_visibility(app, true)), "Tray icon does not exist");
  // The state without an icon in it.
  app.manage(std::make_shared<core::AppTray>());
  EXPECT_EQ(error_of(core::set_tray_visibility(app, false)), "Tray icon does not exist");
}

// ---------------------------------------------------------------------------------------
// The GTK tray icon on a private display

using test_support::on_path;
using test_support::pump_for;
using test_support::pump_until;
using test_support::run_to_end;
using test_support::spawn;

// The labels of a menu's items, "---" for a separator, "<label> >" for a submenu.
std::vector<std::string> labels_of(GtkWidget* menu) {
  // gtk_container_get_children returns a new list that must be freed here, while the widgets stay
  // owned by the menu. An item can get both suffixes, " >" and then " (disabled)".
  std::vector<std::string> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      out.emplace_back("---");
      continue;
    }
    std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
    if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) label += " >";
    if (!gtk_widget_get_sensitive(w)) label += " (disabled)";
    out.push_back(label);
  }
  g_list_free(children);
  return out;
}

// g_list_nth_data gives nullptr for an index past the end; the returned widget stays owned by the
// menu after the list is freed.
GtkWidget* child_at(GtkWidget* menu, int index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* w = static_cast<GtkWidget*>(g_list_nth_data(children, index));
  g_list_free(children);
  return w;
}

// Display and bus are static, started once per suite and shared by every test; events_ and
// choices_ belong to each test's own fixture object.
class TrayOnDisplay : public ::testing::Test {
 protected:
  // display_ records either a skip reason or a failure when it can't start, and SetUp turns that
  // into a skip or a failure for every test.
  static inline test_support::PrivateDisplay display_;

  static void SetUpTestSuite() {
    // A bus of its own, with no StatusNotifierWatcher of the desktop's on it: these are the
    // XEmbed icon's tests.
    bus_.start();
    // On a failed start the main thread is not marked and nothing else is set up; SetUp then stops
    // each test before it makes any GTK call.
    if (!display_.start(1280, 800)) return;
    // The thread running the suite becomes the main thread, which is what the worker-thread check
    // of set_tray_visibility expects its call to be handed to.
    shell::mark_main_thread();
  }
  static inline test_support::PrivateSessionBus bus_;

  static void TearDownTestSuite() { display_.stop(); }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
  }

  // 2 by 2 pixels at 4 bytes each makes 16 bytes of 0xff; create refuses an rgba buffer of any
  // other size, as the creation test shows.
  static shell::Icon small_icon() {
    shell::Icon icon;
    icon.width = icon.height = 2;
    icon.rgba.assign(16, 0xff);
    return icon;
  }

  // An icon with the program's menu that records what it reports.
  std::shared_ptr<shell::TrayIcon> make_icon(bool menu_on_left_click, shell::Icon image = small_icon()) {
    shell::TrayIconOptions spec;
    spec.icon = std::move(image);
    spec.tooltip = "tip";
    spec.menu = core::tray_menu();
    spec.menu_on_left_click = menu_on_left_click;
    spec.on_event = [this](const TrayIconEvent& e) { events_.push_back(e); };
    spec.on_menu_event = [this](const shell::MenuEvent& e) { choices_.push_back(e.id); };
    auto icon = shell::TrayIcon::create(std::move(spec));
    EXPECT_TRUE(icon.has_value()) << error_of(icon);
    return icon.value_or(nullptr);
  }

  std::vector<TrayIconEvent> events_;
  std::vector<std::string> choices_;
};

// PNG header offsets: 8 signature bytes, then the IHDR chunk's length and type (8 bytes), width
// and height (4 each), so byte 24 is the bit depth, 25 the colour type and 28 the interlace
// method.
TEST_F(TrayOnDisplay, TheEmbeddedImageIsA512SquareRgbaPng) {
  auto bytes = core::assets::tray_png();
  ASSERT_GT(bytes.size(), 8u);
  // 8-bit RGBA, not interlaced, straight from the header.
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
  EXPECT_EQ(bytes[28], 0) << "interlace";
  auto icon = shell::decode_png(bytes);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(icon->width, 512);
  EXPECT_EQ(icon->height, 512);
  ASSERT_EQ(icon->rgba.size(), 512u * 512u * 4u);
  // Rows follow each other with 4 bytes per pixel: (x, y) starts at (y * 512 + x) * 4, e.g. (200,
  // 256) starts at byte 525088.
  auto px = [&](int x, int y) {
    const auto* p = &icon->rgba[(static_cast<size_t>(y) * 512 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(0, 0)[3], 0) << "the corners are clear";
  EXPECT_EQ(px(200, 256), (std::vector<int>{0xf5, 0xa5, 0x24, 255})) << "the bright half of the sun";
  const auto shaded = px(312, 256);
  EXPECT_EQ(shaded[3], 255);
  // The shaded half is checked only against the bright half's channel sum, not against exact
  // values.
  EXPECT_LT(shaded[0] + shaded[1] + shaded[2], 0xf5 + 0xa5 + 0x24) << "the dimmed half is darker";
}

TEST_F(TrayOnDisplay, DecodingRefusesWhatIsNoPngAndAddsAlphaWhereMissing) {
  auto real = core::assets::tray_png();
  const std::string garbage = "this is not a picture at all";
  // The real file cut at 33 bytes keeps the signature and the full IHDR chunk (8 + 4 + 4 + 13 + 4)
  // but no image data.
  struct Case {
    const char* name;
    std::span<const unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()}},
      {"header only", real.first(33)},
      {"cut short", real.first(real.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = shell::decode_png(c.bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_FALSE(decoded.error().empty());
  }

  // An RGB file (no alpha channel): every pixel comes out opaque.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  // The fill colour is packed RGBA; without an alpha channel the low byte is ignored, and decoding
  // must add 0xff as the fourth byte of each of the 6 pixels.
  gdk_pixbuf_fill(rgb, 0x10203000);
  gchar* buffer = nullptr;
  gsize size = 0;
  // gdk_pixbuf_save_to_buffer allocates the buffer; it is freed with g_free right after decoding,
  // before the result is examined.
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(rgb, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(rgb);
  auto decoded = shell::decode_png({reinterpret_cast<const unsigned char*>(buffer), size});
  g_free(buffer);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0x10, 0x20, 0x30, 0xff});
  EXPECT_EQ(decoded->rgba, expected);
}

// A buffer one byte short and a default Icon with no size and no pixels are both refused.
TEST_F(TrayOnDisplay, CreationRefusesAnImageThatIsNotItsSize) {
  shell::TrayIconOptions spec;
  spec.icon = small_icon();
  spec.icon.rgba.pop_back();
  EXPECT_FALSE(shell::TrayIcon::create(spec).has_value());
  spec.icon = {};
  EXPECT_FALSE(shell::TrayIcon::create(spec).has_value());
}

TEST_F(TrayOnDisplay, TheMenuFollowsItsDescriptionAndReportsChoicesById) {
  auto icon = make_icon(false);
  ASSERT_TRUE(icon);
  GtkWidget* menu = icon->gtk_menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(labels_of(menu),
            (std::vector<std::string>{"Dim levels >", "Check for updates", "Settings", "---", "Quit Ombravista"}));
  // Child 0 of the top menu is the "Dim levels" entry; its submenu holds the ten levels.
  GtkWidget* levels = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_at(menu, 0)));
  EXPECT_EQ(labels_of(levels),
            (std::vector<std::string>{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"}));

  // No item has a keyboard accelerator.
  for (GtkWidget* m : {menu, levels}) EXPECT_EQ(gtk_menu_get_accel_group(GTK_MENU(m)), nullptr);

  // All ten levels, then top-level children 1, 2 and 4 (child 3 is the separator); the choices
  // must arrive by id in exactly this order.
  for (int i = 0; i < 10; ++i) gtk_menu_item_activate(GTK_MENU_ITEM(child_at(levels, i)));
  for (int i : {1, 2, 4}) gtk_menu_item_activate(GTK_MENU_ITEM(child_at(menu, i)));
  EXPECT_EQ(choices_, (std::vector<std::string>{"dim_10", "dim_20", "dim_30", "dim_40", "dim_50", "dim_60", "dim_70",
                                                "dim_80", "dim_90", "dim_100", "checkupdates", "settings", "quit"}));
  // The submenu's own entry is no choice.
  choices_.clear();
  // Activating the entry that only holds the submenu reports nothing.
  gtk_menu_item_activate(GTK_MENU_ITEM(child_at(menu, 0)));
  EXPECT_TRUE(choices_.empty());

  shell::TrayIconOptions spec;
  spec.icon = small_icon();
  // A third argument of false makes the item insensitive, which labels_of marks as "(disabled)".
  spec.menu = {MenuEntry::item("a", "A", false), MenuEntry::item("b", "B")};
  auto disabled = shell::TrayIcon::create(spec);
  ASSERT_TRUE(disabled.has_value());
  EXPECT_EQ(labels_of((*disabled)->gtk_menu()), (std::vector<std::string>{"A (disabled)", "B"}));

  // With an empty menu description the icon builds no GtkMenu at all, so gtk_menu() is null.
  spec.menu.clear();
  auto bare = shell::TrayIcon::create(spec);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ((*bare)->gtk_menu(), nullptr);
  EXPECT_NE((*bare)->id(), (*disabled)->id()) << "each icon gets a fresh id";
}

// Sends one synthetic event to the icon's window, as the X server would. For crossings,
// `button` 1 means "into a part of the icon itself"; `mode` is the crossing's kind.
void send(GtkWidget* plug, GdkEventType type, unsigned button = 0, double x = 5, double y = 6,
          GdkCrossingMode mode = GDK_CROSSING_NORMAL) {
  // The window is referenced for each event because gdk_event_free drops that reference; the
  // device is the default seat's pointer. Coordinates go into the root fields only, and the
  // defaults 5, 6 account for the "at 5,6" in the later expectations.
  GdkEvent* ev = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(plug);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
  switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      ev->button.window = GDK_WINDOW(g_object_ref(window));
      ev->button.button = button;
      ev->button.x_root = x;
      ev->button.y_root = y;
      ev->button.time = GDK_CURRENT_TIME;
      break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      ev->crossing.window = GDK_WINDOW(g_object_ref(window));
      ev->crossing.x_root = x;
      ev->crossing.y_root = y;
      ev->crossing.mode = mode;
      // A crossing from or into a child of the window reports detail INFERIOR; one from outside
      // reports ANCESTOR.
      ev->crossing.detail = button ? GDK_NOTIFY_INFERIOR : GDK_NOTIFY_ANCESTOR;
      break;
    case GDK_MOTION_NOTIFY:
      ev->motion.window = GDK_WINDOW(g_object_ref(window));
      ev->motion.x_root = x;
      ev->motion.y_root = y;
      break;
    default: break;
  }
  // gtk_widget_event delivers the event straight away, without the X server, so the handlers have
  // run once send returns.
  gtk_widget_event(plug, ev);
  gdk_event_free(ev);
}

// A short text per event for list comparisons: clicks carry the button number, state and position,
// moves the position; the "?" after the switch covers a kind outside the enum.
std::string brief(const TrayIconEvent& e) {
  switch (e.kind) {
    case TrayIconEvent::Kind::Click:
      return fmt::format("click {} {} at {},{}", e.button_number, e.state == MouseButtonState::Down ? "down" : "up",
                         e.position.x, e.position.y);
    case TrayIconEvent::Kind::DoubleClick: return fmt::format("double {}", e.button_number);
    case TrayIconEvent::Kind::Enter: return "enter";
    case TrayIconEvent::Kind::Move: return fmt::format("move {},{}", e.position.x, e.position.y);
    case TrayIconEvent::Kind::Leave: return "leave";
  }
  return "?";
}

// Converts every recorded event with brief, keeping their order.
std::vector<std::string> briefs(const std::vector<TrayIconEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(brief(e));
  return out;
}

// From the sends below only 14 tray events come out: the INFERIOR enter, the repeated enter and
// leave, and the GTK grab crossings give none. A press, release, press, double press and release
// give down, up, down, double, up. A crossing that ends another window's grab counts as enter, one
// that starts it as leave.
TEST_F(TrayOnDisplay, PointerEventsBecomeTrayEvents) {
  auto icon = make_icon(false);
  ASSERT_TRUE(icon);
  GtkWidget* plug = icon->gtk_plug();
  ASSERT_TRUE(plug);
  // The icon's window exists before any tray host has taken it, which send needs.
  ASSERT_TRUE(gtk_widget_get_realized(plug));

  send(plug, GDK_ENTER_NOTIFY);
  send(plug, GDK_MOTION_NOTIFY, 0, 7, 8);
  send(plug, GDK_ENTER_NOTIFY, 1);  // into a part of the icon: no crossing of the icon
  send(plug, GDK_ENTER_NOTIFY);     // inside already
  // GTK's own crossings around its grabs: the pointer did not move.
  send(plug, GDK_LEAVE_NOTIFY, 0, 5, 6, GDK_CROSSING_GTK_GRAB);
  send(plug, GDK_ENTER_NOTIFY, 0, 5, 6, GDK_CROSSING_GTK_UNGRAB);
  // A double click as X reports it, then buttons other than the left one.
  send(plug, GDK_BUTTON_PRESS, 1, 10, 20);
  send(plug, GDK_BUTTON_RELEASE, 1, 10, 20);
  send(plug, GDK_BUTTON_PRESS, 1, 10, 20);
  send(plug, GDK_2BUTTON_PRESS, 1, 10, 20);
  send(plug, GDK_BUTTON_RELEASE, 1, 10, 20);
  send(plug, GDK_BUTTON_PRESS, 2);
  send(plug, GDK_BUTTON_RELEASE, 2);
  send(plug, GDK_BUTTON_PRESS, 8);
  send(plug, GDK_BUTTON_RELEASE, 8);
  send(plug, GDK_LEAVE_NOTIFY);
  send(plug, GDK_LEAVE_NOTIFY);  // outside already
  // A grab by another window (an open menu) takes the pointer away from the icon, and
  // its end gives it back.
  send(plug, GDK_ENTER_NOTIFY, 0, 5, 6, GDK_CROSSING_UNGRAB);
  send(plug, GDK_LEAVE_NOTIFY, 0, 5, 6, GDK_CROSSING_GRAB);
  EXPECT_EQ(briefs(events_),
            (std::vector<std::string>{"enter", "move 7,8", "click 1 down at 10,20", "click 1 up at 10,20",
                                      "click 1 down at 10,20", "double 1", "click 1 up at 10,20", "click 2 down at 5,6",
                                      "click 2 up at 5,6", "click 8 down at 5,6", "click 8 up at 5,6", "leave", "enter",
                                      "leave"}));
  // Index 2 is the first left press, 7 the middle button's press and 9 the press of button 8.
  ASSERT_GE(events_.size(), 12u);
  EXPECT_EQ(events_[2].button, MouseButton::Left);
  EXPECT_EQ(events_[7].button, MouseButton::Middle);
  EXPECT_EQ(events_[9].button, MouseButton::Other);
  for (const auto& e : events_) EXPECT_EQ(e.id, icon->id());

  // Without a tray host the icon has no place on the screen.
  EXPECT_EQ(events_[0].rect, shell::IconRect{});
  EXPECT_FALSE(gtk_widget_get_visible(icon->gtk_menu())) << "no click so far opens the menu";
}

TEST_F(TrayOnDisplay, TheRightButtonOpensTheMenuAndTheLeftOneOnlyWhenAsked) {
  // Both settings run in one fixture, so events_ is cleared at the end of each pass.
  for (bool on_left : {false, true}) {
    SCOPED_TRACE(on_left ? "menu on left click" : "no menu on left click");
    auto icon = make_icon(on_left);
    ASSERT_TRUE(icon);
    GtkWidget* plug = icon->gtk_plug();
    ASSERT_TRUE(plug);
    GtkWidget* menu = icon->gtk_menu();

    // The press alone decides whether the left button opens the menu; it is closed again before
    // the release so the right-button check starts from a closed menu.
    send(plug, GDK_BUTTON_PRESS, 1);
    EXPECT_EQ(gtk_widget_get_visible(menu), on_left);
    gtk_menu_popdown(GTK_MENU(menu));
    send(plug, GDK_BUTTON_RELEASE, 1);

    send(plug, GDK_BUTTON_PRESS, 3);
    EXPECT_TRUE(gtk_widget_get_visible(menu));
    gtk_menu_popdown(GTK_MENU(menu));
    // Both presses were reported, whatever they opened.
    EXPECT_EQ(briefs(events_),
              (std::vector<std::string>{"click 1 down at 5,6", "click 1 up at 5,6", "click 3 down at 5,6"}));
    events_.clear();
  }
}

// Covers the managed icon end to end: its tooltip, menu, image and click handling, then hiding and
// showing through set_tray_visibility from this thread and from a worker.
TEST_F(TrayOnDisplay, CreateTrayManagesTheIconAndSetTrayVisibilityShowsAndHidesIt) {
  shell::App app{test_context(), core::dispatch_command, {}};
  ASSERT_TRUE(core::create_tray(app).has_value());
  auto tray = app.try_state<core::AppTray>();
  ASSERT_TRUE(tray);
  ASSERT_TRUE(tray->icon);
  GtkStatusIcon* status = tray->icon->gtk_status_icon();
  EXPECT_TRUE(gtk_status_icon_get_visible(status)) << "visible from its creation";
  gchar* tip = gtk_status_icon_get_tooltip_text(status);
  EXPECT_STREQ(tip, "Ombravista - Adaptive Brightness Control");
  g_free(tip);
  EXPECT_EQ(labels_of(tray->icon->gtk_menu()),
            (std::vector<std::string>{"Dim levels >", "Check for updates", "Settings", "---", "Quit Ombravista"}));
  // The embedded image, as GTK holds it.
  GdkPixbuf* shown = gtk_status_icon_get_pixbuf(status);
  ASSERT_TRUE(shown);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 512);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(shown));

  // Clicks reach the program's handler; the menu opens on the right button only.
  GtkWidget* plug = tray->icon->gtk_plug();
  ASSERT_TRUE(plug);
  testing::internal::CaptureStdout();
  send(plug, GDK_BUTTON_PRESS, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can only match at the very start, so this checks that the output begins
  // with the icon's id.
  EXPECT_EQ(out.rfind("Event: Click { id: \"" + tray->icon->id() + "\"", 0), 0u) << out;
  EXPECT_NE(out.find("button: Left, button_state: Down }"), std::string::npos) << out;
  EXPECT_FALSE(gtk_widget_get_visible(tray->icon->gtk_menu())) << "a left click opens no menu";
  testing::internal::CaptureStdout();
  send(plug, GDK_BUTTON_PRESS, 3);
  // The right press's output is captured only to keep it out of the test log.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(gtk_widget_get_visible(tray->icon->gtk_menu()));
  gtk_menu_popdown(GTK_MENU(tray->icon->gtk_menu()));

  ASSERT_TRUE(core::set_tray_visibility(app, false).has_value());
  EXPECT_FALSE(gtk_status_icon_get_visible(status));
  // A repeated hide succeeds, so the call does not depend on the icon's current state.
  ASSERT_TRUE(core::set_tray_visibility(app, false).has_value()) << "hiding a hidden icon is no error";
  ASSERT_TRUE(core::set_tray_visibility(app, true).has_value());
  EXPECT_TRUE(gtk_status_icon_get_visible(status));

  // From another thread the change is made on the main thread while the caller waits.
  shell::set_main_loop_running(true);
  std::optional<std::expected<void, std::string>> from_worker;
  std::thread worker([&] { from_worker = core::set_tray_visibility(app, false); });
  EXPECT_TRUE(pump_until([&] { return from_worker.has_value(); }));
  worker.join();
  shell::set_main_loop_running(false);
  ASSERT_TRUE(from_worker && from_worker->has_value());
  EXPECT_FALSE(gtk_status_icon_get_visible(status));

  // A choice in the real menu reaches the program's handler.
  GtkWidget* levels = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_at(tray->icon->gtk_menu(), 0)));
  testing::internal::CaptureStdout();
  // Child 2 of the levels submenu is "30%", so the handler prints 30% and 0.3.
  gtk_menu_item_activate(GTK_MENU_ITEM(child_at(levels, 2)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Selected dim level: 30% 0.3\n");
  // The event it sent is delivered on the main loop: let it run while the app exists.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// With a real tray host: the icon is embedded, and pointer moves and clicks made with
// xdotool arrive as tray events; a right click opens the menu and "30%" is chosen in it.
TEST_F(TrayOnDisplay, RealClicksThroughATrayHost) {
  // A real tray host and xdotool are needed; without either the test is skipped, not failed.
  if (!on_path("trayer") || !on_path("xdotool")) GTEST_SKIP() << "trayer or xdotool is not installed";
  auto image = shell::decode_png(core::assets::tray_png());
  ASSERT_TRUE(image.has_value());
  auto icon = make_icon(false, std::move(*image));
  ASSERT_TRUE(icon);
  // trayer is placed at the top left of the private screen with a 32-pixel height.
  pid_t trayer = spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                        "--SetDockType", "false", "--SetPartialStrut", "false"},
                       true);
  ASSERT_GT(trayer, 0);
  // The destructor ends trayer when the test leaves this scope, including an early return from a
  // failed ASSERT.
  struct Stop {
    pid_t pid;
    ~Stop() { test_support::end_process(pid); }
  } stop{trayer};

  // An empty result from is_embedded counts as not yet embedded, so the wait goes on until the
  // host reports it.
  ASSERT_TRUE(pump_until([&] { return icon->is_embedded().value_or(false); })) << "the tray host did not take the icon";
  GdkRectangle area{};
  // The wait ends only once the icon has a place at least 16 wide and its window is mapped, so
  // clicks at its centre can reach it.
  ASSERT_TRUE(pump_until([&] {
    return gtk_status_icon_get_geometry(icon->gtk_status_icon(), nullptr, &area, nullptr) && area.width >= 16 &&
           gtk_widget_get_mapped(icon->gtk_plug());
  })) << "the icon has no place in the tray";
  // The 512-pixel image is scaled to the tray, not the tray grown to the image.
  EXPECT_LE(area.width, 64);
  EXPECT_LE(area.height, 64);
  // The pointer is aimed at the centre of the icon's place, e.g. a 24-pixel area at x 0 gives x
  // 12.
  const int cx = area.x + area.width / 2, cy = area.y + area.height / 2;
  auto xdo = [](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_to_end(args);
  };

  // --sync makes xdotool wait until the pointer has actually moved before it returns.
  ASSERT_EQ(xdo({"mousemove", "--sync", std::to_string(cx), std::to_string(cy)}), 0);
  ASSERT_TRUE(pump_until([&] {
    for (const auto& e : events_)
      if (e.kind == TrayIconEvent::Kind::Move) return true;
    return false;
  })) << "no Move event";
  // Moving onto the icon reports Enter before any Move.
  EXPECT_EQ(events_.front().kind, TrayIconEvent::Kind::Enter);

  events_.clear();
  ASSERT_EQ(xdo({"click", "1"}), 0);
  ASSERT_TRUE(pump_until([&] {
    for (const auto& e : events_)
      if (e.kind == TrayIconEvent::Kind::Click && e.state == MouseButtonState::Up) return true;
    return false;
  }));
  std::vector<std::string> clicks;
  for (const auto& e : events_)
    if (e.kind == TrayIconEvent::Kind::Click) clicks.push_back(brief(e));
  const std::string at = fmt::format(" at {},{}", cx, cy);
  // Both the press and the release carry the pointer's position, which is the icon's centre.
  EXPECT_EQ(clicks, (std::vector<std::string>{"click 1 down" + at, "click 1 up" + at}));
  // Each event carries the icon's place in the tray (which may still have grown since).
  GdkRectangle now{};
  ASSERT_TRUE(gtk_status_icon_get_geometry(icon->gtk_status_icon(), nullptr, &now, nullptr));
  // The latest event's rect must equal the icon's current place, read after the click.
  EXPECT_EQ(events_.back().rect, (shell::IconRect{{now.x, now.y}, {now.width, now.height}}));
  EXPECT_FALSE(gtk_widget_get_visible(icon->gtk_menu())) << "a left click opens no menu";

  // A right click opens the menu; the pointer then goes through "Dim levels" to "30%".
  ASSERT_EQ(xdo({"click", "3"}), 0);
  GtkWidget* menu = icon->gtk_menu();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(menu); })) << "the menu did not open";
  // An item's centre on the screen: the origin of its toplevel window, plus the item's offset
  // inside that window, plus half its allocation.
  auto centre_of = [](GtkWidget* item) {
    GtkWidget* top = gtk_widget_get_toplevel(item);
    int ox = 0, oy = 0, x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(item, top, 0, 0, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(item, &a);
    return std::pair{ox + x + a.width / 2, oy + y + a.height / 2};
  };
  // Let the menu settle at its place before reading it.
  pump_for(300ms);
  // Hovering "Dim levels" opens its submenu, which then gets its own place to measure.
  auto [dx, dy] = centre_of(child_at(menu, 0));
  ASSERT_EQ(xdo({"mousemove", "--sync", std::to_string(dx), std::to_string(dy)}), 0);
  GtkWidget* levels = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_at(menu, 0)));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(levels); })) << "the submenu did not open";
  pump_for(300ms);
  auto [lx, ly] = centre_of(child_at(levels, 2));
  // Along the submenu's row first, so the pointer never crosses another entry.
  ASSERT_EQ(xdo({"mousemove", "--sync", std::to_string(lx), std::to_string(dy)}), 0);
  ASSERT_EQ(xdo({"mousemove", "--sync", std::to_string(lx), std::to_string(ly)}), 0);
  pump_for(200ms);
  ASSERT_EQ(xdo({"click", "1"}), 0);
  ASSERT_TRUE(pump_until([&] { return !choices_.empty(); })) << "no menu choice";
  EXPECT_EQ(choices_, (std::vector<std::string>{"dim_30"}));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(menu); })) << "the menu closes after a choice";

  // Hidden, the icon leaves the tray; shown, it comes back.
  ASSERT_TRUE(icon->set_visible(false).has_value());
  // Here an empty result counts as still embedded, so the wait ends only on a definite false.
  EXPECT_TRUE(pump_until([&] { return !icon->is_embedded().value_or(true); }));
  ASSERT_TRUE(icon->set_visible(true).has_value());
  EXPECT_TRUE(pump_until([&] { return icon->is_embedded().value_or(false); }));
}

}  // namespace
