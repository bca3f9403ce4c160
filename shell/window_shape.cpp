#include "shell/window_shape.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <algorithm>

#include "shell/cairo_owned.h"

namespace shell {

namespace {

// What a tile of the background holds: its pixmap, freed with the tile's cairo surface
// (which GDK keeps as the window's background for as long as it has it).
struct BackgroundTile {
  Display* display;
  Pixmap pixmap;
};
const cairo_user_data_key_t kTileKey{};

// GDK leaves an X window without a background (it paints every pixel itself), so what the
// X server shows of it before the program's first frame is whatever its new pixmap holds:
// under a compositing manager often the opaque pixels of the root window beneath, a black
// rectangle. A fully transparent tile as its background makes the server clear it to
// nothing at its map and at every exposure, ahead of the first frame. GDK takes a solid
// colour only when it is opaque, and puts its own background back on the X window after
// each shape change: the tile is given to GDK, as an X pixmap of the window's visual.
void clear_x_background(GtkWidget* widget) {
  GdkWindow* g = gtk_widget_get_window(widget);
  if (!g || !GDK_IS_X11_WINDOW(g)) return;
  GdkVisual* visual = gdk_window_get_visual(g);
  if (gdk_visual_get_depth(visual) != 32) return;
  Display* d = GDK_WINDOW_XDISPLAY(g);
  // GDK takes a tile only at the window's own scale.
  const int scale = std::max(1, gdk_window_get_scale_factor(g));
  const auto side = static_cast<unsigned>(scale);
  const Pixmap pixmap = XCreatePixmap(d, GDK_WINDOW_XID(g), side, side, 32);
  cairo_surface_t* tile = cairo_xlib_surface_create(d, pixmap, gdk_x11_visual_get_xvisual(visual), scale, scale);
  cairo_surface_set_user_data(
      tile, &kTileKey, new BackgroundTile{d, pixmap}, +[](void* data) {
        auto* t = static_cast<BackgroundTile*>(data);
        XFreePixmap(t->display, t->pixmap);
        delete t;
      });
  cairo_surface_set_device_scale(tile, scale, scale);
  {
    CairoContext cr{cairo_create(tile)};
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
  }
  cairo_surface_flush(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);  // the pattern holds it
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_pattern(g, pattern);
  G_GNUC_END_IGNORE_DEPRECATIONS
  cairo_pattern_destroy(pattern);  // the window holds it
}

}  // namespace

void use_transparent_visual(GtkWidget* window) {
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
}

void clear_before_first_frame(GtkWidget* window) {
  if (gtk_widget_get_realized(window)) clear_x_background(window);
  g_signal_connect_after(window, "realize",
                         G_CALLBACK(+[](GtkWidget* widget, gpointer) { clear_x_background(widget); }), nullptr);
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
