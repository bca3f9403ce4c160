#pragma once
// Whether the screen's monitors changed: one added or removed, one resized or moved, the
// primary one now another, the screen itself resized. GTK follows the display server (RandR
// on X11) and reports each part of one change on its own (a monitor removed, then added,
// the monitors changed, the size changed), often several changes in a row; they come here
// as one: told once the reports have stopped for kMonitorsQuiet, and at the latest
// kMonitorsLongest after the first of them, so a stream that never stops is still told.
// Nothing runs between changes: no timer, no query.
//
// Main thread only (the GTK event loop).
#include <chrono>
#include <functional>

#include "shell/owned.h"

typedef struct _GdkScreen GdkScreen;
typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace shell {

inline constexpr std::chrono::milliseconds kMonitorsQuiet{100};
inline constexpr std::chrono::milliseconds kMonitorsLongest{500};

class MonitorWatch {
 public:
  // Calls `changed` after each burst of changes on the default display, until the watch is
  // destroyed. Watches nothing without a display.
  explicit MonitorWatch(std::function<void()> changed);
  ~MonitorWatch();
  MonitorWatch(const MonitorWatch&) = delete;
  MonitorWatch& operator=(const MonitorWatch&) = delete;

  // True while a burst is being gathered (a call is due).
  bool pending() const { return timer_ != 0; }

 private:
  static void on_screen(GdkScreen*, void* self);
  static void on_monitor(GdkDisplay*, GdkMonitor*, void* self);
  static int on_timer(void* self);
  void reported();
  void arm(std::chrono::steady_clock::duration after);

  std::function<void()> changed_;
  SignalConnection monitors_changed_, size_changed_, monitor_added_, monitor_removed_;
  unsigned timer_ = 0;  // the GLib source of the due call, 0 when none
  std::chrono::steady_clock::time_point first_, last_;
};

}  // namespace shell
