#include "core/drawing/tint_window.h"

#include <cmath>

#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/bench_probe.h"
#include "shell/monitor_area.h"

namespace drawing {

TintWindow::TintWindow(shell::App& app, shell::Window& above) {
  window_ = std::make_unique<shell::PaintedWindow>("", [this](cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, colour_.r, colour_.g, colour_.b, colour_.a);
    cairo_paint(cr);
  });
  if (auto m = app.primary_monitor()) cover(shell::logical_rect(*m));
  // Shown only while the window above is: hiding that window hides its tint too.
  if (GtkWidget* top = above.gtk_window())
    window_->follow(top);
  else
    window_->show();
}

TintWindow::~TintWindow() = default;

void TintWindow::cover(const shell::Rect& area) { window_->place(area.x, area.y, area.width, area.height); }

void TintWindow::set_colour(shell::Rgba colour) {
  if (colour == colour_) return;
  colour_ = colour;
  // Filled at once rather than at the window's next frame: a level changed by a key shows
  // as soon as the display server has it.
  window_->fill(colour.r, colour.g, colour.b, colour.a);
  shell::PaintedWindow::flush();
  shell::mark_step("tint-filled");
}

}  // namespace drawing
