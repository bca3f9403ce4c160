#pragma once
// The toolbar's pill fill and animated wave, drawn natively under the toolbar page: a small
// click-through window of its own, as large as the pill, kept directly below the toolbar
// window and moving with it, so the compositor shows it through the page's transparent
// pill. Nothing in the toolbar window is painted again for a frame of the wave: a frame
// sends the wave's window only the pixels that changed, straight to the display server.
// It animates 30 times a second, and only while a wave is set and the toolbar is shown.
//
// Main thread only (the GTK event loop).
#include <cstdint>
#include <memory>
#include <optional>

#include "core/drawing/toolbar_wave_paint.h"
#include "shell/frame_timer.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {
class PaintedWindow;
}

namespace drawing {

// What the page reports: where its pill lies and the percentage the wave shows.
struct WaveReport {
  PillGeometry pill;
  double percent = 0;
  bool operator==(const WaveReport&) const = default;
};

inline constexpr unsigned kWaveFrameIntervalMs = 33;  // 30 frames a second

// Where the wave's window goes, in the screen's logical pixels.
struct WaveWindowPlace {
  bool shown = false;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WaveWindowPlace&) const = default;
};

// The toolbar window as the wave's window follows it.
struct FollowedWindow {
  bool mapped = false;
  int x = 0, y = 0;  // the top left corner of its content on the screen, logical pixels
};

// The wave's window shows the painter's rectangle `wave` (the toolbar window's CSS pixels,
// null while no wave is set) at that place over the toolbar window; it shows only while
// the toolbar window is mapped, a wave is set and covers something, and a compositor
// shows one window through the other (without one the toolbar window hides it anyway).
// The position and size are those of the wave whenever one is set, shown or not.
WaveWindowPlace wave_window_place(const FollowedWindow& toolbar, const WaveRect* wave, bool composited);

class ToolbarWave {
 public:
  ToolbarWave();
  ~ToolbarWave();
  ToolbarWave(const ToolbarWave&) = delete;
  ToolbarWave& operator=(const ToolbarWave&) = delete;

  // Puts the wave under the toplevel `toolbar` and follows it from now on (its moves, its
  // showing and hiding, whoever maps or unmaps it) until it is destroyed.
  void follow(GtkWidget* toolbar);
  // The toplevel followed; null before follow() and once it is destroyed.
  GtkWidget* toolbar() const { return toolbar_; }
  // The wave's own window.
  GtkWidget* window() const;

  // Shows or changes the wave; nothing stops it and hides its window. The wave starts
  // anew (empty, its clock at 0) when it was stopped or the pill moved or changed size; a new
  // percentage alone lets the surface move on toward it.
  void apply(const std::optional<WaveReport>& spec);
  const std::optional<WaveReport>& spec() const { return spec_; }

  // True while the frame timer runs.
  bool ticking() const { return timer_.running(); }
  // Frames drawn so far.
  std::uint64_t frames() const { return frames_; }
  // Pixels sent straight to the window so far (the rectangles that changed).
  std::uint64_t pixels_sent() const { return pixels_sent_; }
  // The wave's surface height now (the layer's CSS pixels).
  double surface_height() const { return motion_.current(); }
  // What the window shows (its origin the rectangle's corner); null while no wave is set.
  const WavePainter* painter() const { return painter_.get(); }
  // Where the window is now meant to be.
  const WaveWindowPlace& place() const { return place_; }

 private:
  static int on_toolbar_configure(GtkWidget*, void* event, void* self);
  static void on_toolbar_map(GtkWidget*, void* self);
  static void on_toolbar_unmap(GtkWidget*, void* self);
  static int on_toolbar_map_event(GtkWidget*, void* event, void* self);
  static int on_toolbar_unmap_event(GtkWidget*, void* event, void* self);
  void set_toolbar_shown(bool shown);
  static void on_toolbar_destroy(GtkWidget*, void* self);
  static void on_composited_changed(void* screen, void* self);
  void release_toolbar();
  // Moves, shows or hides the window as the toolbar and the wave now stand.
  void update_window();
  void render(bool force);

  std::unique_ptr<shell::PaintedWindow> window_;
  GtkWidget* toolbar_ = nullptr;
  bool toolbar_shown_ = false;  // on the screen, as far as GTK and the display server tell
  void* screen_ = nullptr;      // the GdkScreen watched for its compositing
  std::optional<WaveReport> spec_;
  std::unique_ptr<WavePainter> painter_;
  WaveMotion motion_;
  std::int64_t start_us_ = 0;
  WaveWindowPlace place_;
  shell::FrameTimer timer_;
  std::uint64_t frames_ = 0;
  std::uint64_t pixels_sent_ = 0;
};

}  // namespace drawing
