#include "core/overlay_view.h"

#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/painted_window.h"

namespace core {

void fit_overlay_view(shell::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  main->confine_view_to_top(kOverlayViewHeight);
  // Only the band is part of the window on the screen: below it the compositor has no
  // full-screen transparent layer to draw again at each change of the tint or the ring.
  GtkWidget* window = main->gtk_window();
  if (!window) return;
  int width = -1;
  gtk_widget_get_size_request(window, &width, nullptr);
  if (width <= 0) gtk_window_get_size(GTK_WINDOW(window), &width, nullptr);
  shell::set_shown_area(window, 0, 0, width, kOverlayViewHeight);
}

}  // namespace core
