#include "shell/frame_timer.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace shell {

FrameTimer::FrameTimer(unsigned interval_ms, std::function<void()> tick)
    : interval_ms_(interval_ms), tick_(std::move(tick)) {}

FrameTimer::~FrameTimer() {
  if (source_) g_source_remove(source_);
  source_ = 0;
  for (const Watched& w : watched_) g_signal_handlers_disconnect_by_data(w.widget, this);
}

void FrameTimer::watch(GtkWidget* widget) {
  if (!widget || std::ranges::any_of(watched_, [&](const Watched& w) { return w.widget == widget; })) return;
  watched_.push_back({widget, gtk_widget_get_mapped(widget) != 0});
  // The map and unmap events come once the display server has mapped or unmapped the window,
  // not when GTK asks it to.
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK);
  g_signal_connect(widget, "map-event", G_CALLBACK(&FrameTimer::on_map_event), this);
  g_signal_connect(widget, "unmap-event", G_CALLBACK(&FrameTimer::on_unmap_event), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(&FrameTimer::on_destroy), this);
  update();
}

void FrameTimer::set_wanted(bool wanted) {
  wanted_ = wanted;
  update();
}

void FrameTimer::set_shown(GtkWidget* widget, bool shown) {
  for (Watched& w : watched_)
    if (w.widget == widget) w.shown = shown;
  update();
}

void FrameTimer::update() {
  const bool shown = std::ranges::any_of(watched_, [](const Watched& w) { return w.shown; });
  const bool run = wanted_ && shown;
  if (run && !source_) {
    source_ = g_timeout_add(interval_ms_, &FrameTimer::on_tick, this);
  } else if (!run && source_) {
    g_source_remove(source_);
    source_ = 0;
  }
}

int FrameTimer::on_map_event(GtkWidget* widget, void*, void* data) {
  static_cast<FrameTimer*>(data)->set_shown(widget, true);
  return FALSE;
}

int FrameTimer::on_unmap_event(GtkWidget* widget, void*, void* data) {
  static_cast<FrameTimer*>(data)->set_shown(widget, false);
  return FALSE;
}

void FrameTimer::on_destroy(GtkWidget* widget, void* data) {
  auto* self = static_cast<FrameTimer*>(data);
  g_signal_handlers_disconnect_by_data(widget, self);
  std::erase_if(self->watched_, [&](const Watched& w) { return w.widget == widget; });
  self->update();
}

int FrameTimer::on_tick(void* data) {
  auto* self = static_cast<FrameTimer*>(data);
  if (self->tick_) self->tick_();
  return G_SOURCE_CONTINUE;
}

}  // namespace shell
