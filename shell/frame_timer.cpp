#include "shell/frame_timer.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace shell {

// The running timers of one interval and the one timeout that ticks them all. Each tick
// calls them in the order they started; a timer stopped or destroyed by an earlier one's
// tick is skipped. The display is flushed once after all of them.
struct FrameTimer::Beat {
  unsigned interval_ms;
  unsigned source = 0;
  std::vector<FrameTimer*> timers;

  static std::vector<Beat>& all() {
    static std::vector<Beat> beats;
    return beats;
  }

  static Beat& of(unsigned interval_ms) {
    auto& beats = all();
    auto it = std::ranges::find(beats, interval_ms, &Beat::interval_ms);
    if (it != beats.end()) return *it;
    return beats.emplace_back(Beat{interval_ms, 0, {}});
  }

  static void join(FrameTimer* timer) {
    Beat& beat = of(timer->interval_ms_);
    beat.timers.push_back(timer);
    if (!beat.source) beat.source = g_timeout_add(beat.interval_ms, &Beat::on_tick, GUINT_TO_POINTER(beat.interval_ms));
  }

  static void leave(FrameTimer* timer) {
    Beat& beat = of(timer->interval_ms_);
    std::erase(beat.timers, timer);
    if (beat.timers.empty() && beat.source) {
      g_source_remove(beat.source);
      beat.source = 0;
    }
  }

  static int on_tick(void* data) {
    const unsigned interval_ms = GPOINTER_TO_UINT(data);
    // A tick may start, stop or destroy timers: go by a copy, and call only those still in.
    const std::vector<FrameTimer*> ticking = of(interval_ms).timers;
    for (FrameTimer* timer : ticking) {
      const auto& now = of(interval_ms).timers;
      if (std::ranges::find(now, timer) == now.end()) continue;
      if (timer->tick_) timer->tick_();
    }
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    Beat& beat = of(interval_ms);
    if (beat.timers.empty()) {
      beat.source = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
};

FrameTimer::FrameTimer(unsigned interval_ms, std::function<void()> tick)
    : interval_ms_(std::max(1u, interval_ms)), tick_(std::move(tick)) {}

FrameTimer::~FrameTimer() {
  if (running_) Beat::leave(this);
  running_ = false;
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
  if (run && !running_) {
    Beat::join(this);
  } else if (!run && running_) {
    Beat::leave(this);
  }
  running_ = run;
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

}  // namespace shell
