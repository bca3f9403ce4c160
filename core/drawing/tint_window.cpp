#include "core/drawing/tint_window.h"

#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>

#include "platform/exe_path.h"
#include "shell/app.h"
#include "shell/bench_probe.h"
#include "shell/monitor_area.h"
#include "shell/stacking.h"

namespace drawing {
namespace {

// The helper that draws the tint as a layer surface, built beside the program.
constexpr const char* kLayerTintHelper = "ombravista-layer-tint";

}  // namespace

TintWindow::TintWindow(shell::App& app, shell::Window& above, std::function<void(bool)> on_layer_surface)
    : app_(app), above_(above.gtk_window()), on_layer_surface_(std::move(on_layer_surface)) {
  if (above_) g_object_add_weak_pointer(G_OBJECT(above_), reinterpret_cast<gpointer*>(&above_));
  show_x_window();
  if (!shell::kwin_under_xwayland()) return;
  // Only the helper beside the program: a bare name would run whatever the working folder holds.
  auto exe = platform::exe_path();
  if (!exe) return;
  const std::string helper = (exe->parent_path() / kLayerTintHelper).string();
  layer_ = std::make_unique<shell::WaylandTint>(
      helper, [this] { on_layer_ready(); }, [this](const std::string& reason) { on_layer_failed(reason); });
  if (above_) {
    g_signal_connect(above_, "map", G_CALLBACK(&TintWindow::on_above_mapped), this);
    g_signal_connect(above_, "unmap", G_CALLBACK(&TintWindow::on_above_mapped), this);
  }
}

TintWindow::~TintWindow() {
  if (above_) {
    g_signal_handlers_disconnect_by_data(above_, this);
    g_object_remove_weak_pointer(G_OBJECT(above_), reinterpret_cast<gpointer*>(&above_));
  }
}

void TintWindow::show_x_window() {
  window_ = std::make_unique<shell::PaintedWindow>("", [this](cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, colour_.r, colour_.g, colour_.b, colour_.a);
    cairo_paint(cr);
  });
  if (area_)
    cover(*area_);
  else if (auto m = app_.primary_monitor())
    cover(shell::logical_rect(*m));
  // Shown only while the window above is: hiding that window hides its tint too.
  if (above_)
    window_->follow(above_);
  else
    window_->show();
}

void TintWindow::on_above_mapped(GtkWidget* above, void* self) {
  auto* t = static_cast<TintWindow*>(self);
  if (t->layer_) t->layer_->set_shown(gtk_widget_get_mapped(above) != 0);
}

void TintWindow::on_layer_ready() {
  layer_->set_colour(colour_);
  layer_->set_shown(!above_ || gtk_widget_get_mapped(above_));
  // The layer surface shows the colour now: the X window over the screen goes, and the
  // kept windows (the toolbar, the ring) are mapped again to come back above the surface.
  window_.reset();
  shell::map_kept_again_soon();
  if (on_layer_surface_) on_layer_surface_(true);
}

void TintWindow::on_layer_failed(const std::string& reason) {
  const bool was_ready = !window_;
  std::fprintf(stderr,
               "The overlay's tint stays an X window, which under KWin takes the clicks meant for Wayland windows "
               "below it (%s: %s)\n",
               kLayerTintHelper, reason.c_str());
  std::fflush(stderr);
  layer_.reset();
  if (!was_ready) return;
  show_x_window();
  window_->fill(colour_.r, colour_.g, colour_.b, colour_.a);
  if (on_layer_surface_) on_layer_surface_(false);
}

void TintWindow::cover(const shell::Rect& area) {
  area_ = area;
  if (window_) window_->place(area.x, area.y, area.width, area.height);
}

void TintWindow::set_colour(shell::Rgba colour) {
  if (colour == colour_) return;
  colour_ = colour;
  if (!window_) {
    if (layer_) layer_->set_colour(colour);
    shell::mark_step("tint-filled");
    return;
  }
  // Filled at once rather than at the window's next frame: a level changed by a key shows
  // as soon as the display server has it.
  window_->fill(colour.r, colour.g, colour.b, colour.a);
  shell::PaintedWindow::flush();
  shell::mark_step("tint-filled");
}

}  // namespace drawing
