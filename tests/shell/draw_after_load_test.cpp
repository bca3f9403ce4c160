// An opaque web view shown before its page has loaded, on a private Xvfb server, with the
// views' rendering set-up (no accelerated compositing): while a style sheet of the page is
// still being served WebKit's own drawing of the view never runs (run, it would hold the
// main loop waiting for a picture the page cannot paint yet), and once the load has
// finished and the page has painted the view draws the page. A page loaded while its view
// is off the screen paints nothing, and its view stays undrawn by WebKit until it is shown
// and painted (drawn at the load's end it would wait for that picture). A page that never
// tells it has painted, and a load that fails, open the view just the same.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/webview_setup.h"
#include "support/display_test.h"
#include "support/x_display.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;

constexpr int kViewW = 200, kViewH = 100;

// "held://x/page.html" links "held://x/style.css", which paints the page green; the style
// sheet is answered only when the test lets it go. "held://x/silent.html" is green at once.
// Anything else is not found.
struct Server {
  std::vector<WebKitURISchemeRequest*> held;

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Server*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/page.html") {
      finish(request,
             "<!doctype html><html><head><link rel=stylesheet href=\"held://x/style.css\"></head>"
             "<body>page</body></html>",
             "text/html");
    } else if (path == "/silent.html") {
      // A page that takes the animation frames away: it never tells that it has painted.
      finish(request,
             "<!doctype html><html><head><style>html, body { margin: 0; background: rgb(0, 128, 0); }</style>"
             "<script>window.requestAnimationFrame = () => 0;</script></head><body>page</body></html>",
             "text/html");
    } else if (path == "/style.css") {
      g_object_ref(request);
      self->held.push_back(request);
    } else {
      GError* error = g_error_new_literal(g_quark_from_static_string("test"), 404, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    }
  }

  static void finish(WebKitURISchemeRequest* request, const std::string& body, const char* type) {
    GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), -1, g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
    g_object_unref(stream);
  }

  void release() {
    for (WebKitURISchemeRequest* r : held) {
      finish(r, "html, body { margin: 0; background: rgb(0, 128, 0); }", "text/css");
      g_object_unref(r);
    }
    held.clear();
  }
};

class DrawAfterLoadTest : public test_support::DisplayTest<DrawAfterLoadTest, 640, 480> {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    context_ = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context_, "held", &Server::serve, &server_, nullptr);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, nullptr));
    g_object_unref(settings);
    draw_after_load(WEBKIT_WEB_VIEW(view_));
    // Runs only when the view's drawing goes on to WebKit's own.
    g_signal_connect_after(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                             ++*static_cast<int*>(data);
                             return FALSE;
                           }),
                           &webkit_draws_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &finished_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_widget_set_size_request(view_, kViewW, kViewH);
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_window_move(GTK_WINDOW(window_), 20, 20);
    // Shown before anything has loaded, as the settings window is.
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    server_.release();
    if (window_) gtk_widget_destroy(window_);
    pump_for(50ms);
    if (context_) g_object_unref(context_);
  }

  void load(const char* uri) { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), uri); }

  // The colour the view draws at its centre now, as GTK would put it in its window.
  std::uint32_t drawn_centre() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kViewW, kViewH);
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(view_, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + std::ptrdiff_t(kViewH / 2) * cairo_image_surface_get_stride(s);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[kViewW / 2] & 0xffffff;
    cairo_surface_destroy(s);
    return p;
  }

  Server server_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  int webkit_draws_ = 0;
  bool finished_ = false;
};

TEST_F(DrawAfterLoadTest, WebKitDrawsOnlyOnceThePageHasLoaded) {
  load("held://x/page.html");
  ASSERT_TRUE(pump_until([&] { return !server_.held.empty(); }, 30s)) << "the page never asked for its style sheet";
  // Mapped, exposed and asked to draw again while the style sheet waits.
  for (int i = 0; i < 5; ++i) {
    gtk_widget_queue_draw(view_);
    pump_for(40ms);
  }
  EXPECT_FALSE(finished_);
  EXPECT_EQ(webkit_draws_, 0) << "WebKit drew the view while its page was still loading";

  server_.release();
  ASSERT_TRUE(pump_until([&] { return finished_; }, 30s)) << "the load never finished";
  ASSERT_TRUE(pump_until([&] { return webkit_draws_ > 0; }, 10s)) << "the view was not drawn after the load";
  EXPECT_TRUE(pump_until([&] { return drawn_centre() == 0x008000; }, 10s))
      << "the view does not show the page: " << std::hex << drawn_centre();
}

TEST_F(DrawAfterLoadTest, ALoadedPageIsDrawnOnlyOnceItHasPainted) {
  // Laid out in its window once, then taken off the screen: it can still be asked to draw.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(view_); }, 10s)) << "the view was never mapped";
  gtk_widget_hide(view_);
  pump_for(50ms);
  load("held://x/page.html");
  ASSERT_TRUE(pump_until([&] { return !server_.held.empty(); }, 30s)) << "the page never asked for its style sheet";
  server_.release();
  ASSERT_TRUE(pump_until([&] { return finished_; }, 30s)) << "the load never finished";
  // Loaded, but off the screen its page has painted no picture yet. Asked to draw (as an
  // expose would ask it), the view leaves WebKit out.
  for (int i = 0; i < 5; ++i) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kViewW, kViewH);
    cairo_t* cr = cairo_create(s);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view_, "draw", cr, &handled);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    pump_for(40ms);
  }
  EXPECT_EQ(webkit_draws_, 0) << "WebKit drew the view before its page had painted";

  gtk_widget_show(view_);
  ASSERT_TRUE(pump_until([&] { return webkit_draws_ > 0; }, 10s)) << "the view was not drawn once shown";
  EXPECT_TRUE(pump_until([&] { return drawn_centre() == 0x008000; }, 10s))
      << "the view does not show the page: " << std::hex << drawn_centre();
}

TEST_F(DrawAfterLoadTest, APageThatNeverTellsIsDrawnAfterItsLoadAllTheSame) {
  load("held://x/silent.html");
  ASSERT_TRUE(pump_until([&] { return finished_; }, 30s)) << "the load never finished";
  ASSERT_TRUE(pump_until([&] { return webkit_draws_ > 0; }, 15s)) << "the view stays undrawn";
  EXPECT_TRUE(pump_until([&] { return drawn_centre() == 0x008000; }, 10s))
      << "the view does not show the page: " << std::hex << drawn_centre();
}

TEST_F(DrawAfterLoadTest, AFailedLoadOpensTheViewToo) {
  load("held://x/missing.html");
  ASSERT_TRUE(pump_until([&] { return finished_; }, 30s)) << "the failed load never finished";
  EXPECT_TRUE(pump_until([&] { return webkit_draws_ > 0; }, 10s)) << "the view stays undrawn after a failed load";
}

}  // namespace
}  // namespace shell
