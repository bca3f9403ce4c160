// ombravista-layer-tint: the overlay's tint as a Wayland layer surface, for compositors that
// pick the surface under the pointer by its Wayland input region (KWin), where no X window
// lets a click through to a Wayland window below it. The program starts it with a socket as
// its standard input and output and it serves no one else:
//   - it covers the whole output, above every window, takes no input at all (empty input
//     region, no keyboard), and reserves no room;
//   - each line read, "R G B A" (numbers from 0 to 1, straight alpha), is the colour it
//     shows from then on; a line that is not one is left unread and the colour stays;
//   - it writes "ready" once its surface shows, and ends when its input ends.
// When it cannot show (no Wayland display, a compositor without the layer shell) it writes
// why in one line instead and exits with 2.
#include <glib-unix.h>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::array<double, 4> colour{0, 0, 0, 0};
std::string pending;

// Four numbers from 0 to 1, whitespace between them, nothing else.
bool parse_colour(const std::string& line, std::array<double, 4>& out) {
  std::array<double, 4> value{};
  int used = -1;
  if (std::sscanf(line.c_str(), " %lf %lf %lf %lf %n", &value[0], &value[1], &value[2], &value[3], &used) != 4)
    return false;
  if (used < 0 || static_cast<std::size_t>(used) != line.size()) return false;
  for (double v : value)
    if (!std::isfinite(v) || v < 0 || v > 1) return false;
  out = value;
  return true;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], colour[3]);
  cairo_paint(cr);
  return TRUE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  return FALSE;
}

gboolean on_input(gint fd, GIOCondition, gpointer window) {
  char buffer[512];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  pending.append(buffer, static_cast<std::size_t>(n));
  bool changed = false;
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    changed |= parse_colour(pending.substr(0, end), colour);
    pending.erase(0, end + 1);
  }
  // A line far longer than any colour is no colour: dropped rather than kept growing.
  if (pending.size() > 256) pending.clear();
  if (changed) gtk_widget_queue_draw(GTK_WIDGET(window));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("wayland");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no Wayland display to open\n", stdout);
    return 2;
  }
  if (!gtk_layer_is_supported()) {
    std::fputs("the compositor offers no layer shell\n", stdout);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_layer_init_for_window(w);
  gtk_layer_set_namespace(w, "ombravista-tint");
  gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
  for (auto edge :
       {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM})
    gtk_layer_set_anchor(w, edge, TRUE);
  gtk_layer_set_exclusive_zone(w, -1);
  gtk_layer_set_keyboard_interactivity(w, FALSE);
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
    gtk_widget_set_visual(window, visual);
  // The widget's own input shape: GTK applies it to the surface at each commit (a shape
  // set on the GdkWindow at realize is lost, measured under KWin 5.27).
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(window, none);
  cairo_region_destroy(none);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, window);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
