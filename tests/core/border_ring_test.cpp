// The border ring: its strips and label placement, the gradient colours against values
// worked out by hand from the CSS gradients, the rendered pixels against those colours, and
// the real windows on a private Xvfb server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "core/drawing/border_ring.h"
#include "core/drawing/border_ring_paint.h"
#include "support/display_test.h"
#include "support/x_display.h"

namespace drawing {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------
// Strips

struct LayoutCase {
  // One screen size, border and radius, with the expected strip rectangles (x, y, width, height)
  // and the resulting outer and inner corner radii.
  int w, h;
  double border, radius;
  RingRect top, bottom, left, right;
  double outer, inner;
};

// Top and bottom strips span the full width and the sides fill the height between them, so the
// strips never overlap. Each strip is ceil(max(border, radius)) thick: 1920x1080 with border 5 and
// radius 14 gives a 14 px top strip, a bottom strip starting at 1066 and sides 1052 tall. The
// inner radius is the outer one minus the border, floored at 0 (14-5 = 9; 2-3 gives 0). When the
// strips would overflow a 7 px tall screen, the top takes 4 and the bottom 3.
TEST(RingLayout, StripsAreMaxOfBorderAndRadiusThick) {
  const LayoutCase cases[] = {
      // The defaults: 1 px + 2 wide, radius 0 + 2.
      {1920, 1080, 3, 2, {0, 0, 1920, 3}, {0, 1077, 1920, 3}, {0, 3, 3, 1074}, {1917, 3, 3, 1074}, 2, 0},
      // A radius larger than the border: the inner corner reaches 14 px into the strips.
      {1920, 1080, 5, 14, {0, 0, 1920, 14}, {0, 1066, 1920, 14}, {0, 14, 14, 1052}, {1906, 14, 14, 1052}, 14, 9},
      {2560, 1440, 12, 2, {0, 0, 2560, 12}, {0, 1428, 2560, 12}, {0, 12, 12, 1416}, {2548, 12, 12, 1416}, 2, 0},
      {1366, 768, 3, 202, {0, 0, 1366, 202}, {0, 566, 1366, 202}, {0, 202, 202, 364}, {1164, 202, 202, 364}, 202, 199},
      // A fractional border needs the whole pixel.
      {800, 600, 3.5, 0, {0, 0, 800, 4}, {0, 596, 800, 4}, {0, 4, 4, 592}, {796, 4, 4, 592}, 0, 0},
      // Radii that don't fit are reduced as CSS does (to half the short side here); the
      // strips then meet and the sides have nothing left.
      {20, 10, 3, 202, {0, 0, 20, 5}, {0, 5, 20, 5}, {}, {}, 5, 2},
      // A border wider than half the screen: the ring is the whole screen.
      {11, 7, 10, 0, {0, 0, 11, 4}, {0, 4, 11, 3}, {}, {}, 0, 0},
      // No width, no ring.
      {800, 600, 0, 10, {}, {}, {}, {}, 0, 0},
      {0, 0, 3, 2, {}, {}, {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " border " << c.border << " radius " << c.radius);
    const RingLayout l = ring_layout(c.w, c.h, c.border, c.radius);
    EXPECT_EQ(l.strip(RingSide::Top), c.top);
    EXPECT_EQ(l.strip(RingSide::Bottom), c.bottom);
    EXPECT_EQ(l.strip(RingSide::Left), c.left);
    EXPECT_EQ(l.strip(RingSide::Right), c.right);
    EXPECT_DOUBLE_EQ(l.outer_radius, c.outer);
    EXPECT_DOUBLE_EQ(l.inner_radius, c.inner);
  }
}

// ---------------------------------------------------------------------------------------
// Colours

struct ColourCase {
  // The expected straight colour at one point and phase of a gradient kind.
  RingKind kind;
  double phase, x, y;
  double r, g, b, a;  // straight channels 0..255, alpha 0..1
  const char* why;
};

TEST(RingColour, MatchesTheCssGradients) {
  constexpr double w = 1920, h = 1080;
  // The conic gradient fills a 400% x 400% tile at the top left: its centre is (2w, 2h).
  const double cx = 2 * w, cy = 2 * h;
  // Gives the angle of (x,y) around the conic centre as a fraction of a turn, clockwise from
  // straight up: atan2(dx, -dy) puts up at 0 and right at 0.25.
  const auto turns = [&](double x, double y) {
    const double t = std::atan2(x - cx, cy - y) / (2 * std::numbers::pi);
    // Negative angles are wrapped so the result lies in [0, 1).
    return t < 0 ? t + 1 : t;
  };
  // A point at 292.5deg from "up", halfway between the purple and transparent stops.
  const double fade = 292.5 * std::numbers::pi / 180;
  // A point 3000 px from the centre in that direction; only the angle matters to a conic gradient.
  const double fx = cx + 3000 * std::sin(fade), fy = cy - 3000 * std::cos(fade);
  // Phases are given relative to a point's own angle, so each case lands on a known stop of the
  // gradient.
  const double t00 = turns(0, 0), tmid = turns(960, 540);
  const ColourCase cases[] = {
      {RingKind::Conic, t00, 0, 0, 255, 0, 0, 1, "red where --angle points"},
      {RingKind::Conic, t00 - 0.25, 0, 0, 255, 255, 0, 1, "a quarter turn clockwise of --angle is yellow"},
      {RingKind::Conic, tmid - 0.5, 960, 540, 0, 128, 128, 1, "half a turn is teal"},
      {RingKind::Conic, tmid - 0.75, 960, 540, 128, 0, 128, 1, "three quarters is purple"},
      {RingKind::Conic, 0, fx, fy, 128, 0, 128, 0.5, "purple fades out premultiplied, not through black"},
      {RingKind::Conic, 0, 1919.5, 0.5, 0, 0, 0, 0, "at the first frame the top right lies in the transparent eighth"},
      {RingKind::Conic, 0, 0.5, 1079.5, 128, 0, 128, 1 - (turns(0.5, 1079.5) - 0.75) * 8,
       "and the bottom left in the purple that fades out"},
      {RingKind::Linear, 0, 0, 0, 255, 0, 0, 1, "270deg ends with red on the tile's left"},
      {RingKind::Linear, 0, 960, 500, 240.125, 113.75, 208.25, 1, "the tile is four screens wide"},
      {RingKind::Linear, 0.25, 1920, 3, 255, 0, 0, 1, "position 100% moved the tile by three widths"},
      {RingKind::Linear, 0.25, 0, 1077, 255, 232.5, 0, 1, "no vertical change"},
      {RingKind::Linear, 1.0 / 12, 1920, 0, 0, 191.5, 127.5, 1, "halfway between green and cyan"},
      {RingKind::Linear, 0.4, 123, 7, 116.118, 63.4258, 246.7059, 1, "any phase"},
      {RingKind::Radial, 0.5, 0, 540, 255, 0, 0, 1, "the ellipse's centre starts red"},
      {RingKind::Radial, 0, 0, 540, 0, 12.8144, 255, 1, "farthest-corner ellipse, half a tile off centre"},
      {RingKind::Radial, 0.5, 960, 540, 255, 186.3693, 0, 1, "horizontal distance"},
      {RingKind::Radial, 0.5, 0, 0, 255, 186.3693, 0, 1, "vertical distance scaled by the height"},
      {RingKind::Radial, 0.5, 960, 0, 255, 232.5, 0, 1, "both"},
      {RingKind::Radial, 0.3, 1800, 1070, 0, 231.865, 208.5479, 1, "any phase"},
      {RingKind::NoRing, 0.3, 10, 10, 0, 0, 0, 0, "no ring"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const RingColour got = ring_colour_at(c.kind, c.phase, c.x, c.y, w, h);
    EXPECT_NEAR(got.a, c.a, 1e-4);
    // Colour channels are compared only for visible points; a fully transparent point is judged by
    // its alpha alone.
    if (c.a > 0) {
      // The function returns channels in 0..1; scaled to 255, they must agree with the hand-worked
      // values to 0.01.
      EXPECT_NEAR(got.r * 255, c.r, 0.01);
      EXPECT_NEAR(got.g * 255, c.g, 0.01);
      EXPECT_NEAR(got.b * 255, c.b, 0.01);
    }
  }
}

// Phase 1 must give the same colour as phase 0 for every kind, and a phase just below 1 must be
// nearly the same colour for every kind except conic.
TEST(RingColour, RepeatsEveryPeriodWithoutASeam) {
  for (RingKind kind : {RingKind::Conic, RingKind::Linear, RingKind::Radial}) {
    for (double x : {0.5, 700.5, 1919.5}) {
      const RingColour a = ring_colour_at(kind, 0, x, 1.5, 1920, 1080);
      const RingColour b = ring_colour_at(kind, 1, x, 1.5, 1920, 1080);
      const RingColour c = ring_colour_at(kind, 1 - 1e-9, x, 1.5, 1920, 1080);
      EXPECT_NEAR(a.r, b.r, 1e-9);
      EXPECT_NEAR(a.g, b.g, 1e-9);
      if (kind != RingKind::Conic) {  // the conic ring has its hard edge at --angle
        EXPECT_NEAR(a.r, c.r, 1e-3);
        EXPECT_NEAR(a.g, c.g, 1e-3);
        EXPECT_NEAR(a.b, c.b, 1e-3);
      }
    }
  }
}

struct PhaseCase {
  double elapsed, delay, period, phase;
};

TEST(RingPhase, StandsStillDuringTheDelayThenCycles) {
  const PhaseCase cases[] = {
      {0, 8, 5, 0},      {7.99, 8, 5, 0}, {8, 8, 5, 0},   {9, 8, 5, 0.2}, {13, 8, 5, 0},
      {15.5, 8, 5, 0.5}, {10, 0, 4, 0.5}, {100, 8, 0, 0}, {-1, 8, 5, 0},  {1e9 + 0.25, 0, 1, 0.25},
  };
  for (const auto& c : cases) EXPECT_NEAR(ring_phase(c.elapsed, c.delay, c.period), c.phase, 1e-6) << c.elapsed;
}

// ---------------------------------------------------------------------------------------
// Rendered strips

// A rounded rectangle: [x0, x1) × [y0, y1) with corner radius r, the sum of its core
// rectangle (shrunk by r) and a disc of radius r; both rings' rectangles are convex.
struct RoundRect {
  double x0, y0, x1, y1, r;
  // gx and gy are how far the rectangle lies outside the core on each axis, or 0 where they
  // overlap; their hypotenuse is the distance to the nearest core point.
  double distance(double ax0, double ay0, double ax1, double ay1) const {  // from a rectangle to the core
    const double gx = std::max({0.0, x0 + r - ax1, ax0 - (x1 - r)});
    const double gy = std::max({0.0, y0 + r - ay1, ay0 - (y1 - r)});
    return std::hypot(gx, gy);
  }
  // A point is inside when it lies within r of the core, edge included, which is exactly the
  // rounded rectangle.
  bool contains(double x, double y) const { return distance(x, y, x, y) <= r; }
};

// How a device pixel lies relative to the ring: wholly outside it, wholly inside it, or across its
// edge.
enum class Cover { Empty, Full, Edge };

// Whether the device pixel (px, py) lies wholly inside the ring, wholly outside, or across
// its edge; `share` is its part inside by 32 × 32 samples.
Cover classify(const RingLayout& l, int px, int py, int scale, double& share) {
  // The inner rounded rectangle is inset by the border, and counts only while the border leaves
  // room on both axes.
  const double w = l.screen_width, h = l.screen_height, p = l.border;
  const RoundRect outer{0, 0, w, h, l.outer_radius};
  const bool has_inner = w - 2 * p > 0 && h - 2 * p > 0;
  const RoundRect inner{p, p, w - p, h - p, l.inner_radius};
  // The device pixel's bounds in logical units: at scale 2, device pixel 5 covers [2.5, 3).
  const double x0 = double(px) / scale, y0 = double(py) / scale, x1 = double(px + 1) / scale,
               y1 = double(py + 1) / scale;
  constexpr double e = 1e-9;  // touching is not overlapping
  // All four corners inside a convex shape means the whole pixel is inside.
  auto corners_in = [&](const RoundRect& q) {
    return q.contains(x0, y0) && q.contains(x1, y0) && q.contains(x0, y1) && q.contains(x1, y1);
  };
  // The pixel, shrunk by e on each side, lies farther than r from the core, so it does not reach
  // the shape at all.
  auto misses = [&](const RoundRect& q) { return q.distance(x0 + e, y0 + e, x1 - e, y1 - e) > q.r; };
  int hits = 0;
  constexpr int n = 32;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = x0 + (x1 - x0) * (i + 0.5) / n, y = y0 + (y1 - y0) * (j + 0.5) / n;
      // A sample counts when it is inside the outer shape and not inside the hole.
      hits += outer.contains(x, y) && !(has_inner && inner.contains(x, y));
    }
  share = double(hits) / (n * n);
  // Empty when the pixel misses the outer shape or lies wholly in the hole; Full when it lies
  // wholly in the outer shape and clear of the hole; anything else straddles an edge and is judged
  // by its share.
  if (misses(outer) || (has_inner && corners_in(inner))) return Cover::Empty;
  if (corners_in(outer) && (!has_inner || misses(inner))) return Cover::Full;
  return Cover::Edge;
}

// A screen size, border, radius and device scale to render at.
struct PainterCase {
  int w, h;
  double border, radius;
  int scale;
};

// For each case, every device pixel of each strip surface is checked after rendering at several
// kinds and phases. Empty pixels must be zero. Full pixels must match the premultiplied reference
// colour within 1 per channel. Edge pixels are checked only by alpha, against the sampled
// coverage.
TEST(RingPainter, PixelsAreTheGradientOverTheRingWithin1Of255) {
  const PainterCase cases[] = {
      {160, 100, 3, 2, 1}, {160, 100, 3, 14, 1}, {160, 100, 5, 40, 1}, {120, 90, 12, 0, 1}, {96, 64, 3, 14, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " border " << c.border << " radius " << c.radius
                                    << " scale " << c.scale);
    RingPainter painter(c.w, c.h, c.border, c.radius, c.scale);
    const RingLayout& l = painter.layout();
    // Device size: at scale 2 a 96x64 screen is 192x128 device pixels.
    const int W = c.w * c.scale, H = c.h * c.scale;
    // Which strip holds each device pixel; every pixel of the ring must lie in exactly one.
    std::vector<int> owner(std::size_t(W) * H, -1);
    // Marks which strip holds each device pixel; a pixel claimed twice stops the case at once.
    for (int s = 0; s < kRingSides; ++s) {
      const RingRect& r = l.strips[s];
      for (int y = r.y * c.scale; y < (r.y + r.height) * c.scale; ++y)
        for (int x = r.x * c.scale; x < (r.x + r.width) * c.scale; ++x) {
          ASSERT_EQ(owner[std::size_t(y) * W + x], -1) << "strips overlap at " << x << "," << y;
          owner[std::size_t(y) * W + x] = s;
        }
    }
    std::vector<Cover> cover(owner.size());
    std::vector<double> share(owner.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::size_t i = std::size_t(y) * W + x;
        cover[i] = classify(l, x, y, c.scale, share[i]);
        // Any pixel the ring touches must belong to some strip, or the ring would be cut off.
        if (cover[i] != Cover::Empty) {
          ASSERT_NE(owner[i], -1) << "ring pixel outside the strips at " << x << "," << y;
        }
      }

    for (RingKind kind : {RingKind::Conic, RingKind::Linear, RingKind::Radial}) {
      for (double phase : {0.0, 0.3, 0.77}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " phase " << phase);
        painter.render(kind, phase);
        int failures = 0;
        // Checking stops after 5 failures per render, which keeps the output readable.
        for (int s = 0; s < kRingSides && failures < 5; ++s) {
          cairo_surface_t* surface = painter.surface(static_cast<RingSide>(s));
          const RingRect& r = l.strips[s];
          // A strip with no area has no surface at all.
          if (r.empty()) {
            EXPECT_EQ(surface, nullptr);
            continue;
          }
          ASSERT_NE(surface, nullptr);
          ASSERT_EQ(cairo_image_surface_get_width(surface), r.width * c.scale);
          const unsigned char* data = cairo_image_surface_get_data(surface);
          const int stride = cairo_image_surface_get_stride(surface);
          for (int y = 0; y < r.height * c.scale && failures < 5; ++y)
            for (int x = 0; x < r.width * c.scale && failures < 5; ++x) {
              const int X = r.x * c.scale + x, Y = r.y * c.scale + y;
              // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte; rows are
              // reached through the stride, which can exceed width times four.
              const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
              const double got[4] = {double(px >> 16 & 255), double(px >> 8 & 255), double(px & 255), double(px >> 24)};
              // The reference is taken at the pixel centre in logical coordinates: device pixel X
              // at scale 2 has its centre at (X+0.5)/2.
              const RingColour ref = ring_colour_at(kind, phase, (X + 0.5) / c.scale, (Y + 0.5) / c.scale, c.w, c.h);
              const Cover cov = cover[std::size_t(Y) * W + X];
              // Cairo stores premultiplied channels, so the reference colour is multiplied by its
              // alpha before comparing.
              const double want[4] = {ref.r * ref.a * 255, ref.g * ref.a * 255, ref.b * ref.a * 255, ref.a * 255};
              bool ok = true;
              const double part = share[std::size_t(Y) * W + X];
              if (cov == Cover::Empty) {
                ok = px == 0;
              } else if (cov == Cover::Full) {
                for (int k = 0; k < 4; ++k) ok = ok && std::fabs(got[k] - want[k]) <= 1.0;
              } else {
                // Antialiased edge: cairo's coverage against the sampled one.
                ok = std::fabs(got[3] - want[3] * part) <= 0.08 * 255 + 1;
              }
              if (!ok) {
                ++failures;
                ADD_FAILURE() << "pixel " << X << "," << Y << " cover " << int(cov) << " " << part << ": got " << got[0]
                              << " " << got[1] << " " << got[2] << " " << got[3] << ", want " << want[0] << " "
                              << want[1] << " " << want[2] << " " << want[3];
              }
            }
        }
      }
    }
  }
}

// A copy of an ARGB32 surface's pixels, row after row.
std::vector<std::uint32_t> pixels_of(cairo_surface_t* surface) {
  // Cairo requires a flush before its pixel data is read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The copy drops any row padding, so it holds exactly width times height words.
  std::vector<std::uint32_t> out(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride), w,
                out.begin() + std::ptrdiff_t(y) * w);
  return out;
}

