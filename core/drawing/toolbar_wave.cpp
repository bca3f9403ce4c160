#include "core/drawing/toolbar_wave.h"

#include <gtk/gtk.h>

namespace drawing {

ToolbarWave::ToolbarWave() {
  area_ = gtk_drawing_area_new();
  g_signal_connect(area_, "draw", G_CALLBACK(&ToolbarWave::on_draw), this);
  // After the class handlers, which set the mapped state.
  g_signal_connect_after(area_, "map", G_CALLBACK(&ToolbarWave::on_map_changed), this);
  g_signal_connect_after(area_, "unmap", G_CALLBACK(&ToolbarWave::on_map_changed), this);
  g_signal_connect(area_, "destroy", G_CALLBACK(&ToolbarWave::on_destroy), this);
}

ToolbarWave::~ToolbarWave() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  if (area_) g_signal_handlers_disconnect_by_data(area_, this);
}

void ToolbarWave::apply(const std::optional<WaveSpec>& spec) {
  const bool restart = !spec || !spec_ || spec->pill != spec_->pill;
  spec_ = spec;
  if (!spec) {
    painter_.reset();
  } else if (restart) {
    painter_ = std::make_unique<WavePainter>(spec->pill);
    motion_ = WaveMotion(spec->pill.height);
    start_us_ = g_get_monotonic_time();
  }
  render();
  update_timer();
}

void ToolbarWave::render() {
  if (painter_ && spec_) {
    const double t = double(g_get_monotonic_time() - start_us_) / 1000;
    motion_.advance_to(spec_->percent, t);
    painter_->render(motion_.current(), t);
    ++frames_;
  }
  if (area_) gtk_widget_queue_draw(area_);
}

void ToolbarWave::update_timer() {
  const bool run = spec_ && area_ && gtk_widget_get_mapped(area_);
  if (run && !timer_) {
    timer_ = g_timeout_add(kWaveFrameIntervalMs, &ToolbarWave::on_tick, this);
  } else if (!run && timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
}

int ToolbarWave::on_tick(void* data) {
  static_cast<ToolbarWave*>(data)->render();
  return G_SOURCE_CONTINUE;
}

int ToolbarWave::on_draw(GtkWidget*, void* context, void* data) {
  const auto* self = static_cast<ToolbarWave*>(data);
  if (!self->painter_ || !self->painter_->surface()) return TRUE;
  auto* cr = static_cast<cairo_t*>(context);
  const WaveRect& r = self->painter_->rect();
  cairo_set_source_surface(cr, self->painter_->surface(), r.x, r.y);
  cairo_paint(cr);
  return TRUE;
}

void ToolbarWave::on_map_changed(GtkWidget*, void* data) {
  auto* self = static_cast<ToolbarWave*>(data);
  // Shown again: the first frame carries on from where the wave stood.
  if (gtk_widget_get_mapped(self->area_)) self->render();
  self->update_timer();
}

void ToolbarWave::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<ToolbarWave*>(data);
  g_signal_handlers_disconnect_by_data(self->area_, self);
  self->area_ = nullptr;
  self->update_timer();
}

}  // namespace drawing
