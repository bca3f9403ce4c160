// Windows kept on top, on a private Xvfb server: they are unmanaged, stand in their order
// (tiers, and directly below the window they are kept below), go back on top whenever an
// ordinary window of another program ends above them, and leave other programs' unmanaged
// windows (menus, a screen locker) and each other's restacking alone. Under openbox they get
// no frame and a window the window manager raises and activates goes below them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ranges>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "shell/stacking.h"
#include "support/x_display.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

::Window xid(GtkWidget* w) { return gdk_x11_window_get_xid(gtk_widget_get_window(w)); }

// The root's children, bottom first, as the server has them now.
std::vector<::Window> stack() {
  Display* dpy = xdisplay();
  XSync(dpy, False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<::Window> out;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return out;
  out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

int stacking_index(::Window w) {
  const auto s = stack();
  const auto it = std::find(s.begin(), s.end(), w);
  return it == s.end() ? -1 : static_cast<int>(it - s.begin());
}

// Another program: its own connection to the display, with a window of its own.
class OtherProgram {
 public:
  OtherProgram() : dpy_(XOpenDisplay(DisplayString(xdisplay()))) {}
  ~OtherProgram() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool connected() const { return dpy_ != nullptr; }
  ::Window window(int x, int y, int width, int height, bool unmanaged = false) {
    XSetWindowAttributes a{};
    a.override_redirect = unmanaged ? True : False;
    a.background_pixel = 0x00ff00;
    const ::Window w =
        XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XStoreName(dpy_, w, "other program");
    return w;
  }
  // Runs `request` on this connection and waits until the server has done it.
  void run(const std::function<void(Display*)>& request) {
    request(dpy_);
    XSync(dpy_, False);
  }
  Display* dpy() const { return dpy_; }

 private:
  Display* dpy_;
};

// An undecorated toplevel, realized and not shown.
GtkWidget* toplevel(const char* title, int x, int y, int width, int height) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), title);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  gtk_widget_set_size_request(w, width, height);
  gtk_window_move(GTK_WINDOW(w), x, y);
  return w;
}

class KeptOnTop : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;
  static void SetUpTestSuite() { display_.start(640, 480); }
  static void TearDownTestSuite() { display_.stop(); }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
  }
  void TearDown() override {
    for (GtkWidget* w : made_) gtk_widget_destroy(w);
    made_.clear();
    pump_for(50ms);
  }

  GtkWidget* kept(const char* title, int tier, GtkWidget* below = nullptr) {
    GtkWidget* w = toplevel(title, 10, 10, 300, 200);
    made_.push_back(w);
    if (below)
      EXPECT_TRUE(keep_on_top_below(w, below));
    else
      keep_on_top(w, tier);
    return w;
  }
  void show_all_made() {
    for (GtkWidget* w : made_) gtk_widget_show(w);
    ASSERT_TRUE(pump_until([&] {
      return std::all_of(made_.begin(), made_.end(), [](GtkWidget* w) { return gtk_widget_get_mapped(w) != 0; });
    }));
  }
  // True when ours stand in `order` (bottom first) with no ordinary window shown above
  // the lowest of them (a window not shown, or an unmanaged one, may be anywhere).
  static bool on_top_in_order(const std::vector<GtkWidget*>& order) {
    std::vector<::Window> want;
    for (GtkWidget* w : order) want.push_back(xid(w));
    std::size_t next = 0;
    for (::Window w : stack()) {
      if (next < want.size() && w == want[next]) {
        ++next;
        continue;
      }
      if (std::find(want.begin(), want.end(), w) != want.end()) return false;  // out of order
      if (next == 0) continue;
      XWindowAttributes a{};
      if (XGetWindowAttributes(xdisplay(), w, &a) && a.map_state == IsViewable && !a.override_redirect) return false;
    }
    return next == want.size();
  }
  // Waits until ours are on top and then until nothing restacks them any more.
  static bool settled_on_top(const std::vector<GtkWidget*>& order) {
    if (!pump_until([&] { return on_top_in_order(order); })) return false;
    std::uint64_t before = 0;
    do {
      before = kept_on_top_restacks();
      pump_for(150ms);
    } while (kept_on_top_restacks() != before);
    return on_top_in_order(order);
  }

  std::vector<GtkWidget*> made_;
};

TEST_F(KeptOnTop, UnmanagedAndInTheirOrderWhateverOrderTheyMapIn) {
  // Kept in this order: a full-screen one, a small one above it, a full-screen one added
  // after the small one (it still goes below it), one directly below the small one.
  GtkWidget* screen = kept("screen", kScreenTier);
  GtkWidget* control = kept("control", kControlTier);
  GtkWidget* screen_late = kept("screen, later", kScreenTier);
  GtkWidget* under_control = kept("under the control", 0, control);
  EXPECT_TRUE(kept_on_top(under_control));
  // Released, a window is no longer kept, and none can be kept below it.
  GtkWidget* released = toplevel("released", 0, 0, 10, 10);
  EXPECT_TRUE(keep_on_top_below(released, screen));
  release_from_top(released);
  EXPECT_FALSE(kept_on_top(released));
  GtkWidget* loose = toplevel("loose", 0, 0, 10, 10);
  EXPECT_FALSE(keep_on_top_below(loose, released));
  EXPECT_FALSE(kept_on_top(loose));
  gtk_widget_destroy(released);
  gtk_widget_destroy(loose);

  // Shown in the reverse order: each new one starts on top of the stack.
  for (GtkWidget* w : std::views::reverse(made_)) gtk_widget_show(w);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(screen) != 0; }));
  EXPECT_TRUE(settled_on_top({screen, screen_late, under_control, control}));
  for (GtkWidget* w : made_) {
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(xdisplay(), xid(w), &a));
    EXPECT_TRUE(a.override_redirect) << gtk_window_get_title(GTK_WINDOW(w)) << " is left to a window manager";
  }
}

