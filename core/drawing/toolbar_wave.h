#pragma once
// The toolbar's pill fill and animated wave, drawn natively under the toolbar page: a
// drawing area that the toolbar window puts under its transparent web view, so only this
// area is painted again for each frame of the wave, never the page. It animates 30 times a
// second, and only while a wave is set and the area is on screen (its window shown).
//
// Main thread only (the GTK event loop).
#include <cstdint>
#include <memory>
#include <optional>

#include "core/drawing/toolbar_wave_paint.h"
#include "shell/frame_timer.h"

typedef struct _GtkWidget GtkWidget;

namespace drawing {

// What the page reports: where its pill lies and the percentage the wave shows.
struct WaveSpec {
  PillGeometry pill;
  double percent = 0;
  bool operator==(const WaveSpec&) const = default;
};

inline constexpr unsigned kWaveFrameIntervalMs = 33;  // 30 frames a second

class ToolbarWave {
 public:
  ToolbarWave();
  ~ToolbarWave();
  ToolbarWave(const ToolbarWave&) = delete;
  ToolbarWave& operator=(const ToolbarWave&) = delete;

  // The drawing area, to be put under the page; null once it is destroyed with its window.
  GtkWidget* widget() const { return area_; }

  // Shows or changes the wave; nothing stops it and leaves the area empty. The wave starts
  // anew (empty, its clock at 0) when it was stopped or the pill moved or changed size; a new
  // percentage alone lets the surface move on toward it.
  void apply(const std::optional<WaveSpec>& spec);
  const std::optional<WaveSpec>& spec() const { return spec_; }

  // True while the frame timer runs.
  bool ticking() const { return timer_.running(); }
  // Frames drawn so far.
  std::uint64_t frames() const { return frames_; }
  // The wave's surface height now (the layer's CSS pixels).
  double surface_height() const { return motion_.current(); }
  // What the area shows (the window's CSS pixels); null while no wave is set.
  const WavePainter* painter() const { return painter_.get(); }

 private:
  static int on_draw(GtkWidget*, void* cr, void* self);
  static void on_destroy(GtkWidget*, void* self);
  void render();

  GtkWidget* area_ = nullptr;
  std::optional<WaveSpec> spec_;
  std::unique_ptr<WavePainter> painter_;
  WaveMotion motion_;
  std::int64_t start_us_ = 0;
  shell::FrameTimer timer_;
  std::uint64_t frames_ = 0;
};

}  // namespace drawing
