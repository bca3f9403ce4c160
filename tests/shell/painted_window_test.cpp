// Painted windows and the frame timer on a private Xvfb server: what a painter draws
// reaches the screen, clicks go through, a window kept below another stays directly under
// it and goes with it, a following window moves, shows and hides with the window it
// follows, and the frame timer runs only while wanted and shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "shell/frame_timer.h"
#include "shell/painted_window.h"
#include "shell/window.h"
#include "support/display_test.h"
#include "support/x_display.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;
using test_support::run_to_end;

constexpr int kScreenW = 640, kScreenH = 480;

// Paints the whole window in one opaque colour.
PaintedWindow::Paint solid(double r, double g, double b) {
  return [r, g, b](cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, r, g, b, 1);
    cairo_paint(cr);
  };
}

::Window xid(GtkWidget* w) { return gdk_x11_window_get_xid(gtk_widget_get_window(w)); }

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

class PaintedWindows : public test_support::DisplayTest<PaintedWindows, kScreenW, kScreenH> {
 protected:
  void TearDown() override {
    for (GtkWidget* w : plain_) gtk_widget_destroy(w);
    plain_.clear();
    pump_for(50ms);
  }

  // An ordinary undecorated window at x, y, not shown yet.
  GtkWidget* plain(int x, int y, int width, int height) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_widget_set_size_request(w, width, height);
    gtk_window_move(GTK_WINDOW(w), x, y);
    plain_.push_back(w);
    return w;
  }

  static bool shown(GtkWidget* w) { return gtk_widget_get_mapped(w) != 0; }

  static std::pair<int, int> origin(GtkWidget* w) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
    return {x, y};
  }

  // The screen's pixel at x, y as the X server shows it (no compositor: the topmost window's).
  static std::uint32_t screen_pixel(int x, int y) {
    Display* dpy = xdisplay();
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
    XDestroyImage(image);
    return v;
  }

  // Where the window stands among the root's children, bottom first; -1 when not there.
  static int stacking_index(GtkWidget* w) {
    Display* dpy = xdisplay();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XSync(dpy, False);
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return -1;
    int at = -1;
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == xid(w)) at = static_cast<int>(i);
    if (children) XFree(children);
    return at;
  }

  std::vector<GtkWidget*> plain_;
};

TEST_F(PaintedWindows, ShowWhatThePainterDrawsAndLetClicksThrough) {
  test_support::ClickCatcher below(0, 0, kScreenW, kScreenH);
  ASSERT_TRUE(pump_until([&] { return below.shown(); }));

  PaintedWindow painted("painted", solid(1, 0, 0));
  painted.place(100, 50, 40, 30);
  EXPECT_FALSE(painted.visible());
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped(); }));

  GtkWindow* w = GTK_WINDOW(painted.widget());
  EXPECT_FALSE(gtk_window_get_decorated(w));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(w));
  EXPECT_TRUE(gtk_window_get_skip_pager_hint(w));
  EXPECT_FALSE(gtk_window_get_accept_focus(w));
  EXPECT_EQ(gdk_visual_get_depth(gtk_widget_get_visual(painted.widget())), 32) << "not transparent";
  EXPECT_EQ(origin(painted.widget()), std::make_pair(100, 50));
  EXPECT_EQ(gdk_window_get_width(gtk_widget_get_window(painted.widget())), 40);
  EXPECT_EQ(gdk_window_get_height(gtk_widget_get_window(painted.widget())), 30);
  EXPECT_TRUE(pump_until([] { return screen_pixel(120, 60) == 0xff0000; })) << "the painted pixels are not shown";

  if (!test_support::on_path("xdotool")) GTEST_FAIL() << "xdotool is not installed";
  ASSERT_EQ(run_to_end({"xdotool", "mousemove", "120", "60", "click", "1"}, /*quiet=*/true), 0);
  EXPECT_TRUE(pump_until([&] { return !below.clicks.empty(); }, 5s)) << "the click did not reach the window below";
  if (!below.clicks.empty()) {
    EXPECT_EQ(below.clicks.front(), std::make_pair(120, 60));
  }

  // Hidden and shown again: where it was placed.
  painted.hide();
  ASSERT_TRUE(pump_until([&] { return !painted.mapped(); }));
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped(); }));
  EXPECT_EQ(origin(painted.widget()), std::make_pair(100, 50));
}

// The window's own pixel, as the X server holds it (premultiplied ARGB).
std::uint32_t window_pixel(GtkWidget* w, int x, int y) {
  XImage* image = XGetImage(xdisplay(), xid(w), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
  XDestroyImage(image);
  return v;
}

// Fills an image with one colour as the windows' painters do; its first pixel.
std::uint32_t fill_image(cairo_surface_t* image, double r, double g, double b, double a) {
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image));
}

