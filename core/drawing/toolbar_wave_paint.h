#pragma once
// The toolbar's pill fill and its wave, painted with cairo as the page's canvas would paint
// them: no window system involved, so this part is testable on its own.
//
// The page lays the pill out and reports it (`PillGeometry`); the pill's fill lies under
// its whole border box, rounded; the wave is drawn on a layer of the pill's own size whose
// origin is the top left corner of the pill's padding box (inside the border), clipped to
// the padding box's rounded shape. Units are the window's CSS pixels; the surface holds
// device pixels and carries the device scale.
//
// The wave, for a layer W x H at time t (ms since the wave started) and a surface height
// `current`:
//   y(x) = current + 4.5 sin(0.055 x + 0.0022 t) + 2.2 sin(0.095 x - 0.0031 t)
//                  + 2.8 sin(0.025 x + 0.0011 t) + 0.8 sin(0.16 x - 0.004 t)
// filled from (0, H) along y(x), x = 0..W in steps of 1, to (W, H) with a vertical gradient
// from `current` (#008EFF) through 0.45 (#0084FF) to H (#0050A5); the line y(x) stroked in
// rgba(190, 235, 255, 0.75), 1.3 wide; the line current + 5 + 2 sin(0.075 x - 0.0027 t),
// x = 0..W in steps of 2, stroked in rgba(125, 211, 252, 0.20), 2 wide. The surface height
// starts at H (empty) and moves 7.5 % of the way to H - percent / 100 x H each frame.
#include <cairo.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/drawing/shapes.h"
#include "shell/cairo_owned.h"
#include "shell/colour.h"

namespace drawing {

// The pill as laid out in its window, CSS pixels.
struct PillGeometry {
  double x = 0;  // its border box
  double y = 0;
  double width = 0;
  double height = 0;
  double border = 0;  // border width
  double radius = 0;  // corner radius as styled (reduced here as CSS does when it doesn't fit)
  int scale = 1;      // device pixels per CSS pixel
  bool operator==(const PillGeometry&) const = default;
};

using WaveColour = shell::Rgba;

// The pill's fill, rgba(25, 27, 32, 0.94).
inline constexpr WaveColour kPillFill{25 / 255.0, 27 / 255.0, 32 / 255.0, 0.94};
inline constexpr WaveColour kWaveLine{190 / 255.0, 235 / 255.0, 1.0, 0.75};
inline constexpr WaveColour kGlintLine{125 / 255.0, 211 / 255.0, 252 / 255.0, 0.20};
inline constexpr double kWaveLineWidth = 1.3;
inline constexpr double kGlintLineWidth = 2;
// Of the remaining distance to the target, per frame.
inline constexpr double kApproach = 0.075;

// The surface line and the glint line at x, for the surface height `current` at t ms.
double wave_y(double current, double x, double t_ms);
double glint_y(double current, double x, double t_ms);
// The surface height the wave moves toward: H - percent / 100 x H.
double wave_target(double percent, double height);
// `current` after `frames` frames toward `target`.
double wave_approach(double current, double target, int frames = 1);
// The fill's gradient at y of a layer whose surface is at `current`, H high (opaque).
WaveColour wave_gradient_at(double y, double current, double height);

// The device-pixel rectangle the painter's surface covers, in the window's CSS pixels
// (whole pixels around the pill's border box).
using WaveRect = PixelRect;
WaveRect wave_rect(const PillGeometry& pill);

// Paints the pill's fill and the wave into a device-scaled ARGB32 surface of `wave_rect`.
class WavePainter {
 public:
  explicit WavePainter(const PillGeometry& pill);
  ~WavePainter();
  WavePainter(const WavePainter&) = delete;
  WavePainter& operator=(const WavePainter&) = delete;

  const PillGeometry& pill() const { return pill_; }
  const WaveRect& rect() const { return rect_; }
  // The layer's height H (the pill's height).
  double layer_height() const { return pill_.height; }
  // Paints the surface for the surface height `current` at t ms. While `current` stays as
  // it was, only the rows the lines can reach now or reached last time are painted again:
  // the rest holds the same pixels.
  void render(double current, double t_ms);
  // The device rows [first, second) that the last render painted.
  std::pair<int, int> painted_rows() const { return painted_; }
  // Null when the pill is empty.
  cairo_surface_t* surface() const { return surface_; }
  // The device pixels of the surface (relative to it) that the last render changed, as one
  // rectangle around them; the whole surface after the first render, empty when it
  // changed none.
  const WaveRect& changed() const { return changed_; }

 private:
  // The rows [first, second) the wave's lines and the edge of its body reach in this frame.
  std::pair<int, int> line_rows(double current) const;
  void draw_layer(double current, double t_ms, int row0, int row1);
  void find_changes(int row0, int row1);

  PillGeometry pill_;
  WaveRect rect_;
  shell::CairoSurface surface_;
  shell::CairoSurface fill_;         // the pill's fill alone, painted once
  shell::CairoSurface layer_;        // the wave, before it is clipped
  shell::CairoSurface clip_;         // the padding box's coverage (A8)
  std::vector<double> wave_;         // y(x) at every whole x of the current frame
  std::vector<std::uint32_t> last_;  // the surface's pixels after the render before
  WaveRect changed_;
  // What the last render drew for: outside these rows the surface depends on `current` only.
  bool drew_lines_ = false;
  double last_current_ = 0;
  std::pair<int, int> last_lines_{0, 0};
  std::pair<int, int> painted_{0, 0};
};

// The wave over time: its surface height moves one step of the approach per display frame
// (60 a second) however often it is drawn. A wave that was not drawn for a while (its
// window hidden, a busy loop) takes at most a few steps at once, as a page whose frames
// stopped picks up where it stood.
inline constexpr int kWaveFramesPerSecond = 60;
inline constexpr int kMaxFramesAtOnce = 4;

class WaveMotion {
 public:
  // Empty (the surface at the bottom of a layer `height` high) at t = 0.
  explicit WaveMotion(double height = 0) : height_(height), current_(height) {}
  double current() const { return current_; }
  double height() const { return height_; }
  // Brings the wave to `t_ms` since it started, toward the target of `percent`.
  void advance_to(double percent, double t_ms);

 private:
  double height_;
  double current_;
  long long frames_ = 0;  // display frames gone by
};

}  // namespace drawing
