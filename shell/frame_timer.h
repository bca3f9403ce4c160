#pragma once
// A frame timer for native animations: it calls `tick` at a fixed interval, and only while
// its owner wants frames and at least one of the widgets it watches is on screen (its
// window mapped, as the display server reports it), so a hidden animation costs nothing.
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
  bool running() const { return source_ != 0; }

 private:
  struct Watched {
    GtkWidget* widget;
    bool shown;
  };
  static int on_map_event(GtkWidget* widget, void* event, void* self);
  static int on_unmap_event(GtkWidget* widget, void* event, void* self);
  static void on_destroy(GtkWidget* widget, void* self);
  void set_shown(GtkWidget* widget, bool shown);
  static int on_tick(void* self);
  void update();

  unsigned interval_ms_;
  std::function<void()> tick_;
  std::vector<Watched> watched_;
  bool wanted_ = false;
  unsigned source_ = 0;
};

}  // namespace shell
