// Changes of the screen's monitors on a private Xvfb server whose screen can grow (it starts
// larger than its mode, and RandR changes the mode and the screen's size as a resolution
// change does): a burst of the toolkit's reports is told once, a stream that never stops
// is told all the same, a watch gone before its call calls nothing; the shell's monitor
// queries answer the new screen, and a full-screen window covers the new primary monitor
// exactly, its view and its shown band as wide as the monitor, before the program's hooks
// hear of the change.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/monitor_area.h"
#include "shell/monitor_watch.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;
using test_support::run_to_end;

// The largest the screen gets; it starts at 640x480.
constexpr int kMaxW = 1280, kMaxH = 800;

shell::AppContext context() {
  shell::AppContext c;
  c.config.product_name = "Monitor test";
  c.config.version = "1.0.0";
  c.config.identifier = "com.ombralabs.monitor-test";
  c.assets.lookup = [](std::string_view path) -> std::optional<std::string> {
    if (!path.ends_with(".html")) return std::nullopt;
    return std::string("<!doctype html><html><body></body></html>");
  };
  c.assets.admitted_script_hashes = [](std::string_view) { return std::vector<std::string>{}; };
  c.permissions.allowed = [](std::string_view, std::string_view) { return false; };
  return c;
}

// Calls `fn` on the main loop after `ms` milliseconds.
void after(unsigned ms, std::function<void()> fn) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class MonitorChanges : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;
  static inline std::string home_;
  static inline std::string failure_;

  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/ombra-monitors-XXXXXX";
    if (::mkdtemp(tmpl)) home_ = tmpl;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const fs::path dir = fs::path(home_) / var;
      fs::create_directories(dir);
      setenv(var, dir.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!display_.start(kMaxW, kMaxH, {"xrandr"})) return;
    if (!set_screen(640, 480)) failure_ = "xrandr cannot change the screen to 640x480";
  }
  static void TearDownTestSuite() {
    display_.stop();
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }
  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
    if (!failure_.empty()) GTEST_FAIL() << failure_;
  }

  // Changes the screen and its one monitor to width x height, as a resolution change does
  // (the mode added first when the server lacks it); true once the server has it.
  static bool set_screen(int width, int height) {
    static std::set<std::string> added;
    const std::string w = std::to_string(width), h = std::to_string(height), mode = w + "x" + h;
    if (!added.contains(mode)) {
      (void)run_to_end({"xrandr", "--newmode", mode, "0", w, w, w, w, h, h, h, h}, /*quiet=*/true);
      if (run_to_end({"xrandr", "--addmode", "screen", mode}, true) != 0) return false;
      added.insert(mode);
    }
    return run_to_end({"xrandr", "--output", "screen", "--mode", mode, "--fb", mode}, true) == 0;
  }

  static void report(const char* signal) { g_signal_emit_by_name(gdk_screen_get_default(), signal); }
};

TEST_F(MonitorChanges, ABurstOfReportsIsToldOnce) {
  int told = 0;
  shell::MonitorWatch watch([&] { ++told; });
  EXPECT_FALSE(watch.pending()) << "nothing is due before a change";
  for (const char* signal : {"monitors-changed", "size-changed", "monitors-changed", "monitors-changed"})
    report(signal);
  EXPECT_TRUE(watch.pending());
  EXPECT_EQ(told, 0) << "told only once the burst is over";
  ASSERT_TRUE(pump_until([&] { return told > 0; }, 5s));
  pump_for(shell::kMonitorsQuiet * 3);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(watch.pending()) << "nothing runs between changes";

  // A later change is a burst of its own.
  report("size-changed");
  ASSERT_TRUE(pump_until([&] { return told > 1; }, 5s));
  pump_for(shell::kMonitorsQuiet * 3);
  EXPECT_EQ(told, 2);
}

TEST_F(MonitorChanges, AStreamThatNeverStopsIsToldAllTheSame) {
  using clock = std::chrono::steady_clock;
  std::vector<clock::time_point> told;
  shell::MonitorWatch watch([&] { told.push_back(clock::now()); });
  // Reports more often than the quiet time, for four times the longest wait.
  const auto end = clock::now() + shell::kMonitorsLongest * 4;
  clock::time_point last;
  while (clock::now() < end) {
    report("monitors-changed");
    last = clock::now();
    pump_for(shell::kMonitorsQuiet / 3);
  }
  EXPECT_GE(told.size(), 2u) << "a stream is told at least every " << shell::kMonitorsLongest.count() << " ms";
  // Its end is told too: the last call comes after the last report, and then nothing is due.
  ASSERT_TRUE(pump_until([&] { return !watch.pending(); }, 5s));
  ASSERT_FALSE(told.empty());
  EXPECT_GE(told.back(), last);
  const auto calls = told.size();
  pump_for(shell::kMonitorsQuiet * 3);
  EXPECT_EQ(told.size(), calls);
}

