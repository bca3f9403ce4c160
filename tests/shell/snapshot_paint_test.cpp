// Transparent web views painted from snapshots, on a private Xvfb server, with the views'
// rendering set-up (no accelerated compositing): a translucent box that moves and changes
// leaves no trail and does not darken, a static page asks for no more snapshots, and a view
// that goes while a snapshot is in flight takes nothing with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/snapshot_paint.h"
#include "support/display_test.h"
#include "support/x_display.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;

constexpr int kViewW = 300, kViewH = 100;

// A box of translucent red (alpha 0.4) at (10, 10), 60 x 40. `steps` times, 40 ms apart,
// it moves 25 px to the right and its text changes; then it goes back and the title says
// "done" once that frame has been drawn.
std::string moving_box_page(int steps) {
  return "<!doctype html><html><body style=\"margin:0;background:transparent\">"
         "<div id=b style=\"position:absolute;left:10px;top:10px;width:60px;height:40px;"
         "background:rgba(255,0,0,0.4);font:10px sans-serif;color:transparent\">0</div><script>"
         "let n = 0; const b = document.getElementById('b');"
         "const t = setInterval(() => { n++; b.textContent = n; b.style.left = (10 + n * 25) + 'px';"
         " if (n === " +
         std::to_string(steps) +
         ") { clearInterval(t); b.style.left = '10px';"
         " requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'done'; })); } }, 40);"
         "</script></body></html>";
}

struct Argb {
  int a, r, g, b;  // premultiplied, 0..255
};

Argb at(cairo_surface_t* s, int x, int y) {
  const auto* row = cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s);
  const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
  return {int(p >> 24), int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

class SnapshotPaint : public test_support::DisplayTest<SnapshotPaint, 640, 480> {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view_ = webkit_web_view_new_with_settings(settings);
    g_object_unref(settings);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view_), &clear);
    paint_from_snapshots(WEBKIT_WEB_VIEW(view_));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_widget_set_size_request(view_, kViewW, kViewH);
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_window_move(GTK_WINDOW(window_), 20, 20);
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    pump_for(50ms);
  }

  WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_); }

  bool loaded_and_done(const char* html) {
    webkit_web_view_load_html(view(), html, "about:blank");
    return pump_until(
        [&] {
          const char* title = webkit_web_view_get_title(view());
          return title && std::string(title) == "done";
        },
        30s);
  }

  // Waits until no new snapshot has come for `quiet`; false when they never stop.
  bool settled(std::chrono::milliseconds quiet = 400ms) {
    for (int round = 0; round < 40; ++round) {
      const unsigned before = snapshots_painted(view());
      pump_for(quiet);
      if (snapshots_painted(view()) == before && before > 0) return true;
    }
    return false;
  }

  // What the view draws now, as GTK would put it in its window.
  cairo_surface_t* drawn() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewW, kViewH);
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(view_, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
};

TEST_F(SnapshotPaint, AMovingTranslucentBoxLeavesNoTrailAndKeepsItsColour) {
  ASSERT_TRUE(loaded_and_done(moving_box_page(8).c_str())) << "the page did not finish";
  ASSERT_TRUE(settled()) << "snapshots never stop";
  EXPECT_GT(snapshots_painted(view()), 1u) << "each change of the page brings a new picture";
  cairo_surface_t* s = drawn();
  // Inside the box: one layer of red at 0.4 (102 of 255), not one per repaint.
  const Argb inside = at(s, 40, 30);
  EXPECT_NEAR(inside.a, 102, 3);
  EXPECT_NEAR(inside.r, 102, 3);
  EXPECT_LE(inside.g + inside.b, 4);
  // Everywhere the box has been but is no more: nothing at all.
  int left_behind = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < kViewH; ++y)
    for (int x = 75; x < kViewW; ++x)
      if (at(s, x, y).a != 0 && left_behind++ == 0) first_x = x, first_y = y;
  EXPECT_EQ(left_behind, 0) << "first left-behind pixel at " << first_x << "," << first_y;
  cairo_surface_destroy(s);
}

TEST_F(SnapshotPaint, AStaticPageAsksForNoMoreSnapshots) {
  ASSERT_TRUE(loaded_and_done(moving_box_page(1).c_str())) << "the page did not finish";
  ASSERT_TRUE(settled());
  const unsigned settled_count = snapshots_painted(view());
  // A redraw GTK asks for itself (an expose) paints the picture it has, no new snapshot.
  gtk_widget_queue_draw(window_);
  pump_for(600ms);
  EXPECT_EQ(snapshots_painted(view()), settled_count);
  cairo_surface_t* s = drawn();
  EXPECT_NEAR(at(s, 40, 30).a, 102, 3);
  cairo_surface_destroy(s);
}

TEST_F(SnapshotPaint, AViewThatGoesWithASnapshotInFlightTakesNothingWithIt) {
  ASSERT_TRUE(loaded_and_done(moving_box_page(1).c_str())) << "the page did not finish";
  ASSERT_TRUE(settled());
  // A change asks for a snapshot; the window goes at once.
  webkit_web_view_evaluate_javascript(view(), "document.getElementById('b').style.left = '100px'", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  pump_for(30ms);
  gtk_widget_destroy(window_);
  window_ = nullptr;
  pump_for(500ms);  // the answer (or its cancellation) arrives and touches nothing freed
  SUCCEED();
}

}  // namespace
}  // namespace shell
