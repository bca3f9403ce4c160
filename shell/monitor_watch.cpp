#include "shell/monitor_watch.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace shell {

MonitorWatch::MonitorWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!display || !screen) return;
  // Every part of a change is heard: which ones GTK sends depends on what changed (a
  // monitor resized alone sends no "size-changed", a screen resized with the same monitors
  // no "monitor-added").
  monitors_changed_ =
      SignalConnection::connect_plain(screen, "monitors-changed", G_CALLBACK(&MonitorWatch::on_screen), this);
  size_changed_ = SignalConnection::connect_plain(screen, "size-changed", G_CALLBACK(&MonitorWatch::on_screen), this);
  monitor_added_ =
      SignalConnection::connect_plain(display, "monitor-added", G_CALLBACK(&MonitorWatch::on_monitor), this);
  monitor_removed_ =
      SignalConnection::connect_plain(display, "monitor-removed", G_CALLBACK(&MonitorWatch::on_monitor), this);
}

MonitorWatch::~MonitorWatch() {
  if (timer_) g_source_remove(timer_);
}

void MonitorWatch::on_screen(GdkScreen*, void* self) { static_cast<MonitorWatch*>(self)->reported(); }

void MonitorWatch::on_monitor(GdkDisplay*, GdkMonitor*, void* self) { static_cast<MonitorWatch*>(self)->reported(); }

void MonitorWatch::reported() {
  const auto now = std::chrono::steady_clock::now();
  last_ = now;
  if (timer_) return;  // the due call sees this report when it comes
  first_ = now;
  arm(kMonitorsQuiet);
}

void MonitorWatch::arm(std::chrono::steady_clock::duration after) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(after).count();
  timer_ = g_timeout_add(static_cast<guint>(std::max<decltype(ms)>(ms, 1)), &MonitorWatch::on_timer, this);
}

int MonitorWatch::on_timer(void* data) {
  auto* self = static_cast<MonitorWatch*>(data);
  self->timer_ = 0;
  const auto now = std::chrono::steady_clock::now();
  const auto quiet_at = self->last_ + kMonitorsQuiet;
  const auto latest = self->first_ + kMonitorsLongest;
  if (now < quiet_at && now < latest) {
    // Reports came meanwhile: wait until they stop, but no longer than the longest wait.
    self->arm(std::min(quiet_at, latest) - now);
    return G_SOURCE_REMOVE;
  }
  if (self->changed_) self->changed_();
  return G_SOURCE_REMOVE;
}

}  // namespace shell
