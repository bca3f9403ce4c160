#include "core/drawing/toolbar_wave.h"

#include <gtk/gtk.h>

namespace drawing {

ToolbarWave::ToolbarWave() : timer_(kWaveFrameIntervalMs, [this] { render(); }) {
  area_ = gtk_drawing_area_new();
  g_signal_connect(area_, "draw", G_CALLBACK(&ToolbarWave::on_draw), this);
  g_signal_connect(area_, "destroy", G_CALLBACK(&ToolbarWave::on_destroy), this);
  timer_.watch(area_);
}

ToolbarWave::~ToolbarWave() {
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
  timer_.set_wanted(spec_.has_value());
}

void ToolbarWave::render() {
  if (painter_ && spec_) {
    const double t = double(g_get_monotonic_time() - start_us_) / 1000;
    motion_.advance_to(spec_->percent, t);
    painter_->render(motion_.current(), t);
    ++frames_;
  }
  // The whole area, never a part of it: in a frame that redraws only part of the window the
  // web view over it leaves out what it had drawn there (its page vanishes in that part).
  if (area_) gtk_widget_queue_draw(area_);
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

void ToolbarWave::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<ToolbarWave*>(data);
  g_signal_handlers_disconnect_by_data(self->area_, self);
  self->area_ = nullptr;
}

}  // namespace drawing
