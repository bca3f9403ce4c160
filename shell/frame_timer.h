#pragma once
// A frame timer for native animations: it calls `tick` at a fixed interval, and only while
// its owner wants frames and at least one of the widgets it watches is on screen (its
// window mapped, as the display server reports it), so a hidden animation costs nothing.
// Timers of the same interval tick together, from one wakeup, and what their ticks queued
// for the display server goes out at once after the last of them: a compositor then
// paints all their frames as one.
//
// Main thread only (the GTK event loop).
#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace shell {

class FrameTimer {
 public:
  FrameTimer(unsigned interval_ms, std::function<void()> tick);
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Follows the widget's mapped state until the widget or the timer goes. The widget needs
  // a window of its own (a toplevel, a drawing area); call this before it is realized.
  void watch(GtkWidget* widget);
  void set_wanted(bool wanted);
  bool wanted() const { return wanted_; }
  // True while the timer runs.
  bool running() const { return running_; }

 private:
  struct Watched {
    GtkWidget* widget;
    bool shown;
  };
  static int on_map_event(GtkWidget* widget, void* event, void* self);
  static int on_unmap_event(GtkWidget* widget, void* event, void* self);
  static void on_destroy(GtkWidget* widget, void* self);
  void set_shown(GtkWidget* widget, bool shown);
  void update();
  struct Beat;
  friend struct Beat;

  unsigned interval_ms_;
  std::function<void()> tick_;
  std::vector<Watched> watched_;
  bool wanted_ = false;
  bool running_ = false;
};

}  // namespace shell