TEST_F(PaintedWindows, PutSendsOnlyItsRectangleStraightToTheWindow) {
  PaintedWindow painted("put", solid(0, 0, 1));
  painted.place(10, 10, 40, 30);
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped() && window_pixel(painted.widget(), 5, 5) == 0xff0000ffu; }));

  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  const std::uint32_t want = fill_image(image, 0.5, 0.25, 0, 0.5);  // translucent: the pixels go as they are
  // Clipped to the image: the part outside it is left alone.
  painted.put(image, 20, 10, 30, 5);
  PaintedWindow::flush();
  // Sent at once: no turn of the main loop (no GTK frame) before the server has the pixels.
  EXPECT_EQ(window_pixel(painted.widget(), 20, 10), want);
  EXPECT_EQ(window_pixel(painted.widget(), 39, 14), want);
  EXPECT_EQ(window_pixel(painted.widget(), 19, 10), 0xff0000ffu) << "left of the rectangle";
  EXPECT_EQ(window_pixel(painted.widget(), 20, 15), 0xff0000ffu) << "below the rectangle";

  // Frames in a row, before and after the server has reported the last put done: each one
  // shows what the image held when it was put.
  const double greens[] = {0.2, 0.4, 0.6, 0.8};
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t now = fill_image(image, 0, greens[i], 0, 1);
    painted.put(image, 0, 20, 40, 10);
    PaintedWindow::flush();
    EXPECT_EQ(window_pixel(painted.widget(), 3, 25), now) << "frame " << i;
    EXPECT_EQ(window_pixel(painted.widget(), 20, 10), want) << "frame " << i << ": outside its rectangle";
    if (i % 2) pump_for(20ms);
  }
  cairo_surface_destroy(image);
}

TEST_F(PaintedWindows, FillGivesThePixelsOfCairosPaint) {
  const shell::Rgba colours[] = {{0, 0, 0, 0},          {0, 0, 0, 0.5},        {1, 1, 1, 1},
                                 {1, 0.5, 0.25, 0.35},  {0.2, 0.4, 0.6, 0.05}, {0.99, 0.01, 0.5, 1},
                                 {0.5, 0.5, 0.5, 0.999}};
  PaintedWindow painted("fill", solid(0, 1, 0));
  painted.place(10, 10, 40, 30);
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped() && window_pixel(painted.widget(), 5, 5) == 0xff00ff00u; }));
  cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  for (const auto& c : colours) {
    const std::uint32_t want = fill_image(reference, c.r, c.g, c.b, c.a);
    painted.fill(c.r, c.g, c.b, c.a);
    PaintedWindow::flush();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 29}, std::pair{20, 11}})
      EXPECT_EQ(window_pixel(painted.widget(), x, y), want)
          << c.r << " " << c.g << " " << c.b << " " << c.a << " at " << x << "," << y;
  }
  cairo_surface_destroy(reference);
}

TEST_F(PaintedWindows, PutAndFillOnAHiddenWindowWaitForItsNextFrame) {
  int painted_frames = 0;
  PaintedWindow painted("hidden", [&](cairo_t* cr) {
    ++painted_frames;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_paint(cr);
  });
  painted.place(10, 10, 40, 30);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  // Never shown: nothing to draw on, and nothing fails.
  painted.put(image, 0, 0, 40, 30);
  painted.fill(0, 0, 1, 1);
  PaintedWindow::flush();
  pump_for(50ms);
  EXPECT_EQ(painted_frames, 0);
  painted.show();
  EXPECT_TRUE(pump_until([&] { return painted.mapped() && window_pixel(painted.widget(), 5, 5) == 0xffff0000u; }))
      << "the window's own paint did not run once it was shown";
  cairo_surface_destroy(image);
}