TEST_F(KeptOnTop, GoBackOnTopWhenAnotherProgramsWindowEndsAbove) {
  OtherProgram other;
  ASSERT_TRUE(other.connected());
  const ::Window theirs = other.window(50, 50, 100, 100);
  other.run([&](Display* d) { XMapWindow(d, theirs); });
  GtkWidget* low = kept("low", kScreenTier);
  GtkWidget* high = kept("high", kControlTier);
  show_all_made();
  ASSERT_TRUE(settled_on_top({low, high}));

  struct Way {
    const char* what;
    std::function<void(Display*)> request;
  };
  const Way ways[] = {
      {"raised", [&](Display* d) { XRaiseWindow(d, theirs); }},
      {"put directly above the lower of ours",
       [&](Display* d) {
         XWindowChanges c{};
         c.sibling = xid(low);
         c.stack_mode = Above;
         XConfigureWindow(d, theirs, CWSibling | CWStackMode, &c);
       }},
      {"brought up by circulating", [&](Display* d) { XCirculateSubwindowsUp(d, DefaultRootWindow(d)); }},
      {"unmapped, raised while unmapped and mapped again",
       [&](Display* d) {
         XUnmapWindow(d, theirs);
         XRaiseWindow(d, theirs);
         XMapWindow(d, theirs);
       }},
      {"a new window mapped", [&](Display* d) { XMapWindow(d, other.window(0, 0, 640, 480)); }},
  };
  for (const Way& way : ways) {
    const auto restacks = kept_on_top_restacks();
    other.run(way.request);
    EXPECT_TRUE(settled_on_top({low, high})) << way.what << ": not put back on top";
    EXPECT_GT(kept_on_top_restacks(), restacks) << way.what;
  }

  // Their window moving about below ours, or ours moving, is no reason to restack.
  const auto restacks = kept_on_top_restacks();
  for (int i = 0; i < 20; ++i) other.run([&](Display* d) { XMoveWindow(d, theirs, 40 + i, 40); });
  for (int i = 0; i < 20; ++i) gtk_window_move(GTK_WINDOW(high), 20 + i, 20);
  pump_for(300ms);
  EXPECT_EQ(kept_on_top_restacks(), restacks);
  EXPECT_TRUE(on_top_in_order({low, high}));
}

TEST_F(KeptOnTop, OtherProgramsUnmanagedWindowsStayAbove) {
  OtherProgram other;
  ASSERT_TRUE(other.connected());
  GtkWidget* ours = kept("ours", kScreenTier);
  show_all_made();
  ASSERT_TRUE(settled_on_top({ours}));
  // A menu or a screen locker of another program: left where it is, above ours.
  const ::Window menu = other.window(10, 10, 50, 50, /*unmanaged=*/true);
  const auto restacks = kept_on_top_restacks();
  other.run([&](Display* d) { XMapWindow(d, menu); });
  pump_for(300ms);
  EXPECT_GT(stacking_index(menu), stacking_index(xid(ours)));
  EXPECT_EQ(kept_on_top_restacks(), restacks);
}

// The same under a reparenting window manager, which frames, stacks and focuses the
// windows it manages.
class KeptOnTopUnderAWindowManager : public KeptOnTop {
 protected:
  static inline test_support::PrivateDisplay display_;
  static inline pid_t wm_ = -1;
  static void SetUpTestSuite() {
    if (!display_.start(640, 480, {"openbox"})) return;
    wm_ = test_support::spawn({"openbox", "--sm-disable"}, /*quiet=*/true);
    GdkWindow* root = gdk_get_default_root_window();
    const GdkAtom check = gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK");
    pump_until([&] {
      GdkAtom type;
      gint format = 0, length = 0;
      guchar* data = nullptr;
      const bool found = gdk_property_get(root, check, GDK_NONE, 0, 1, FALSE, &type, &format, &length, &data);
      g_free(data);
      return found && length > 0;
    });
  }
  static void TearDownTestSuite() {
    test_support::end_process(wm_);
    wm_ = -1;
    display_.stop();
  }
  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
  }
};

TEST_F(KeptOnTopUnderAWindowManager, NoFrameAndAboveAWindowItRaisesAndActivates) {
  GtkWidget* ours = kept("ours", kScreenTier);
  show_all_made();
  ASSERT_TRUE(settled_on_top({ours}));
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(xdisplay(), xid(ours), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, root) << "the window manager framed it";

  // A window the window manager maps, then raises and activates.
  GtkWidget* managed = toplevel("managed", 100, 100, 200, 150);
  gtk_window_set_decorated(GTK_WINDOW(managed), TRUE);
  made_.push_back(managed);
  gtk_widget_show(managed);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(managed) != 0; }));
  EXPECT_TRUE(settled_on_top({ours})) << "below a window mapped after it";
  gtk_window_present(GTK_WINDOW(managed));
  pump_for(200ms);
  EXPECT_TRUE(settled_on_top({ours})) << "below a window raised and activated";
  gdk_window_fullscreen(gtk_widget_get_window(managed));
  pump_for(200ms);
  EXPECT_TRUE(settled_on_top({ours})) << "below a full-screen window";
}

}  // namespace
}  // namespace shell