TEST_F(MonitorChanges, AWatchGoneBeforeItsCallCallsNothing) {
  int told = 0;
  auto watch = std::make_unique<shell::MonitorWatch>([&] { ++told; });
  report("monitors-changed");
  ASSERT_TRUE(watch->pending());
  watch.reset();
  pump_for(shell::kMonitorsLongest * 2);
  EXPECT_EQ(told, 0);
  // Nor does a report after it is gone.
  report("size-changed");
  pump_for(shell::kMonitorsQuiet * 3);
  EXPECT_EQ(told, 0);
}

// The window's rectangle as the X server has it.
shell::Rect x_geometry(GtkWidget* window) {
  GdkWindow* g = gtk_widget_get_window(window);
  if (!g) return {};
  Display* dpy = GDK_WINDOW_XDISPLAY(g);
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(dpy, GDK_WINDOW_XID(g), &root, &x, &y, &w, &h, &border, &depth);
  XTranslateCoordinates(dpy, GDK_WINDOW_XID(g), root, 0, 0, &x, &y, &child);
  return {x, y, static_cast<int>(w), static_cast<int>(h)};
}

// The window's bounding shape as one rectangle (empty when it is not one rectangle).
shell::Rect x_shape(GtkWidget* window) {
  GdkWindow* g = gtk_widget_get_window(window);
  if (!g) return {};
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g), ShapeBounding, &count, &ordering);
  shell::Rect out;
  if (r && count == 1) out = {r[0].x, r[0].y, r[0].width, r[0].height};
  if (r) XFree(r);
  return out;
}

TEST_F(MonitorChanges, AFullScreenWindowCoversTheNewPrimaryMonitorBeforeTheHooksHear) {
  constexpr int kBand = 40;
  struct Seen {
    shell::Rect primary;
    int monitors = 0;
    int view_width = 0;
  };
  std::vector<Seen> heard;      // what each hook call saw
  std::vector<std::string> ok;  // the sizes that were covered, in order
  std::string trouble;

  shell::Builder builder;
  builder.setup([&](shell::App& app) -> std::expected<void, std::string> {
    shell::WindowConfig c;
    c.label = "cover";
    c.url = "index.html";
    c.title = "cover";
    c.fullscreen = true;
    c.resizable = false;
    c.visible = false;
    auto built = app.build_window(c);
    if (!built) return std::unexpected(built.error());
    std::shared_ptr<shell::Window> w = *built;
    w->show_only_top(kBand);
    (void)w->show();
    app.when_monitors_change([&heard, &app, w] {
      Seen s;
      if (auto m = app.primary_monitor()) s.primary = shell::logical_rect(*m);
      s.monitors = static_cast<int>(app.monitors().size());
      gtk_widget_get_size_request(GTK_WIDGET(w->web_view()), &s.view_width, nullptr);
      heard.push_back(s);
    });
    // Each size in turn once the window covers the last one; then the run ends.
    const std::vector<std::pair<int, int>> sizes = {{1024, 600}, {800, 480}, {1280, 800}};
    after(200, [&, w, sizes] {
      for (auto [width, height] : sizes) {
        const std::size_t before = heard.size();
        if (!set_screen(width, height)) {
          trouble = "xrandr cannot change the screen to " + std::to_string(width) + "x" + std::to_string(height);
          break;
        }
        const shell::Rect want{0, 0, width, height};
        GtkWidget* top = w->gtk_window();
        const bool covered = pump_until(
            [&] {
              return heard.size() > before && x_geometry(top) == want &&
                     x_shape(top) == shell::Rect{0, 0, width, kBand} &&
                     gtk_widget_get_allocated_width(GTK_WIDGET(w->web_view())) == width;
            },
            10s);
        if (!covered) {
          const shell::Rect g = x_geometry(top), s = x_shape(top);
          trouble = "after the change to " + std::to_string(width) + "x" + std::to_string(height) + ": window at " +
                    std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
                    std::to_string(g.height) + ", shape " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                    ", view " + std::to_string(gtk_widget_get_allocated_width(GTK_WIDGET(w->web_view()))) + " wide, " +
                    std::to_string(heard.size() - before) + " calls";
          break;
        }
        // A burst is over: no second call for the same change.
        pump_for(shell::kMonitorsLongest);
        if (heard.size() != before + 1) {
          trouble = std::to_string(heard.size() - before) + " calls for one change";
          break;
        }
        ok.push_back(std::to_string(width) + "x" + std::to_string(height));
      }
      app.exit(0);
    });
    after(60000, [&app] { app.exit(99); });
    return {};
  });
  const auto r = builder.run(context());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 0) << "the run did not end";
  EXPECT_EQ(trouble, "");
  ASSERT_EQ(ok, (std::vector<std::string>{"1024x600", "800x480", "1280x800"}));
  const shell::Rect sizes[] = {{0, 0, 1024, 600}, {0, 0, 800, 480}, {0, 0, 1280, 800}};
  for (std::size_t i = 0; i < heard.size() && i < 3; ++i) {
    SCOPED_TRACE(ok[i]);
    // The queries answer the screen as it is now; the window covered it before the hook ran.
    EXPECT_EQ(heard[i].primary, sizes[i]);
    EXPECT_EQ(heard[i].monitors, 1);
    EXPECT_EQ(heard[i].view_width, sizes[i].width) << "the view asks for the band across the new monitor";
  }
}

}  // namespace
