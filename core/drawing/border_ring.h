#pragma once
// An animated gradient ring around a monitor with a small label, drawn natively: four thin
// strip windows (top, bottom, left, right) and one label window, each transparent,
// undecorated, kept above, out of the taskbar and letting every click through, painted with
// cairo. Only these small windows are redrawn, 30 times a second, and only while the ring
// is enabled and shown; nothing runs while it is disabled. A frame sends each window only
// the rectangle of pixels that changed, straight to the display server (no GTK frame).
//
// Main thread only (the GTK event loop).
#include <array>
#include <cstdint>
#include <memory>

#include "core/drawing/border_ring_paint.h"
#include "shell/frame_timer.h"
#include "shell/painted_window.h"

typedef struct _GtkWidget GtkWidget;

namespace drawing {

struct BorderStyle {
  bool enabled = false;
  RingKind kind = RingKind::Conic;
  double period = 5;  // seconds per turn of the ring's animation; 0 keeps it still
  double delay = 8;   // seconds the ring stands still at its initial frame once enabled
  double width = 3;   // the ring's thickness (the box's padding), px
  double radius = 2;  // the outer corner radius, px
  BorderLabel label;
  double label_period = 8;  // seconds per cycle of the label's colours
  bool operator==(const BorderStyle&) const = default;
};

// A monitor in logical pixels, with its integer device scale factor.
struct MonitorArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
  bool operator==(const MonitorArea&) const = default;
};

enum class BorderWindow { Top, Bottom, Left, Right, Label };
inline constexpr int kBorderWindows = 5;

class BorderRing {
 public:
  explicit BorderRing(MonitorArea monitor);
  ~BorderRing();
  BorderRing(const BorderRing&) = delete;
  BorderRing& operator=(const BorderRing&) = delete;

  // Shows, changes or hides the ring. The timeline starts again when the ring goes from
  // disabled to enabled, and the ring's own animation also when its kind changes between
  // the conic one and the moving tiles (as a browser restarts a renamed animation).
  void apply(const BorderStyle& spec);
  // Draws the ring around `monitor` from now on (the screen's monitors changed): a ring
  // shown is laid out, placed and drawn again there at once, its timeline going on; one
  // disabled is laid out there when next enabled.
  void set_monitor(MonitorArea monitor);
  // The ring last shown, with `enabled` as last applied.
  const BorderStyle& spec() const { return spec_; }
  const MonitorArea& monitor() const { return monitor_; }

  // True while the frame timer runs.
  bool ticking() const { return timer_.running(); }
  // Frames rendered so far (a frame renders the strips, the label or both).
  std::uint64_t frames() const { return frames_; }
  // Pixels sent straight to the windows so far (the rectangles that changed).
  std::uint64_t pixels_sent() const { return pixels_sent_; }
  // The phase of the ring's animation that the strips last showed (-1 before the first).
  double rendered_phase() const { return ring_phase_; }
  // Null until the ring is first enabled.
  GtkWidget* window(BorderWindow which) const;

 private:
  void create_windows();
  void place(int index, const RingRect& rect);
  void set_shown(int index, bool shown);
  // Renders what changed at `now` (monotonic µs); `force` renders both.
  void render(std::int64_t now, bool force);
  bool ring_drawn() const;
  void paint(int index, cairo_t* cr) const;

  MonitorArea monitor_;
  BorderStyle spec_;
  std::unique_ptr<RingPainter> ring_;
  std::unique_ptr<LabelPainter> label_;
  LabelPlacement label_place_;
  shell::FrameTimer timer_;
  std::array<std::unique_ptr<shell::PaintedWindow>, kBorderWindows> windows_;
  std::int64_t start_us_ = 0;       // when the ring was enabled: the label's timeline
  std::int64_t ring_start_us_ = 0;  // the ring's animation timeline
  double ring_phase_ = -1;          // phases last rendered
  double label_phase_ = -1;
  std::uint64_t frames_ = 0;
  std::uint64_t pixels_sent_ = 0;
};

}  // namespace drawing
