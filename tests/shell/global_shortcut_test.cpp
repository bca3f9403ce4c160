// The X11 shortcut facility, driven through a private Xvfb server with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/global_shortcut.h"
#include "support/x_display.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace shell {
namespace {

using namespace std::chrono_literals;

// Without any display (gtk_init never ran) the facility exists but grabs nothing.
TEST(GlobalShortcutsNoDisplay, RegisteringIsRefused) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "a display is open in this process already";
  int reports = 0;
  GlobalShortcuts shortcuts([&](const std::string&, ShortcutState) { ++reports; });
  auto result = shortcuts.register_shortcut(*parse_shortcut("control+ArrowUp"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "global shortcuts are not supported on this display");
  EXPECT_FALSE(shortcuts.is_registered(*parse_shortcut("control+ArrowUp")));
  EXPECT_TRUE(shortcuts.unregister_all().has_value());
  EXPECT_FALSE(shortcuts.unregister(*parse_shortcut("control+ArrowUp")).has_value());
  EXPECT_EQ(reports, 0);
}

// ---------------------------------------------------------------------------------------
// The facility on a real X server

using test_support::pump_until;
using test_support::run_to_end;

struct Report {
  std::string text;
  ShortcutState state;
  friend bool operator==(const Report&, const Report&) = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << r.text << (r.state == ShortcutState::Pressed ? " pressed" : " released");
}

Report pressed(std::string text) { return {std::move(text), ShortcutState::Pressed}; }
Report released(std::string text) { return {std::move(text), ShortcutState::Released}; }

Shortcut sc(const char* text) {
  auto parsed = parse_shortcut(text);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  return parsed.value_or(Shortcut{});
}

// Counts every KeyPress of one keycode that reaches the root window, repeats included,
// through a root-window filter attached for the counter's lifetime.
struct RawKeyPressCounter {
  unsigned keycode = 0;
  int count = 0;
  explicit RawKeyPressCounter(unsigned code) : keycode(code) {
    gdk_window_add_filter(gdk_get_default_root_window(), &filter, this);
  }
  ~RawKeyPressCounter() { gdk_window_remove_filter(gdk_get_default_root_window(), &filter, this); }
  RawKeyPressCounter(const RawKeyPressCounter&) = delete;
  RawKeyPressCounter& operator=(const RawKeyPressCounter&) = delete;
  static GdkFilterReturn filter(GdkXEvent* xev, GdkEvent*, gpointer data) {
    auto* self = static_cast<RawKeyPressCounter*>(data);
    auto* ev = static_cast<XEvent*>(xev);
    if (ev->type == KeyPress && ev->xkey.keycode == self->keycode) ++self->count;
    return GDK_FILTER_CONTINUE;
  }
};

// One private Xvfb for the whole suite, the GTK display opened on it. Each test gets a
// facility with "control+ArrowDown" registered as a marker: its release, sent last by the
// same xdotool run, proves that every earlier key event has been handled, so the absence
// of a report can be checked without waiting for a time.
class X11Shortcuts : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;