TEST_F(PaintedWindows, KeptBelowStaysDirectlyUnderAndGoesWithIt) {
  GtkWidget* above = plain(0, 0, 200, 200);
  PaintedWindow painted("below", solid(0, 0, 1));
  painted.place(0, 0, 200, 200);
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped(); }));
  // Shown after the painted window, so created above it; the painted window then goes
  // directly below it even though a third window lies between them.
  GtkWidget* between = plain(300, 300, 10, 10);
  gtk_widget_show(between);
  ASSERT_TRUE(pump_until([&] { return shown(between); }));
  gtk_widget_show(above);
  ASSERT_TRUE(pump_until([&] { return shown(above); }));
  painted.keep_below(above);
  EXPECT_TRUE(pump_until([&] { return stacking_index(painted.widget()) + 1 == stacking_index(above); }))
      << "painted " << stacking_index(painted.widget()) << ", above " << stacking_index(above);

  // Hidden and mapped again, the window above still has it directly underneath.
  gtk_widget_hide(above);
  ASSERT_TRUE(pump_until([&] { return !shown(above); }));
  gdk_window_raise(gtk_widget_get_window(painted.widget()));
  gtk_widget_show(above);
  ASSERT_TRUE(pump_until([&] { return shown(above); }));
  EXPECT_TRUE(pump_until([&] { return stacking_index(painted.widget()) + 1 == stacking_index(above); }));
  EXPECT_TRUE(painted.visible()) << "keep_below alone does not hide with the window above";

  // The window above goes: the painted one is hidden.
  std::erase(plain_, above);
  gtk_widget_destroy(above);
  EXPECT_FALSE(painted.visible());
  ASSERT_TRUE(pump_until([&] { return !painted.mapped(); }));
}

TEST_F(PaintedWindows, FollowingMovesShowsAndHidesWithTheWindow) {
  GtkWidget* above = plain(50, 60, 100, 80);
  PaintedWindow painted("follower", solid(0, 1, 0));
  painted.place(0, 0, 20, 20);
  painted.follow(above, 10, 5);
  EXPECT_FALSE(painted.visible()) << "shown before the window it follows";

  gtk_widget_show(above);
  ASSERT_TRUE(pump_until([&] { return shown(above) && painted.mapped(); }));
  EXPECT_TRUE(pump_until([&] { return origin(painted.widget()) == std::make_pair(60, 65); }))
      << origin(painted.widget()).first << "," << origin(painted.widget()).second;
  EXPECT_TRUE(pump_until([&] { return stacking_index(painted.widget()) + 1 == stacking_index(above); }));

  gtk_window_move(GTK_WINDOW(above), 300, 200);
  EXPECT_TRUE(pump_until([&] { return origin(painted.widget()) == std::make_pair(310, 205); }))
      << origin(painted.widget()).first << "," << origin(painted.widget()).second;

  gtk_widget_hide(above);
  EXPECT_TRUE(pump_until([&] { return !painted.mapped(); })) << "still shown after the window it follows hid";
  gtk_widget_show(above);
  EXPECT_TRUE(pump_until([&] { return painted.mapped() && origin(painted.widget()) == std::make_pair(310, 205); }));

  // Following a window that is already shown shows the follower at once.
  PaintedWindow late("late follower", solid(0, 1, 1));
  late.place(0, 0, 5, 5);
  late.follow(above);
  EXPECT_TRUE(late.visible());
  EXPECT_TRUE(pump_until([&] { return late.mapped() && origin(late.widget()) == std::make_pair(300, 200); }));
}

TEST_F(PaintedWindows, FrameTimerRunsOnlyWhileWantedAndShown) {
  int ticks = 0;
  FrameTimer timer(10, [&] { ++ticks; });
  PaintedWindow a("a", solid(1, 1, 1));
  PaintedWindow b("b", solid(1, 1, 1));
  a.place(0, 0, 10, 10);
  b.place(20, 0, 10, 10);
  timer.watch(a.widget());
  timer.watch(b.widget());

  timer.set_wanted(true);
  EXPECT_FALSE(timer.running()) << "runs while nothing is shown";
  a.show();
  ASSERT_TRUE(pump_until([&] { return a.mapped() && timer.running(); }));
  const int before = ticks;
  EXPECT_TRUE(pump_until([&] { return ticks > before + 3; })) << "does not tick";

  // Not wanted: stops at once, whatever is shown.
  timer.set_wanted(false);
  EXPECT_FALSE(timer.running());
  const int frozen = ticks;
  pump_for(100ms);
  EXPECT_EQ(ticks, frozen);
  timer.set_wanted(true);
  EXPECT_TRUE(timer.running());

  // Runs while any watched widget is shown.
  b.show();
  ASSERT_TRUE(pump_until([&] { return b.mapped(); }));
  a.hide();
  ASSERT_TRUE(pump_until([&] { return !a.mapped(); }));
  EXPECT_TRUE(timer.running());
  b.hide();
  EXPECT_TRUE(pump_until([&] { return !timer.running(); })) << "runs while every watched widget is hidden";

  // A watched widget that goes is forgotten.
  auto c = std::make_unique<PaintedWindow>("c", solid(1, 1, 1));
  c->place(40, 0, 10, 10);
  timer.watch(c->widget());
  c->show();
  ASSERT_TRUE(pump_until([&] { return c->mapped() && timer.running(); }));
  c.reset();
  EXPECT_FALSE(timer.running());
}

