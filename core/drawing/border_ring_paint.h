#pragma once
// The pixels of an animated gradient ring around a screen and of its small label, drawn the
// way a browser draws a full-screen box with rounded corners whose padding ring shows a
// gradient background: no window system involved, so this part is testable on its own.
//
// Units are the screen's logical pixels (CSS pixels); `scale` is the device scale factor,
// the surfaces hold device pixels and carry it as their device scale.
#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/shapes.h"
#include "shell/cairo_owned.h"
#include "shell/colour.h"

namespace drawing {

// How the ring is filled. `NoRing` draws no ring (the label still shows).
enum class RingKind { Conic, Linear, Radial, NoRing };

using RingColour = shell::Rgba;

// The ring's fill at the point (x, y) of a w × h screen, at `phase`, the fraction of the
// animation's period that has gone by (0 is the initial frame, 1 the same again):
//  - Conic: conic-gradient(from <phase × 360deg>, red, orange, yellow, green, teal, blue,
//    purple, transparent, transparent), centred on the screen;
//  - Linear: linear-gradient(270deg, red, orange, yellow, green, cyan, blue, violet, red)
//    with background-size 400% 400%, repeated, background-position <phase × 400%> 50%;
//  - Radial: radial-gradient(red, orange, yellow, green, cyan, blue, violet, red), same
//    size, repetition and position;
//  - NoRing: transparent.
// Colour stops are interpolated in premultiplied sRGB as browsers do. A pixel (i, j) is
// sampled at its centre (i + 0.5, j + 0.5).
RingColour ring_colour_at(RingKind kind, double phase, double x, double y, double w, double h);

// Where the animation stands `elapsed` seconds after it began: 0 (the initial frame) during
// the first `delay` seconds, then the fraction of the current period. A period of 0 keeps
// the initial frame.
double ring_phase(double elapsed, double delay, double period);

using RingRect = PixelRect;

enum class RingSide { Top, Bottom, Left, Right };
inline constexpr int kRingSides = 4;

// The ring of a width × height screen with padding `border` and corner radius `radius`,
// cut into four strips. The top and bottom strips span the whole width; every strip is
// max(border, radius) thick (so the rounded inner corners lie inside them), at most half the
// screen. The radius is reduced as CSS reduces radii that don't fit; the inner corners take
// max(radius - border, 0). No ring: every strip empty.
struct RingLayout {
  int screen_width = 0;
  int screen_height = 0;
  double border = 0;
  double outer_radius = 0;
  double inner_radius = 0;
  std::array<RingRect, kRingSides> strips{};
  const RingRect& strip(RingSide side) const { return strips[static_cast<int>(side)]; }
};
RingLayout ring_layout(int screen_width, int screen_height, double border, double radius);

// Renders the ring's four strips into device-scaled ARGB32 surfaces, one per strip. The
// coverage of the ring (outer rounded rectangle minus the inner one, antialiased by cairo)
// and the fixed part of every pixel's gradient coordinate are computed once; a frame only
// looks colours up, so rendering allocates nothing.
class RingPainter {
 public:
  RingPainter(int screen_width, int screen_height, double border, double radius, int scale = 1);
  ~RingPainter();
  RingPainter(const RingPainter&) = delete;
  RingPainter& operator=(const RingPainter&) = delete;

  const RingLayout& layout() const { return layout_; }
  int scale() const { return scale_; }
  // Fills every strip for `kind` at `phase`.
  void render(RingKind kind, double phase);
  // The strip's surface; null when the strip is empty.
  cairo_surface_t* surface(RingSide side) const { return strips_[static_cast<int>(side)].surface; }
  // The device pixels of the strip's surface (relative to it) that the last render changed,
  // as one rectangle around them; empty when it changed none.
  const RingRect& changed(RingSide side) const { return strips_[static_cast<int>(side)].changed; }
  // Pixels of the strips that the ring covers at least partly.
  std::size_t ring_pixels() const;

 private:
  struct Run {
    int row = 0;  // device row inside the strip
    int x0 = 0;   // first device column inside the strip
    int length = 0;
    std::size_t first = 0;  // index of its first pixel in the per-pixel arrays
  };
  struct Strip {
    RingRect device;  // device pixels, relative to the screen
    shell::CairoSurface surface;
    RingRect changed;
    std::vector<Run> runs;
    std::vector<float> cover;         // 0..1
    std::vector<std::uint32_t> turn;  // conic: angle from "up", clockwise, in 2^-32 turns
    std::vector<float> radial_dy2;    // radial: the vertical term of the squared distance
  };
  void build_strip(Strip& strip);

  RingLayout layout_;
  int scale_ = 1;
  std::array<Strip, kRingSides> strips_;
  std::vector<std::uint16_t> column_index_;  // per device column, for the current frame
  std::vector<float> column_dx2_;
};

// The label: a row of three texts (a name, a glyph and a value) 3 px apart, 10 px text of
// weight 600 (the glyph 13 px) in Poppins (the pages' font, once the process knows it), the
// symbols Poppins lacks in Symbola, anything else in sans-serif, filled with the linear
// rainbow of its own box (ring_colour_at(Linear, phase, x, y, box width, box height)).
struct BorderLabel {
  std::string name;
  std::string glyph;
  std::string value;
  bool operator==(const BorderLabel&) const = default;
};

// Where the label's window goes on the screen and where the label's box lies inside it: the
// box centred horizontally with its bottom `border` px above the screen's bottom, the window
// the box's pixels clipped to the screen.
struct LabelPlacement {
  RingRect window;
  double box_x = 0;  // the box's left edge, relative to the window (may be fractional)
  double box_y = 0;
};
LabelPlacement label_placement(int screen_width, int screen_height, double border, double box_width, double box_height);

class LabelPainter {
 public:
  LabelPainter(const BorderLabel& label, int scale = 1);
  ~LabelPainter();
  LabelPainter(const LabelPainter&) = delete;
  LabelPainter& operator=(const LabelPainter&) = delete;

  // The label's box: the three texts and the two gaps.
  double box_width() const { return box_width_; }
  double box_height() const { return box_height_; }
  // Text widths of the three items, in their order.
  const std::array<double, 3>& item_widths() const { return item_widths_; }
  // Characters of the three items that no font could draw (each would show as a box).
  int unknown_glyphs() const;
  // The family of the font that draws the first character of item `index` (0 the name,
  // 1 the glyph, 2 the value); empty for an empty item.
  std::string font_family(int index) const;
  // Sizes the surface to the window and draws the text mask once.
  void place(const LabelPlacement& placement);
  void render(double phase);
  // Null until placed, or when the window is empty.
  cairo_surface_t* surface() const { return surface_; }
  // The device pixels of the surface that the last render changed, as one rectangle around
  // them; empty when it changed none.
  const RingRect& changed() const { return changed_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int scale_ = 1;
  double box_width_ = 0;
  double box_height_ = 0;
  std::array<double, 3> item_widths_{};
  LabelPlacement placement_;
  shell::CairoSurface surface_;
  RingRect changed_;
  std::vector<std::uint8_t> mask_;  // text coverage per device pixel of the surface
  std::vector<std::uint16_t> column_index_;
};

}  // namespace drawing
