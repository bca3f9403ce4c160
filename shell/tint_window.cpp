/*
 * Builds an undecorated, unfocusable, click-through toplevel that covers the primary monitor and
 * paints one colour, stacked directly below another window's toplevel. The draw handler paints
 * colour_ with the SOURCE operator, so its alpha replaces what was there rather than blending over
 * it. set_colour updates colour_ on the main thread and queues a redraw of this window alone.
 */
#include "shell/tint_window.h"

#include <cmath>

#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/main_thread.h"

namespace shell {

TintWindow::TintWindow(App& app, Window& above) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, "");
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_resizable(w, FALSE);
  gtk_window_set_accept_focus(w, FALSE);
  gtk_window_set_focus_on_map(w, FALSE);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_keep_above(w, TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, rgba);
  gtk_widget_set_app_paintable(window_, TRUE);
  if (auto m = app.primary_monitor()) {
    // The monitor's position and size are divided by its scale factor, so a 3840-wide monitor at
    // scale 2 gives a 1920-wide window; a non-positive scale is taken as 1.
    const double s = m->scale_factor > 0 ? m->scale_factor : 1.0;
    const int width = static_cast<int>(std::lround(m->size.width / s));
    const int height = static_cast<int>(std::lround(m->size.height / s));
    gtk_window_move(w, static_cast<int>(std::lround(m->position.x / s)), static_cast<int>(std::lround(m->position.y / s)));
    gtk_widget_set_size_request(window_, width, height);
  }
  g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                     const Rgba& c = static_cast<TintWindow*>(data)->colour_;
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   this);
  // Realized before the input shape is set, since the shape is applied to its GdkWindow; the empty
  // region lets every click through.
  gtk_widget_realize(window_);
  cairo_region_t* empty = cairo_region_create();
  gtk_widget_input_shape_combine_region(window_, empty);
  cairo_region_destroy(empty);
  gtk_widget_show(window_);
  // The restack needs a GdkWindow for `above`; without one only the destroy link is made.
  if (GtkWidget* top = above.gtk_window()) {
    if (GdkWindow* sibling = gtk_widget_get_window(top))
      gdk_window_restack(gtk_widget_get_window(window_), sibling, FALSE);
    // The tint belongs to the window above: it goes when that window goes.
    g_signal_connect_object(top, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer tint) { gtk_widget_hide(GTK_WIDGET(tint)); }),
                            window_, static_cast<GConnectFlags>(0));
  }
}

TintWindow::~TintWindow() {
  if (window_) gtk_widget_destroy(window_);
}

void TintWindow::set_colour(Rgba colour) {
  run_on_main_sync([this, colour] {
    if (colour == colour_) return;
    colour_ = colour;
    gtk_widget_queue_draw(window_);
  });
}

}  // namespace shell
