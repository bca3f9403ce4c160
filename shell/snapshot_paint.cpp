#include "shell/snapshot_paint.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/cairo_owned.h"
#include "shell/owned.h"

namespace shell {
namespace {

constexpr const char* kStateKey = "shell-snapshot-paint";
// A failed snapshot (the page not ready yet, a busy web process) is asked for again after
// 100 ms, then after twice as long each time, eight times at most (some 25 s in all); a
// later change of the page asks anew anyway.
constexpr unsigned kFirstRetryDelayMs = 100;
constexpr unsigned kMaxRetries = 8;

struct SnapshotState {
  WebKitWebView* view = nullptr;  // not owned: the state lives as long as the view
  CairoSurface picture;
  Ref<GCancellable> cancellable;
  bool in_flight = false;
  bool wanted_again = false;  // the page changed while a snapshot was in flight
  bool own_redraw = false;    // set while the view invalidates itself for a new picture
  unsigned failures = 0;
  guint retry = 0;
  unsigned painted = 0;

  ~SnapshotState() {
    if (retry) g_source_remove(retry);
    g_cancellable_cancel(cancellable);
  }
};

SnapshotState* state_of(WebKitWebView* view) {
  return static_cast<SnapshotState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

void request(SnapshotState* s);

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  ErrorHandle error;
  CairoSurface picture{webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out())};
  // The view is going: its state may be gone already.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* s = static_cast<SnapshotState*>(data);
  s->in_flight = false;
  if (picture) {
    s->picture = std::move(picture);
    s->failures = 0;
    ++s->painted;
    s->own_redraw = true;
    gtk_widget_queue_draw(GTK_WIDGET(s->view));
    s->own_redraw = false;
  } else {
    if (++s->failures <= kMaxRetries && !s->retry) {
      s->retry = g_timeout_add(
          kFirstRetryDelayMs << (s->failures - 1),
          +[](gpointer d) -> gboolean {
            auto* st = static_cast<SnapshotState*>(d);
            st->retry = 0;
            request(st);
            return G_SOURCE_REMOVE;
          },
          s);
    }
  }
  if (s->wanted_again) {
    s->wanted_again = false;
    request(s);
  }
}

void request(SnapshotState* s) {
  if (s->in_flight) {
    s->wanted_again = true;
    return;
  }
  s->in_flight = true;
  webkit_web_view_get_snapshot(s->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                               s->cancellable, on_snapshot, s);
}

// GDK calls this for every invalidation of the view's window, with no data of its own: the
// state hangs on the window.
void on_invalidate(GdkWindow* window, cairo_region_t*) {
  auto* s = static_cast<SnapshotState*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (!s || s->own_redraw) return;
  request(s);
}

void on_realize(GtkWidget* widget, gpointer data) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return;
  g_object_set_data(G_OBJECT(window), kStateKey, data);
  gdk_window_set_invalidate_handler(window, on_invalidate);
}

void on_unrealize(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return;
  gdk_window_set_invalidate_handler(window, nullptr);
  g_object_set_data(G_OBJECT(window), kStateKey, nullptr);
}

// Runs before WebKit's own drawing and stops it: the view shows the latest snapshot or,
// before the first one, nothing.
gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* s = static_cast<SnapshotState*>(data);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (s->picture) {
    // A snapshot holds device pixels; at a scale factor above 1 it is that much larger than
    // the view's logical size.
    const int scale = gtk_widget_get_scale_factor(widget);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(s->picture, &sx, &sy);
    if (scale > 1 && sx == 1 &&
        cairo_image_surface_get_width(s->picture) >= gtk_widget_get_allocated_width(widget) * scale)
      cairo_surface_set_device_scale(s->picture, scale, scale);
    cairo_set_source_surface(cr, s->picture, 0, 0);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

}  // namespace

void paint_from_snapshots(WebKitWebView* view) {
  if (state_of(view)) return;
  auto* s = &set_owned_data<SnapshotState>(G_OBJECT(view), kStateKey);
  s->view = view;
  s->cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  g_signal_connect_after(view, "realize", G_CALLBACK(on_realize), s);
  g_signal_connect(view, "unrealize", G_CALLBACK(on_unrealize), s);
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), s);
}

unsigned snapshots_painted(WebKitWebView* view) {
  const SnapshotState* s = state_of(view);
  return s ? s->painted : 0;
}

}  // namespace shell