// Timers of one interval tick together, in the order they started (each tick of one is
// followed by one of the other before the loop sleeps again); one stopped or destroyed by
// an earlier tick of the same beat is not called, and the beat goes on for the rest.
TEST_F(PaintedWindows, FrameTimersOfOneIntervalTickTogether) {
  PaintedWindow w("w", solid(1, 1, 1));
  w.place(0, 0, 10, 10);
  std::string order;
  std::unique_ptr<FrameTimer> b;
  bool stop_b = false, drop_b = false;
  FrameTimer a(10, [&] {
    order += 'a';
    if (stop_b) b->set_wanted(false);
    if (drop_b) b.reset();
  });
  b = std::make_unique<FrameTimer>(10, [&] { order += 'b'; });
  a.watch(w.widget());
  b->watch(w.widget());
  w.show();
  ASSERT_TRUE(pump_until([&] { return w.mapped(); }));
  a.set_wanted(true);
  pump_for(15ms);  // b joins a beat already running
  b->set_wanted(true);
  ASSERT_TRUE(pump_until([&] { return order.size() > 40; }));
  const std::size_t first_b = order.find('b');
  ASSERT_NE(first_b, std::string::npos);
  for (std::size_t i = first_b; i + 1 < order.size(); i += 2) ASSERT_EQ(order.substr(i - 1, 2), "ab") << order;

  stop_b = true;
  order.clear();
  ASSERT_TRUE(pump_until([&] { return order.size() > 5; }));
  EXPECT_EQ(order.find('b'), std::string::npos) << order;
  EXPECT_FALSE(b->running());

  stop_b = false;
  b->set_wanted(true);
  drop_b = true;
  order.clear();
  ASSERT_TRUE(pump_until([&] { return order.size() > 5; }));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(order.find('b'), std::string::npos) << order;
  EXPECT_TRUE(a.running());
}

// A shown area: only that rectangle of the window is on the screen (what lies below shows
// elsewhere); the window keeps its size and stays click-through; no area takes it away.
TEST_F(PaintedWindows, AShownAreaIsAllOfTheWindowOnTheScreen) {
  GtkWidget* below = plain(0, 0, kScreenW, kScreenH);
  gtk_widget_set_app_paintable(below, TRUE);
  g_signal_connect(below, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 0, 1);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_show(below);
  ASSERT_TRUE(pump_until([&] { return shown(below) && screen_pixel(5, 5) == 0x0000ff; }));

  PaintedWindow painted("shaped", solid(1, 0, 0));
  painted.place(0, 0, 200, 120);
  set_shown_area(painted.widget(), 0, 0, 200, 30);
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped(); }));
  struct Case {
    int x, y;
    std::uint32_t expected;
  };
  auto screen_is = [&](std::initializer_list<Case> cases) {
    return pump_until([&] {
      for (const Case& c : cases)
        if (screen_pixel(c.x, c.y) != c.expected) return false;
      return true;
    });
  };
  EXPECT_TRUE(screen_is({{10, 10, 0xff0000}, {199, 29, 0xff0000}, {10, 30, 0x0000ff}, {150, 100, 0x0000ff}}))
      << std::hex << screen_pixel(10, 10) << " " << screen_pixel(10, 30);
  EXPECT_EQ(gdk_window_get_height(gtk_widget_get_window(painted.widget())), 120) << "the window keeps its size";
  int bounding = 0, clip = 0, bx = 0, by = 0, cx = 0, cy = 0;
  unsigned bw = 0, bh = 0, cw = 0, ch = 0;
  XShapeQueryExtents(xdisplay(), xid(painted.widget()), &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
  EXPECT_TRUE(bounding);
  EXPECT_EQ((std::vector<int>{bx, by, int(bw), int(bh)}), (std::vector<int>{0, 0, 200, 30}));
  int count = -1, ordering = 0;
  XRectangle* input = XShapeGetRectangles(xdisplay(), xid(painted.widget()), ShapeInput, &count, &ordering);
  if (input) XFree(input);
  EXPECT_EQ(count, 0) << "no longer click-through";

  // Realized again (hidden and shown), it keeps the area; no area: all of it shows.
  painted.hide();
  gtk_widget_unrealize(painted.widget());
  painted.show();
  ASSERT_TRUE(pump_until([&] { return painted.mapped(); }));
  EXPECT_TRUE(screen_is({{10, 10, 0xff0000}, {10, 30, 0x0000ff}}));
  set_shown_area(painted.widget(), 0, 0, 0, 0);
  EXPECT_TRUE(screen_is({{10, 10, 0xff0000}, {10, 30, 0xff0000}, {150, 100, 0xff0000}}));
}

}  // namespace
}  // namespace shell