  static void SetUpTestSuite() {
    if (!display_.start(1280, 800, {"xdotool"})) return;
    // Fast auto-repeat, so a key held for a second repeats many times.
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XAutoRepeatOn(dpy);
    XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 200, 20);
    XSync(dpy, False);
  }

  static void TearDownTestSuite() { display_.stop(); }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
    make_facility();
  }

  void make_facility() {
    shortcuts_ = std::make_unique<GlobalShortcuts>([this](const std::string& text, ShortcutState state) {
      reports_.push_back({text, state});
      if (on_report_) on_report_(text, state);
    });
    ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowDown")).has_value());
  }

  void TearDown() override { shortcuts_.reset(); }

  static Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  static unsigned keycode(KeySym sym) { return XKeysymToKeycode(xdisplay(), sym); }
  // True when a fresh client can grab the key with exactly `mods`: nobody holds it.
  static bool grab_is_free(KeySym sym, unsigned mods) {
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) return false;
    static int error;
    error = 0;
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent* e) -> int {
      error = e->error_code;
      return 0;
    });
    XGrabKey(probe, XKeysymToKeycode(probe, sym), mods, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync);
    XSync(probe, False);
    XSetErrorHandler(previous);
    XCloseDisplay(probe);
    return error == 0;
  }
  static std::vector<unsigned> lock_variants() {
    const unsigned num_lock = XkbKeysymToModifiers(xdisplay(), XK_Num_Lock);
    return {0, LockMask, num_lock, num_lock | LockMask};
  }

  static unsigned locked_mods() {
    XkbStateRec state{};
    XkbGetState(xdisplay(), XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

  // Runs xdotool with `args`, then the marker, and returns the reports other than the
  // marker's once the marker's release has come.
  std::vector<Report> send(std::vector<std::string> args) {
    reports_.clear();
    args.insert(args.begin(), "xdotool");
    for (const char* a : {"key", "ctrl+Down"}) args.emplace_back(a);
    EXPECT_EQ(run_to_end(args), 0);
    EXPECT_TRUE(pump_until([&] { return !reports_.empty() && reports_.back() == released("control+ArrowDown"); }))
        << "the marker was not reported";
    std::vector<Report> out;
    for (const auto& r : reports_)
      if (r.text != "control+ArrowDown") out.push_back(r);
    return out;
  }

  std::unique_ptr<GlobalShortcuts> shortcuts_;
  std::vector<Report> reports_;
  std::function<void(const std::string&, ShortcutState)> on_report_;
};

struct PressCase {
  const char* registered;
  std::vector<std::string> xdotool;
  const char* reported;  // nullptr: nothing is reported
};

TEST_F(X11Shortcuts, ReportsPressAndReleaseWithCanonicalText) {
  const PressCase cases[] = {
      {"control+ArrowUp", {"key", "ctrl+Up"}, "control+ArrowUp"},
      {"control+arrowup", {"keydown", "ctrl+Up", "keyup", "ctrl+Up"}, "control+ArrowUp"},
      // The modifier let go before the key: the release still belongs to the shortcut.
      {"control+ArrowUp", {"keydown", "ctrl", "keydown", "Up", "keyup", "ctrl", "keyup", "Up"}, "control+ArrowUp"},
      {"Control+Alt+Shift+KeyD", {"key", "ctrl+alt+shift+d"}, "shift+control+alt+KeyD"},
      {"shift+control+keyq", {"key", "shift+ctrl+q"}, "shift+control+KeyQ"},
      {"super+up", {"key", "super+Up"}, "super+ArrowUp"},
      {"f5", {"key", "F5"}, "F5"},
      {"alt+1", {"key", "alt+1"}, "alt+Digit1"},
      // Modifiers must match exactly.
      {"control+ArrowUp", {"key", "Up"}, nullptr},
      {"control+ArrowUp", {"key", "shift+ctrl+Up"}, nullptr},
      {"control+ArrowUp", {"key", "ctrl+alt+Up"}, nullptr},
      {"shift+control+KeyQ", {"key", "ctrl+q"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registered) + " / " + c.xdotool[1]);
    ASSERT_TRUE(shortcuts_->register_shortcut(sc(c.registered)).has_value());
    std::vector<Report> expected;
    if (c.reported) expected = {pressed(c.reported), released(c.reported)};
    EXPECT_EQ(send(c.xdotool), expected);
    ASSERT_TRUE(shortcuts_->unregister(sc(c.registered)).has_value());
  }
}

TEST_F(X11Shortcuts, HeldKeyGivesOnePressAndOneRelease) {
  // The facility's filter removes the events it handles: count through a filter that is
  // added, and so runs, before it.
  shortcuts_.reset();
  RawKeyPressCounter raw(keycode(XK_Up));
  make_facility();
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());

  EXPECT_EQ(send({"keydown", "ctrl+Up", "sleep", "1", "keyup", "ctrl+Up"}),
            (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
  EXPECT_GT(raw.count, 5) << "the server did not repeat the held key; the case proves nothing";
  shortcuts_.reset();  // before the counter's filter goes
}

TEST_F(X11Shortcuts, ReRegisteringWhileHeldGivesNoSecondPress) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  // As the program does after every step: drop all shortcuts and register them again
  // while the key is still down; the repeats that follow are not new presses.
  on_report_ = [this](const std::string& text, ShortcutState state) {
    if (text != "control+ArrowUp" || state != ShortcutState::Pressed) return;
    EXPECT_TRUE(shortcuts_->unregister_all().has_value());
    EXPECT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowDown")).has_value());
    EXPECT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  };
  EXPECT_EQ(send({"keydown", "ctrl+Up", "sleep", "1", "keyup", "ctrl+Up"}),
            (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
}

TEST_F(X11Shortcuts, ReleaseWhileUnregisteredIsDropped) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  ASSERT_EQ(run_to_end({"xdotool", "keydown", "ctrl+Up"}), 0);
  ASSERT_TRUE(pump_until([&] { return reports_ == std::vector<Report>{pressed("control+ArrowUp")}; }));
  ASSERT_TRUE(shortcuts_->unregister(sc("control+ArrowUp")).has_value());
  EXPECT_EQ(send({"keyup", "ctrl+Up"}), std::vector<Report>{});
  // Unregistered, a press reports nothing either.
  EXPECT_EQ(send({"key", "ctrl+Up"}), std::vector<Report>{});
}

TEST_F(X11Shortcuts, HandlerMayUnregisterEverything) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  on_report_ = [this](const std::string& text, ShortcutState) {
    if (text == "control+ArrowUp") {
      EXPECT_TRUE(shortcuts_->unregister_all().has_value());
      EXPECT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowDown")).has_value());
    }
  };
  EXPECT_EQ(send({"key", "ctrl+Up"}), std::vector<Report>{pressed("control+ArrowUp")});
  EXPECT_FALSE(shortcuts_->is_registered(sc("control+ArrowUp")));
}

TEST_F(X11Shortcuts, LockKeysOnStillTrigger) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  const unsigned num_lock = XkbKeysymToModifiers(xdisplay(), XK_Num_Lock);
  ASSERT_NE(num_lock, 0u);
  struct LockCase {
    const char* name;
    std::vector<std::string> keys;
    unsigned mods;
  };
  const LockCase cases[] = {
      {"NumLock", {"Num_Lock"}, num_lock},
      {"CapsLock", {"Caps_Lock"}, LockMask},
      {"NumLock and CapsLock", {"Num_Lock", "Caps_Lock"}, num_lock | LockMask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& k : c.keys) ASSERT_EQ(run_to_end({"xdotool", "key", k}), 0);
    ASSERT_EQ(locked_mods(), c.mods);
    EXPECT_EQ(send({"key", "ctrl+Up"}), (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
    for (const auto& k : c.keys) ASSERT_EQ(run_to_end({"xdotool", "key", k}), 0);
    ASSERT_EQ(locked_mods(), 0u);
  }
}

TEST_F(X11Shortcuts, ShortcutHeldByAnotherClientIsRefused) {
  const unsigned num_lock = XkbKeysymToModifiers(xdisplay(), XK_Num_Lock);
  struct TakenCase {
    const char* name;
    unsigned variant;  // the lock state the other client grabbed
  };
  const TakenCase cases[] = {{"plain", 0}, {"with NumLock", num_lock}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window root = DefaultRootWindow(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Up), ControlMask | c.variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto result = shortcuts_->register_shortcut(sc("control+ArrowUp"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "control+ArrowUp is already taken by another program");
    EXPECT_FALSE(shortcuts_->is_registered(sc("control+ArrowUp")));

    // Nothing of the refused shortcut is left grabbed by this process, the marker still
    // works, and a plain press goes to the other client when it holds that variant.
    for (unsigned variant : lock_variants()) {
      if (variant == c.variant) continue;
      EXPECT_TRUE(grab_is_free(XK_Up, ControlMask | variant)) << variant;
    }
    EXPECT_EQ(send({"key", "ctrl+Up"}), std::vector<Report>{});
    if (c.variant == 0) {
      // Skip what is not a key event (MappingNotify when the server switches keyboards).
      XEvent ev{};
      ASSERT_TRUE(pump_until([&] {
        while (XPending(other) > 0) {
          XNextEvent(other, &ev);
          if (ev.type == KeyPress) return true;
        }
        return false;
      }));
      EXPECT_EQ(ev.xkey.keycode, keycode(XK_Up));
    }
    XCloseDisplay(other);

    // Once the other client is gone, the same shortcut registers and reports.
    ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
    EXPECT_EQ(send({"key", "ctrl+Up"}), (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
    ASSERT_TRUE(shortcuts_->unregister(sc("control+ArrowUp")).has_value());
  }
}

TEST_F(X11Shortcuts, RefusesDuplicatesAndKeysOffTheKeyboard) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  struct RefusalCase {
    Shortcut shortcut;
    const char* message;
  };
  const RefusalCase cases[] = {
      {sc("ctrl+up"), "control+ArrowUp is already registered"},
      {sc("control+ArrowDown"), "control+ArrowDown is already registered"},
      {{.control = true, .code = "Bogus"}, "control+Bogus: unknown key code \"Bogus\""},
      {sc("control+F13"), "control+F13: the key F13 is not on this keyboard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto result = shortcuts_->register_shortcut(c.shortcut);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.message);
  }
  // Two code values on one X key: the second is refused, the first stays.
  if (keycode(XF86XK_AudioPlay) != 0) {
    ASSERT_TRUE(shortcuts_->register_shortcut(sc("mediaplay")).has_value());
    auto result = shortcuts_->register_shortcut(sc("mediaplaypause"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "MediaPlayPause is the same key combination as MediaPlay, which is registered");
    EXPECT_TRUE(shortcuts_->is_registered(sc("mediaplay")));
    EXPECT_FALSE(shortcuts_->is_registered(sc("mediaplaypause")));
  }
  // The refusals changed nothing.
  EXPECT_EQ(send({"key", "ctrl+Up"}), (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
}

TEST_F(X11Shortcuts, UnregisterAndUnregisterAll) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("f5")).has_value());
  EXPECT_TRUE(shortcuts_->is_registered(sc("F5")));

  ASSERT_TRUE(shortcuts_->unregister(sc("F5")).has_value());
  EXPECT_FALSE(shortcuts_->is_registered(sc("F5")));
  for (unsigned variant : lock_variants()) EXPECT_TRUE(grab_is_free(XK_F5, variant)) << variant;
  auto again = shortcuts_->unregister(sc("F5"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "F5 is not registered");
  EXPECT_EQ(send({"key", "F5", "key", "ctrl+Up"}),
            (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));

  ASSERT_TRUE(shortcuts_->unregister_all().has_value());
  EXPECT_FALSE(shortcuts_->is_registered(sc("control+ArrowUp")));
  EXPECT_FALSE(shortcuts_->is_registered(sc("control+ArrowDown")));
  for (unsigned variant : lock_variants()) {
    EXPECT_TRUE(grab_is_free(XK_Up, ControlMask | variant)) << variant;
    EXPECT_TRUE(grab_is_free(XK_Down, ControlMask | variant)) << variant;
  }
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowDown")).has_value());  // the marker
  EXPECT_EQ(send({"key", "ctrl+Up"}), std::vector<Report>{});
}

TEST_F(X11Shortcuts, DestroyingReleasesTheGrabs) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  for (unsigned variant : lock_variants()) EXPECT_FALSE(grab_is_free(XK_Up, ControlMask | variant)) << variant;
  shortcuts_.reset();
  // Another client can take the combination now.
  for (unsigned variant : lock_variants()) EXPECT_TRUE(grab_is_free(XK_Up, ControlMask | variant)) << variant;
}

// A grab taken inside this process while the key is down diverts the key's release event;
// the release is still reported, and the key works again afterwards.
TEST_F(X11Shortcuts, ReleaseIsReportedWhenItsEventGoesElsewhere) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  ASSERT_EQ(run_to_end({"xdotool", "keydown", "ctrl+Up"}), 0);
  ASSERT_TRUE(pump_until([&] { return reports_ == std::vector<Report>{pressed("control+ArrowUp")}; }));

  Display* dpy = xdisplay();
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(dpy, win);
  XSync(dpy, False);
  ASSERT_EQ(XGrabKeyboard(dpy, win, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(dpy, False);
  ASSERT_EQ(run_to_end({"xdotool", "keyup", "ctrl+Up"}), 0);
  EXPECT_TRUE(pump_until([&] { return reports_.size() >= 2; }));
  EXPECT_EQ(reports_, (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
  XUngrabKeyboard(dpy, CurrentTime);
  XDestroyWindow(dpy, win);
  XSync(dpy, False);

  EXPECT_EQ(send({"key", "ctrl+Up"}), (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp")}));
}

// A toplevel that has the keyboard focus, with the focus changes GTK tells it of.
struct FocusedWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  int outs = 0;
  int ins = 0;
  FocusedWindow() {
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       ++static_cast<FocusedWindow*>(d)->outs;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       ++static_cast<FocusedWindow*>(d)->ins;
                       return FALSE;
                     }),
                     this);
    gtk_widget_show(window);
  }
  ~FocusedWindow() { gtk_widget_destroy(window); }
  FocusedWindow(const FocusedWindow&) = delete;
  FocusedWindow& operator=(const FocusedWindow&) = delete;
  Window xid() const { return GDK_WINDOW_XID(gtk_widget_get_window(window)); }
  bool active() const { return gtk_window_is_active(GTK_WINDOW(window)); }
  // Gives it the focus (no window manager: GTK sets it itself) and forgets what came before.
  bool focus() {
    gtk_window_present(GTK_WINDOW(window));
    const bool ok = pump_until([&] { return active(); });
    outs = ins = 0;
    return ok;
  }
};

// Pressing a shortcut grabs the keyboard for as long as its key is down, which tells the
// focused window that it lost the focus and got it back; the facility keeps those two
// changes from GTK (a web view repaints on each). Other grabs and real focus moves reach
// the window as before.
TEST_F(X11Shortcuts, ShortcutPressLeavesTheFocusWhereItIs) {
  ASSERT_TRUE(shortcuts_->register_shortcut(sc("control+ArrowUp")).has_value());
  FocusedWindow first;
  ASSERT_TRUE(first.focus());

  // Press and release, twice, the marker's press included.
  EXPECT_EQ(send({"key", "ctrl+Up", "key", "ctrl+Up"}),
            (std::vector<Report>{pressed("control+ArrowUp"), released("control+ArrowUp"), pressed("control+ArrowUp"),
                                 released("control+ArrowUp")}));
  EXPECT_EQ(first.outs, 0);
  EXPECT_EQ(first.ins, 0);
  EXPECT_TRUE(first.active());

  // Another client's keyboard grab is a focus change the window hears of.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] { return first.outs == 1 && !first.active(); }));
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] { return first.ins == 1 && first.active(); }));
  XCloseDisplay(other);

  // The focus moved to another window while the shortcut is held: the first one hears of
  // its loss, the second ends with the focus.
  FocusedWindow second;
  ASSERT_TRUE(first.focus());
  reports_.clear();
  ASSERT_EQ(run_to_end({"xdotool", "keydown", "ctrl+Up"}), 0);
  ASSERT_TRUE(pump_until([&] { return reports_ == std::vector<Report>{pressed("control+ArrowUp")}; }));
  XSetInputFocus(xdisplay(), second.xid(), RevertToParent, CurrentTime);
  XSync(xdisplay(), False);
  EXPECT_EQ(send({"keyup", "ctrl+Up"}), std::vector<Report>{released("control+ArrowUp")});
  EXPECT_TRUE(pump_until([&] { return second.active(); }));
  EXPECT_FALSE(first.active());
  EXPECT_EQ(first.outs, 1);
}

TEST_F(X11Shortcuts, OtherThreadsAreRefused) {
  auto error_of = [](const std::expected<void, std::string>& r) { return r ? std::string() : r.error(); };
  std::string reg, unreg, unreg_all;
  std::thread worker([&] {
    reg = error_of(shortcuts_->register_shortcut(sc("control+ArrowUp")));
    unreg = error_of(shortcuts_->unregister(sc("control+ArrowDown")));
    unreg_all = error_of(shortcuts_->unregister_all());
  });
  worker.join();
  EXPECT_EQ(reg, "global shortcuts must be used on the GTK main thread");
  EXPECT_EQ(unreg, reg);
  EXPECT_EQ(unreg_all, reg);
  EXPECT_FALSE(shortcuts_->is_registered(sc("control+ArrowUp")));
  EXPECT_TRUE(shortcuts_->is_registered(sc("control+ArrowDown")));
}

}  // namespace
}  // namespace shell