// The rectangle a frame reports as changed holds every pixel that differs from the frame
// before, and touches the first and last differing row and column; no change, no rectangle.
void expect_changed_rect_is_tight(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                                  int w, int h, const RingRect& changed) {
  // The bounds start inverted so the first differing pixel sets all four; x1 stays -1 when nothing
  // differs.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (before[std::size_t(y) * w + x] != after[std::size_t(y) * w + x]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) {
    EXPECT_TRUE(changed.empty()) << changed.x << "," << changed.y << " " << changed.width << "x" << changed.height;
    return;
  }
  // The inclusive bounds become a width and height by adding 1.
  EXPECT_EQ(changed, (RingRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}));
}

TEST(RingPainter, ReportsTheRectangleAroundThePixelsAFrameChanged) {
  // Conic phases whose visible slice lies partly in the gradient's transparent quarter, so
  // some frames change only part of a strip; the other kinds change whole strips.
  const std::tuple<RingKind, double, double> frames[] = {
      {RingKind::Conic, 0.0, 0.0},   {RingKind::Conic, 0.0, 0.01},  {RingKind::Conic, 0.5, 0.52},
      {RingKind::Conic, 0.93, 0.95}, {RingKind::Conic, 0.95, 0.97}, {RingKind::Linear, 0.2, 0.21},
      {RingKind::Radial, 0.2, 0.21}, {RingKind::Radial, 0.3, 0.3},  {RingKind::NoRing, 0.0, 0.0},
  };
  for (int scale : {1, 2}) {
    RingPainter painter(160, 100, 3, 14, scale);
    for (auto [kind, from, to] : frames) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " kind " << int(kind) << " " << from << " -> " << to);
      painter.render(RingKind::Linear, 0.6);  // something else first: the frame "from" changes pixels
      painter.render(kind, from);
      // For each side, the test takes a snapshot, renders the target phase, then renders back.
      // changed() is read after the step back to "from", which alters the same pixels as the step
      // forward, so the same tight rectangle is expected.
      for (int i = 0; i < kRingSides; ++i) {
        cairo_surface_t* surface = painter.surface(static_cast<RingSide>(i));
        const auto before = pixels_of(surface);
        painter.render(kind, to);
        const auto after = pixels_of(surface);
        painter.render(kind, from);  // back, for the next side
        expect_changed_rect_is_tight(before, after, cairo_image_surface_get_width(surface),
                                     cairo_image_surface_get_height(surface),
                                     painter.changed(static_cast<RingSide>(i)));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Label

struct PlacementCase {
  // A screen, border and label box size, with the expected whole-pixel window and the box's offset
  // inside it.
  int w, h;
  double border, box_w, box_h;
  RingRect window;
  double box_x, box_y;
};

// The box is centred horizontally and its bottom sits one border above the screen's bottom, and
// the window rounds the box outward to whole pixels. A 100.5x17.3 box on 1920x1080 with border 3
// starts at 909.75 and ends at 1010.25, so the window is x 909, width 102, box_x 0.75. Its bottom
// is 1077 and its top 1059.7, so the window is y 1059, height 18, box_y 0.7. A 300 px box on a 200
// px screen starts at -50 and is clipped to the screen.
TEST(LabelPlacement, CentredWithItsBottomBorderAboveTheScreensBottom) {
  const PlacementCase cases[] = {
      {1920, 1080, 3, 100, 18, {910, 1059, 100, 18}, 0, 0},
      {1920, 1080, 3, 100.5, 17.3, {909, 1059, 102, 18}, 0.75, 0.7},
      {1280, 800, 5, 50, 14, {615, 781, 50, 14}, 0, 0},
      // Wider than the screen: centred and cut off on both sides.
      {200, 100, 5, 300, 20, {0, 75, 200, 20}, -50, 0},
  };
  for (const auto& c : cases) {
    const LabelPlacement p = label_placement(c.w, c.h, c.border, c.box_w, c.box_h);
    EXPECT_EQ(p.window, c.window) << c.box_w << "x" << c.box_h;
    EXPECT_NEAR(p.box_x, c.box_x, 1e-9);
    EXPECT_NEAR(p.box_y, c.box_y, 1e-9);
  }
}

TEST(LabelPainter, BoxHoldsTheThreeItemsAndTwoGaps) {
  LabelPainter full({"Ombravista", "\xF0\x9F\x94\x86", "35"});
  const auto& items = full.item_widths();
  EXPECT_GT(items[0], 30);
  EXPECT_GT(items[1], 0);
  EXPECT_GT(items[2], 5);
  // The box width is the three item widths plus 6 for the two gaps between them.
  EXPECT_NEAR(full.box_width(), items[0] + items[1] + items[2] + 6, 1e-9);
  // 10 px text takes about 10-16 px of line; the 13 px glyph more.
  EXPECT_GE(full.box_height(), 10);
  EXPECT_LE(full.box_height(), 30);

  // An empty glyph takes no width; both gaps stay, as in a flex row.
  LabelPainter bare({"Ombravista", "", "35"});
  EXPECT_EQ(bare.item_widths()[1], 0);
  EXPECT_NEAR(bare.box_width(), bare.item_widths()[0] + bare.item_widths()[2] + 6, 1e-9);
  EXPECT_NEAR(bare.item_widths()[0], items[0], 1e-9);
  // The value is measured like the name: more digits, more width.
  LabelPainter hundred({"Ombravista", "", "100"});
  EXPECT_GT(hundred.box_width(), bare.box_width());

  // A scale factor changes the pixels, not the box.
  LabelPainter doubled({"Ombravista", "", "35"}, 2);
  // The box is measured in logical units, so doubling the scale changes it by at most 1 px.
  EXPECT_NEAR(doubled.box_width(), bare.box_width(), 1.0);
  EXPECT_NEAR(doubled.box_height(), bare.box_height(), 1.0);
}

// place() creates the surface at the window size, and before it surface() is null. Pixels with
// alpha of at least 128 count as text. They are un-premultiplied and compared with the linear
// gradient spread over the label box, whose origin is offset by box_x and box_y inside the window.
TEST(LabelPainter, TextIsFilledWithTheLinearRainbowOfItsBox) {
  LabelPainter label({"Ombravista", "*", "35"});
  const LabelPlacement place = label_placement(640, 480, 3, label.box_width(), label.box_height());
  EXPECT_EQ(label.surface(), nullptr);
  label.place(place);
  cairo_surface_t* surface = label.surface();
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(cairo_image_surface_get_width(surface), place.window.width);
  ASSERT_EQ(cairo_image_surface_get_height(surface), place.window.height);
  for (double phase : {0.0, 0.37, 0.9}) {
    label.render(phase);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int text_pixels = 0;
    for (int y = 0; y < place.window.height; ++y)
      for (int x = 0; x < place.window.width; ++x) {
        const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
        const double a = px >> 24;
        if (a < 128) continue;
        ++text_pixels;
        const RingColour ref = ring_colour_at(RingKind::Linear, phase, x + 0.5 - place.box_x, y + 0.5 - place.box_y,
                                              label.box_width(), label.box_height());
        // Multiplying by 255/a undoes the premultiplication; 2.5 of slack absorbs the rounding in
        // partly covered pixels.
        ASSERT_NEAR((px >> 16 & 255) * 255 / a, ref.r * 255, 2.5) << x << "," << y;
        ASSERT_NEAR((px >> 8 & 255) * 255 / a, ref.g * 255, 2.5) << x << "," << y;
        ASSERT_NEAR((px & 255) * 255 / a, ref.b * 255, 2.5) << x << "," << y;
      }
    EXPECT_GT(text_pixels, 40) << "no text drawn";
  }
}

TEST(LabelPainter, ReportsTheRectangleAroundThePixelsAFrameChanged) {
  LabelPainter label({"Ombravista", "*", "35"});
  label.place(label_placement(640, 480, 3, label.box_width(), label.box_height()));
  cairo_surface_t* surface = label.surface();
  ASSERT_NE(surface, nullptr);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // The cases are the same phase (no change, empty rectangle), a tiny step, a larger one and a
  // step that wraps past 1.
  for (auto [from, to] : {std::pair{0.1, 0.1}, std::pair{0.1, 0.1004}, std::pair{0.1, 0.2}, std::pair{0.95, 0.05}}) {
    SCOPED_TRACE(testing::Message() << from << " -> " << to);
    label.render(from);
    const auto before = pixels_of(surface);
    label.render(to);
    expect_changed_rect_is_tight(before, pixels_of(surface), w, h, label.changed());
  }
}

// ---------------------------------------------------------------------------------------
// Windows on a private X server

using test_support::on_path;
using test_support::pump_for;
using test_support::pump_until;
using test_support::run_to_end;

// The screen size the fixture's private display is set up with.
constexpr int kScreenW = 640, kScreenH = 480;

// An enabled style with a fixed period and label, varied only by kind, width and radius.
BorderStyle enabled_style(RingKind kind = RingKind::Conic, double width = 3, double radius = 14) {
  BorderStyle s;
  s.enabled = true;
  s.kind = kind;
  s.period = 5;
  s.delay = 600;  // the ring stands still at its initial frame for the whole test
  s.width = width;
  s.radius = radius;
  s.label = {"Ring", "*", "35"};
  return s;
}

// Ring and catcher are created lazily. TearDown destroys both and pumps events for a while so
// their windows are gone before the next test starts.
class BorderWindows : public test_support::DisplayTest<BorderWindows, kScreenW, kScreenH> {
 protected:
  void TearDown() override {
    ring_.reset();
    catcher_.reset();
    pump_for(50ms);
  }

  BorderRing& ring() {
    // The ring is made on first use, for the whole fixture screen.
    if (!ring_) ring_ = std::make_unique<BorderRing>(MonitorArea{0, 0, kScreenW, kScreenH, 1});
    return *ring_;
  }

  GtkWidget* win(BorderWindow which) { return ring().window(which); }

  bool mapped(BorderWindow which) {
    GtkWidget* w = win(which);
    // A window that does not exist counts as unmapped.
    return w && gtk_widget_get_mapped(w);
  }

  bool all_mapped() {
    for (int i = 0; i < kBorderWindows; ++i)
      if (!mapped(static_cast<BorderWindow>(i))) return false;
    return true;
  }

  RingRect geometry(BorderWindow which) {
    GdkWindow* g = gtk_widget_get_window(win(which));
    RingRect r;
    // The origin is in root coordinates, so it compares directly with the strip rectangles plus
    // the monitor offset.
    gdk_window_get_origin(g, &r.x, &r.y);
    r.width = gdk_window_get_width(g);
    r.height = gdk_window_get_height(g);
    return r;
  }

  // The window's own pixel, as the X server holds it (premultiplied ARGB).
  std::uint32_t pixel(BorderWindow which, int x, int y) {
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // Reads a single pixel from the window; a failed read returns 0, the same value as
    // transparent.
    XImage* image =
        XGetImage(dpy, gdk_x11_window_get_xid(gtk_widget_get_window(win(which))), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const std::uint32_t v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return v;
  }

  // A plain window under the ring that records the clicks reaching it.
  void make_catcher() {
    catcher_ = std::make_unique<test_support::ClickCatcher>(0, 0, kScreenW, kScreenH);
    // Clicks are only sent once the catcher is shown.
    ASSERT_TRUE(pump_until([&] { return catcher_->shown(); }));
  }

  std::unique_ptr<BorderRing> ring_;
  std::unique_ptr<test_support::ClickCatcher> catcher_;
};

TEST_F(BorderWindows, StripsAndLabelCoverTheRing) {
  const BorderStyle spec = enabled_style(RingKind::Conic, 3, 14);
  ring().apply(spec);
  ASSERT_TRUE(pump_until([&] { return all_mapped(); })) << "the windows were not mapped";

  const RingLayout l = ring_layout(kScreenW, kScreenH, 3, 14);
  // The monitor sits at the screen's origin, so each strip's geometry must equal its layout
  // rectangle unchanged.
  for (int i = 0; i < kRingSides; ++i) EXPECT_EQ(geometry(static_cast<BorderWindow>(i)), l.strips[i]) << i;
  LabelPainter label(spec.label);
  const LabelPlacement place = label_placement(kScreenW, kScreenH, 3, label.box_width(), label.box_height());
  EXPECT_EQ(geometry(BorderWindow::Label), place.window);

  for (int i = 0; i < kBorderWindows; ++i) {
    GtkWindow* w = GTK_WINDOW(win(static_cast<BorderWindow>(i)));
    EXPECT_FALSE(gtk_window_get_decorated(w));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(w));
    EXPECT_FALSE(gtk_window_get_accept_focus(w));
    // A 32-bit visual is what gives the windows per-pixel alpha.
    EXPECT_EQ(gdk_visual_get_depth(gtk_widget_get_visual(GTK_WIDGET(w))), 32) << "not transparent";
  }

  // What the X server shows is the conic gradient at its initial frame (once GTK has drawn).
  for (auto [which, x, y] : {std::tuple{BorderWindow::Top, 320, 1}, std::tuple{BorderWindow::Right, 12, 200},
                             std::tuple{BorderWindow::Left, 2, 100}, std::tuple{BorderWindow::Bottom, 500, 12}}) {
    const RingRect g = geometry(which);
    const RingColour c = ring_colour_at(RingKind::Conic, 0, g.x + x + 0.5, g.y + y + 0.5, kScreenW, kScreenH);
    const double want[3] = {c.r * c.a * 255, c.g * c.a * 255, c.b * c.a * 255};
    std::uint32_t px = 0;
    // Polled, because GTK's first draw can reach the server after the windows are mapped.
    const bool matched = pump_until([&] {
      px = pixel(which, x, y);
      return std::fabs((px >> 16 & 255) - want[0]) <= 1 && std::fabs((px >> 8 & 255) - want[1]) <= 1 &&
             std::fabs((px & 255) - want[2]) <= 1;
    });
    EXPECT_TRUE(matched) << "window " << int(which) << " pixel " << x << "," << y << ": got " << std::hex << px
                         << std::dec << ", want " << want[0] << " " << want[1] << " " << want[2];
  }
  // Inside the rounded corner, the strip stays transparent.
  EXPECT_EQ(pixel(BorderWindow::Top, 10, 10), 0u);
}

TEST_F(BorderWindows, AMovingRingShowsTheGradientAtThePhaseLastRendered) {
  for (RingKind kind : {RingKind::Conic, RingKind::Linear, RingKind::Radial}) {
    SCOPED_TRACE(testing::Message() << "kind " << int(kind));
    BorderStyle moving = enabled_style(kind, 3, 14);
    moving.delay = 0;
    moving.period = 2;
    ring().apply(moving);
    ASSERT_TRUE(pump_until([&] { return all_mapped(); }));
    // The frame counter proves the timer is rendering new phases.
    const auto start = ring().frames();
    ASSERT_TRUE(pump_until([&] { return ring().frames() > start + 6; })) << "the ring does not animate";
    // The loop does not turn from here on: no frame comes between the phase and the reads.
    const double phase = ring().rendered_phase();
    EXPECT_GT(phase, 0);
    for (auto [which, x, y] : {std::tuple{BorderWindow::Top, 320, 1}, std::tuple{BorderWindow::Top, 40, 0},
                               std::tuple{BorderWindow::Right, 12, 200}, std::tuple{BorderWindow::Left, 2, 100},
                               std::tuple{BorderWindow::Bottom, 500, 12}, std::tuple{BorderWindow::Bottom, 90, 13}}) {
      const RingRect g = geometry(which);
      const RingColour c = ring_colour_at(kind, phase, g.x + x + 0.5, g.y + y + 0.5, kScreenW, kScreenH);
      const std::uint32_t px = pixel(which, x, y);
      EXPECT_NEAR(px >> 16 & 255, c.r * c.a * 255, 1) << "window " << int(which) << " pixel " << x << "," << y;
      EXPECT_NEAR(px >> 8 & 255, c.g * c.a * 255, 1) << "window " << int(which) << " pixel " << x << "," << y;
      EXPECT_NEAR(px & 255, c.b * c.a * 255, 1) << "window " << int(which) << " pixel " << x << "," << y;
      EXPECT_NEAR(px >> 24, c.a * 255, 1) << "window " << int(which) << " pixel " << x << "," << y;
    }
    ring().apply(BorderStyle{});  // the next kind starts its timeline again
  }
}

// Each click lands on a strip or on the label's centre and must reach the catcher below at the
// same coordinates, so none of the ring's windows takes pointer input.
TEST_F(BorderWindows, ClicksGoThroughToTheWindowBelow) {
  if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  make_catcher();
  ring().apply(enabled_style());
  ASSERT_TRUE(pump_until([&] { return all_mapped(); }));
  // A short pause lets the mapped windows settle before clicking.
  pump_for(100ms);
  const RingRect label = geometry(BorderWindow::Label);
  const std::pair<int, int> points[] = {{320, 1},
                                        {1, 240},
                                        {kScreenW - 2, 240},
                                        {400, kScreenH - 2},
                                        {label.x + label.width / 2, label.y + label.height / 2}};
  for (auto [x, y] : points) {
    catcher_->clicks.clear();
    const std::vector<std::string> click = {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"};
    // Runs the xdotool command to its end; a non-zero exit stops the test.
    ASSERT_EQ(run_to_end(click, /*quiet=*/true), 0);
    EXPECT_TRUE(pump_until([&] { return !catcher_->clicks.empty(); }, 5s))
        << "the click at " << x << "," << y << " did not reach the window below";
    if (!catcher_->clicks.empty()) {
      EXPECT_EQ(catcher_->clicks.front(), std::make_pair(x, y));
    }
  }
}

TEST_F(BorderWindows, NothingRunsWhileDisabled) {
  // Never enabled: no windows, no timer.
  ring().apply(BorderStyle{});
  EXPECT_FALSE(ring().ticking());
  EXPECT_EQ(ring().frames(), 0u);

  BorderStyle moving = enabled_style();
  moving.delay = 0;
  moving.period = 1;
  ring().apply(moving);
  ASSERT_TRUE(pump_until([&] { return all_mapped() && ring().ticking(); }));
  const auto before = ring().frames();
  ASSERT_TRUE(pump_until([&] { return ring().frames() > before + 3; })) << "the ring does not animate";

  BorderStyle off = moving;
  off.enabled = false;
  ring().apply(off);
  // Ticking stops as soon as apply returns, while unmapping happens later through events, so it is
  // polled.
  EXPECT_FALSE(ring().ticking());
  ASSERT_TRUE(pump_until([&] {
    for (int i = 0; i < kBorderWindows; ++i)
      if (mapped(static_cast<BorderWindow>(i))) return false;
    return true;
  })) << "the windows stay shown";
  for (int i = 0; i < kBorderWindows; ++i) EXPECT_FALSE(gtk_widget_get_visible(win(static_cast<BorderWindow>(i))));
  const auto frozen = ring().frames();
  // While disabled, no frames are counted even with events pumped for 300 ms.
  pump_for(300ms);
  EXPECT_EQ(ring().frames(), frozen);
  EXPECT_FALSE(ring().ticking());

  // Enabled again: shown and ticking again.
  ring().apply(moving);
  ASSERT_TRUE(pump_until([&] { return all_mapped() && ring().ticking() && ring().frames() > frozen + 3; }));
}

// With a 600 s delay the ring's phase stays 0, yet frames keep counting because the label
// animates; the top strip's pixel must stay the same throughout.
TEST_F(BorderWindows, DuringTheDelayOnlyTheLabelMoves) {
  ring().apply(enabled_style());  // delay 600 s
  ASSERT_TRUE(pump_until([&] { return all_mapped() && ring().ticking(); }));
  const std::uint32_t still = pixel(BorderWindow::Top, 320, 1);
  const auto before = ring().frames();
  ASSERT_TRUE(pump_until([&] { return ring().frames() > before + 3; })) << "the label does not animate";
  EXPECT_EQ(pixel(BorderWindow::Top, 320, 1), still);
}

// NoRing maps only the label window, and the timer still runs for it; switching to a real kind
// maps the strips as well.
TEST_F(BorderWindows, UnknownKindShowsOnlyTheLabel) {
  ring().apply(enabled_style(RingKind::NoRing));
  ASSERT_TRUE(pump_until([&] { return mapped(BorderWindow::Label); }));
  pump_for(100ms);
  for (int i = 0; i < kRingSides; ++i) EXPECT_FALSE(mapped(static_cast<BorderWindow>(i))) << i;
  EXPECT_TRUE(ring().ticking());

  ring().apply(enabled_style(RingKind::Linear));
  EXPECT_TRUE(pump_until([&] { return all_mapped(); }));
}

TEST_F(BorderWindows, NewWidthAndRadiusMoveTheWindows) {
  ring().apply(enabled_style(RingKind::Radial, 3, 2));
  ASSERT_TRUE(pump_until([&] { return all_mapped(); }));
  ring().apply(enabled_style(RingKind::Radial, 7, 30));
  // After the new width and radius, each strip window must move to its rectangle in the new
  // layout.
  const RingLayout l = ring_layout(kScreenW, kScreenH, 7, 30);
  for (int i = 0; i < kRingSides; ++i) {
    const auto which = static_cast<BorderWindow>(i);
    EXPECT_TRUE(pump_until([&] { return geometry(which) == l.strips[i]; })) << "strip " << i << " not moved";
  }
  LabelPainter label(enabled_style().label);
  const LabelPlacement place = label_placement(kScreenW, kScreenH, 7, label.box_width(), label.box_height());
  EXPECT_TRUE(pump_until([&] { return geometry(BorderWindow::Label) == place.window; }));

  // Disabled as a malformed report disables it (the defaults, 3 px and 2 px, with enabled
  // false), then shown again with those very values: the windows follow them.
  ring().apply(BorderStyle{});
  ring().apply(enabled_style(RingKind::Radial, 3, 2));
  const RingLayout back = ring_layout(kScreenW, kScreenH, 3, 2);
  for (int i = 0; i < kRingSides; ++i) {
    const auto which = static_cast<BorderWindow>(i);
    EXPECT_TRUE(pump_until([&] { return mapped(which) && geometry(which) == back.strips[i]; }))
        << "strip " << i << " kept the old size: " << geometry(which).x << "," << geometry(which).y << " "
        << geometry(which).width << "x" << geometry(which).height << " mapped " << mapped(which);
  }
}

TEST_F(BorderWindows, AChangedMonitorMovesTheRingAroundIt) {
  const BorderStyle spec = enabled_style(RingKind::Conic, 3, 14);
  LabelPainter label(spec.label);
  // Where the ring's windows go around `m`, and the conic gradient of that monitor in them.
  const auto expect_around = [&](const MonitorArea& m) {
    const RingLayout l = ring_layout(m.width, m.height, 3, 14);
    for (int i = 0; i < kRingSides; ++i) {
      const auto which = static_cast<BorderWindow>(i);
      RingRect want = l.strips[i];
      // Strips are laid out relative to the monitor, then shifted by its origin.
      want.x += m.x;
      want.y += m.y;
      EXPECT_TRUE(pump_until([&] { return mapped(which) && geometry(which) == want; }))
          << "strip " << i << " is at " << geometry(which).x << "," << geometry(which).y << " " << geometry(which).width
          << "x" << geometry(which).height;
    }
    RingRect place = label_placement(m.width, m.height, 3, label.box_width(), label.box_height()).window;
    place.x += m.x;
    place.y += m.y;
    EXPECT_TRUE(pump_until([&] { return mapped(BorderWindow::Label) && geometry(BorderWindow::Label) == place; }));
    // The middle of the top strip shows the gradient of the new monitor, not of the old one.
    const int x = m.width / 2 + 7;
    // The reference colour uses monitor-relative coordinates and the monitor's own size.
    const RingColour c = ring_colour_at(RingKind::Conic, 0, x + 0.5, 1.5, m.width, m.height);
    std::uint32_t px = 0;
    EXPECT_TRUE(pump_until([&] {
      px = pixel(BorderWindow::Top, x, 1);
      return std::fabs((px >> 16 & 255) - c.r * c.a * 255) <= 1 && std::fabs((px >> 8 & 255) - c.g * c.a * 255) <= 1 &&
             std::fabs((px & 255) - c.b * c.a * 255) <= 1;
    })) << "top strip pixel "
        << x << ",1 is " << std::hex << px;
  };

  ring().apply(spec);
  ASSERT_TRUE(pump_until([&] { return all_mapped(); }));
  const MonitorArea areas[] = {
      {100, 50, 400, 300, 1},  // smaller, moved
      {0, 0, 640, 480, 1},     // back to the whole screen
      {320, 0, 320, 480, 1},   // the primary now the right half
  };
  for (const MonitorArea& m : areas) {
    SCOPED_TRACE(testing::Message() << m.x << "," << m.y << " " << m.width << "x" << m.height);
    const auto frames = ring().frames();
    ring().set_monitor(m);
    EXPECT_EQ(ring().monitor(), m);
    // set_monitor renders at once: the frame count rises before any events are pumped.
    EXPECT_GT(ring().frames(), frames) << "drawn again at once";
    expect_around(m);
    EXPECT_TRUE(pump_until([&] { return ring().ticking(); })) << "the ring stopped";
  }

  // A ring disabled when the monitor changes is laid out around the new one once enabled.
  ring().apply(BorderStyle{});
  const MonitorArea later{40, 30, 500, 400, 1};
  ring().set_monitor(later);
  // Changing the monitor while the ring is disabled does not start the timer.
  EXPECT_FALSE(ring().ticking());
  ring().apply(spec);
  expect_around(later);
}

}  // namespace
}  // namespace drawing
