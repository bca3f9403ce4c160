#include "shell/window_shape.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include "shell/cairo_owned.h"

namespace shell {

void use_transparent_visual(GtkWidget* window) {
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
}

void map_again(GtkWidget* toplevel) {
  if (!gtk_widget_get_mapped(toplevel)) return;
  GdkWindow* g = gtk_widget_get_window(toplevel);
  // Mapping a mapped window does nothing; one unmapped by someone else shows again.
  if (g && GDK_IS_X11_WINDOW(g)) XMapWindow(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g));
}

void set_click_through(GtkWidget* widget, bool through) {
  if (!through) {
    gtk_widget_input_shape_combine_region(widget, nullptr);
    return;
  }
  CairoRegion empty{cairo_region_create()};
  gtk_widget_input_shape_combine_region(widget, empty);
}

void set_shown_area(GtkWidget* window, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) {
    gtk_widget_shape_combine_region(window, nullptr);
    return;
  }
  const cairo_rectangle_int_t area{x, y, width, height};
  CairoRegion region{cairo_region_create_rectangle(&area)};
  gtk_widget_shape_combine_region(window, region);
}

void clear_each_frame(GtkWidget* window) {
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_save(cr);
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_set_source_rgba(cr, 0, 0, 0, 0);
                     cairo_paint(cr);
                     cairo_restore(cr);
                     return FALSE;
                   }),
                   nullptr);
}

}  // namespace shell
