/*
 * Computes the pixels of the animated ring's strips and of its label in software. ring_colour_at
 * gives a point's colour for each ring kind. RingPainter turns each strip, once, into row runs of
 * covered pixels with their coverage, conic angle and radial row term, so a render only looks
 * colours up in shared tables and rewrites the pixels that differ. LabelPainter lays three text
 * items out with Pango and rasterizes them into a coverage mask in place, which render needs
 * first. It then recolours that mask with a moving rainbow on each render. Both painters keep the
 * rectangle that their last render changed.
 */
#include "core/drawing/border_ring_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <pango/pangocairo.h>

#include "core/drawing/shapes.h"
#include "shell/owned.h"
#include "shell/pango_owned.h"

namespace drawing {
namespace {

// A colour stop: straight channels 0..255 and alpha 0..1.
struct Stop {
  double r, g, b, a;
};

// CSS named colours of the two gradients; "transparent" is rgba(0, 0, 0, 0).
constexpr Stop kRed{255, 0, 0, 1}, kOrange{255, 165, 0, 1}, kYellow{255, 255, 0, 1}, kGreen{0, 128, 0, 1},
    kTeal{0, 128, 128, 1}, kCyan{0, 255, 255, 1}, kBlue{0, 0, 255, 1}, kPurple{128, 0, 128, 1},
    kViolet{238, 130, 238, 1}, kTransparent{0, 0, 0, 0};
// Nine stops make eight segments; past 7/8 both ends are transparent, so the last eighth of a turn
// is clear: s = 0.9 gives f = 7.2 and alpha 0.
constexpr std::array<Stop, 9> kConicStops{kRed,  kOrange, kYellow,      kGreen,      kTeal,
                                          kBlue, kPurple, kTransparent, kTransparent};
// Both ends are red, so positions 0 and 1 give the same colour and repeated tiles meet without a
// seam.
constexpr std::array<Stop, 8> kRainbowStops{kRed, kOrange, kYellow, kGreen, kCyan, kBlue, kViolet, kRed};

// Premultiplied colour, channels 0..1.
struct Premul {
  double r = 0, g = 0, b = 0, a = 0;
};

// The gradient at position s (0..1) of evenly spaced stops, interpolated premultiplied.
template <std::size_t N>
Premul gradient_at(const std::array<Stop, N>& stops, double s) {
  s = std::clamp(s, 0.0, 1.0);
  const double f = s * (N - 1);
  // Capping i at N - 2 makes s = 1 use the last segment with t = 1: N = 8 and f = 7 give i = 6, so
  // the colour is that of stops[7].
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(f), N - 2);
  const double t = f - static_cast<double>(i);
  const Stop& p = stops[i];
  const Stop& q = stops[i + 1];
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  // Mixing premultiplied keeps a fade to transparent from darkening: halfway from purple it gives
  // red 64/255 at alpha 0.5, which unpremultiplies back to purple's 128.
  return {mix(p.r * p.a, q.r * q.a) / 255.0, mix(p.g * p.a, q.g * q.a) / 255.0, mix(p.b * p.a, q.b * q.a) / 255.0,
          mix(p.a, q.a)};
}

RingColour unpremultiply(const Premul& c) {
  // Zero alpha has no colour to recover, so it answers a value-initialized colour instead of
  // dividing by zero.
  if (c.a <= 0) return {};
  return {c.r / c.a, c.g / c.a, c.b / c.a, c.a};
}

double frac(double v) {
  double f = v - std::floor(v);
  // For a tiny negative v, v - floor(v) can round to 1; mapping that to 0 keeps the result in [0,
  // 1). v = -0.25 gives 0.75.
  return f >= 1.0 ? 0.0 : f;
}

double fmod_pos(double v, double m) {
  double r = std::fmod(v, m);
  // std::fmod keeps the sign of v, so v = -1 with m = 4 becomes 3; a tiny negative remainder that
  // rounds up to m is brought back to 0.
  if (r < 0) r += m;
  return r >= m ? r - m : r;
}

// Clockwise angle from "up" of the point (dx, dy) (y grows downwards), in turns 0..1.
double turns_from_up(double dx, double dy) {
  // (1, 0) gives atan2(1, 0), a quarter turn; (-1, 0) gives -0.25, which is folded to 0.75.
  double t = std::atan2(dx, -dy) / (2 * std::numbers::pi);
  return t < 0 ? t + 1 : t;
}

// The angle of the point (x, y) around the conic gradient's centre. The gradient fills a
// tile of 400% x 400% placed at the box's top left corner, as every ring kind's background
// size is, so its centre lies at (2w, 2h), off the screen: the screen shows the slice of the
// gradient that points up and to the left, sweeping past as --angle turns.
double conic_turns(double x, double y, double w, double h) { return turns_from_up(x - 2 * w, y - 2 * h); }

// Lookup tables: premultiplied colours scaled to 0..255.
struct Lut {
  float r, g, b, a;
};
constexpr int kConicBits = 13;
constexpr int kConicSize = 1 << kConicBits;
constexpr int kRainbowSize = 4096;

const std::vector<Lut>& conic_lut() {
  // Built on first use in a function-local static and shared by every painter after that.
  static const std::vector<Lut> lut = [] {
    std::vector<Lut> v(kConicSize);
    for (int k = 0; k < kConicSize; ++k) {
      // Entry k stands for the positions [k, k + 1) / size: its centre.
      Premul c = gradient_at(kConicStops, (k + 0.5) / kConicSize);
      v[k] = {float(c.r * 255), float(c.g * 255), float(c.b * 255), float(c.a * 255)};
    }
    return v;
  }();
  return lut;
}

const std::vector<Lut>& rainbow_lut() {
  static const std::vector<Lut> lut = [] {
    std::vector<Lut> v(kRainbowSize);
    for (int k = 0; k < kRainbowSize; ++k) {
      // Rainbow entries sample the endpoints k / (size - 1), so s = 0 and s = 1 each have their
      // own entry; rainbow_index rounds, while the conic index truncates into centred buckets.
      Premul c = gradient_at(kRainbowStops, double(k) / (kRainbowSize - 1));
      v[k] = {float(c.r * 255), float(c.g * 255), float(c.b * 255), float(c.a * 255)};
    }
    return v;
  }();
  return lut;
}

std::uint16_t rainbow_index(double s) {
  // NaN and negative positions map to entry 0; s = 0.5 gives 2048.
  if (!(s > 0)) return 0;
  if (s >= 1) return kRainbowSize - 1;
  return static_cast<std::uint16_t>(s * (kRainbowSize - 1) + 0.5);
}

// One ARGB32 pixel (premultiplied, native order) of `c` at coverage `cover` (0..1).
inline std::uint32_t pack(const Lut& c, float cover) {
  const auto ch = [cover](float v) { return static_cast<std::uint32_t>(v * cover + 0.5f); };
  // Opaque red at coverage 0.5 rounds to alpha 128 and red 128.
  return ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// The lookup tables' colours at full coverage, packed once: most pixels of the ring are
// fully covered, and pack(c, 1) is the same pixel.
std::vector<std::uint32_t> packed(const std::vector<Lut>& lut) {
  std::vector<std::uint32_t> out(lut.size());
  for (std::size_t k = 0; k < lut.size(); ++k) out[k] = pack(lut[k], 1.f);
  return out;
}
const std::vector<std::uint32_t>& conic_packed() {
  static const std::vector<std::uint32_t> lut = packed(conic_lut());
  return lut;
}
const std::vector<std::uint32_t>& rainbow_packed() {
  static const std::vector<std::uint32_t> lut = packed(rainbow_lut());
  return lut;
}

// One pixel of the entry `k` of a table at coverage `cover`.
inline std::uint32_t pixel(const Lut* lut, const std::uint32_t* full, std::size_t k, float cover) {
  // 255 / 255.f is exactly 1.f, so fully covered pixels take the prepacked word and skip the
  // multiply.
  return cover == 1.f ? full[k] : pack(lut[k], cover);
}

// The pixels of one run that a frame changes: the first and the last.
class RunChanges {
 public:
  explicit RunChanges(std::uint32_t* out) : out_(out) {}
  // Equal pixels are not rewritten, so first and last, relative to the run, span only real
  // changes.
  void set(int i, std::uint32_t v) {
    if (out_[i] == v) return;
    out_[i] = v;
    if (first < 0) first = i;
    last = i;
  }
  bool any() const { return first >= 0; }
  int first = -1;
  int last = -1;

 private:
  std::uint32_t* out_;
};

}  // namespace

RingColour ring_colour_at(RingKind kind, double phase, double x, double y, double w, double h) {
  if (!(w > 0) || !(h > 0)) return {};
  phase = frac(phase);
  switch (kind) {
    case RingKind::Conic: {
      // Subtracting the phase sweeps the gradient clockwise as the phase grows.
      const double p = frac(conic_turns(x, y, w, h) - phase);
      return unpremultiply(gradient_at(kConicStops, p));
    }
    case RingKind::Linear: {
      // The 4w-wide tile moves left by 12w (three tiles) over one period; 270deg runs from
      // the tile's right edge (0) to its left edge (1).
      const double u = fmod_pos(x + 12 * w * phase, 4 * w);
      return unpremultiply(gradient_at(kRainbowStops, 1 - u / (4 * w)));
    }
    case RingKind::Radial: {
      // An ellipse reaching the tile's farthest corner, centred in the 4w × 4h tile; the
      // tile's vertical position 50% puts the screen across its middle.
      const double u = fmod_pos(x + 12 * w * phase, 4 * w);
      // Screen y = 0 lands at 1.5h, so the tile's centre row 2h is the screen's middle.
      const double v = fmod_pos(y + 1.5 * h, 4 * h);
      const double rx = 2 * std::numbers::sqrt2 * w;
      const double ry = 2 * std::numbers::sqrt2 * h;
      // These radii scale the corner offset (2w, 2h) to length 1, so the last stop lands on the
      // tile's corners.
      return unpremultiply(gradient_at(kRainbowStops, std::hypot((u - 2 * w) / rx, (v - 2 * h) / ry)));
    }
    case RingKind::NoRing: break;
  }
  return {};
}

double ring_phase(double elapsed, double delay, double period) {
  // Delay 8, period 5 and 10.5 s elapsed give 2.5 / 5 = 0.5; before the delay, or with no period,
  // the phase stays 0.
  if (!(elapsed > delay) || !(period > 0)) return 0;
  return frac((elapsed - delay) / period);
}

RingLayout ring_layout(int screen_width, int screen_height, double border, double radius) {
  RingLayout out;
  out.screen_width = std::max(0, screen_width);
  out.screen_height = std::max(0, screen_height);
  const int w = out.screen_width;
  const int h = out.screen_height;
  // A zero-sized screen, or a border that is not a positive finite number, returns with no strip
  // set.
  if (w == 0 || h == 0 || !(border > 0) || !std::isfinite(border)) return out;
  out.border = border;
  out.outer_radius = used_radius(w, h, radius);
  out.inner_radius = std::max(0.0, out.outer_radius - border);

  // Strips are thick enough to hold the rounded corner: the larger of border and outer radius,
  // capped by the longer side and rounded up, so border 3 with outer radius 10 gives 10.
  const double thick = std::min(std::max(border, out.outer_radius), static_cast<double>(std::max(w, h)));
  const int t = static_cast<int>(std::ceil(thick));
  // Top takes the rounded-up half and bottom at most the rest, so they never overlap: h = 5 and t
  // = 4 give 3 and 2.
  const int top = std::min(t, (h + 1) / 2);
  const int bottom = std::min(t, h - top);
  const int left = std::min(t, (w + 1) / 2);
  const int right = std::min(t, w - left);
  out.strips[int(RingSide::Top)] = {0, 0, w, top};
  out.strips[int(RingSide::Bottom)] = {0, h - bottom, w, bottom};
  const int side_height = h - top - bottom;
  // Side strips span only the height between top and bottom, so the corners belong to those two
  // strips.
  if (side_height > 0) {
    out.strips[int(RingSide::Left)] = {0, top, left, side_height};
    out.strips[int(RingSide::Right)] = {w - right, top, right, side_height};
  }
  return out;
}

// ---- ring ----

RingPainter::RingPainter(int screen_width, int screen_height, double border, double radius, int scale)
    : layout_(ring_layout(screen_width, screen_height, border, radius)), scale_(std::max(1, scale)) {
  // Column tables cover every device column of the screen and are shared by all strips through
  // each run's screen column.
  column_index_.assign(static_cast<std::size_t>(layout_.screen_width) * scale_, 0);
  column_dx2_.assign(column_index_.size(), 0.f);
  for (int i = 0; i < kRingSides; ++i) {
    const RingRect& r = layout_.strips[i];
    if (r.empty()) continue;
    Strip& s = strips_[i];
    s.device = {r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_};
    s.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.device.width, s.device.height));
    cairo_surface_set_device_scale(s.surface, scale_, scale_);
    build_strip(s);
  }
}

RingPainter::~RingPainter() = default;

std::size_t RingPainter::ring_pixels() const {
  std::size_t n = 0;
  for (const auto& s : strips_) n += s.cover.size();
  return n;
}

void RingPainter::build_strip(Strip& strip) {
  const double k = scale_;
  const double w = layout_.screen_width * k;
  const double h = layout_.screen_height * k;
  const double p = layout_.border * k;
  const RingRect& d = strip.device;

  // The ring's coverage: the outer rounded rectangle without the inner one.
  shell::CairoSurface mask{cairo_image_surface_create(CAIRO_FORMAT_A8, d.width, d.height)};
  shell::CairoContext cr{cairo_create(mask)};
  // The mask covers only this strip; the shift lets the shapes be drawn in whole-screen device
  // coordinates.
  cairo_translate(cr, -d.x, -d.y);
  // Even-odd filling makes the inner rectangle a hole; without room for the inner rectangle the
  // whole shape counts as ring.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // Built once: flatten the corners finely so their edges follow the true circle.
  cairo_set_tolerance(cr, 0.01);
  rounded_rect(cr, 0, 0, w, h, layout_.outer_radius * k);
  if (w - 2 * p > 0 && h - 2 * p > 0) rounded_rect(cr, p, p, w - 2 * p, h - 2 * p, layout_.inner_radius * k);
  cairo_fill(cr);
  cr.reset();
  cairo_surface_flush(mask);

  const unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const double ry = 2 * std::numbers::sqrt2 * h;
  for (int row = 0; row < d.height; ++row) {
    const unsigned char* line = data + static_cast<std::ptrdiff_t>(row) * stride;
    const double py = d.y + row + 0.5;
    // The radial y term depends only on the row, so it is computed once per row and stored squared
    // with each pixel.
    const double dy = (fmod_pos(py + 1.5 * h, 4 * h) - 2 * h) / ry;
    int x = 0;
    while (x < d.width) {
      // Uncovered pixels are skipped; each run records where its per-pixel values start in the
      // strip's arrays.
      if (line[x] == 0) {
        ++x;
        continue;
      }
      Run run{row, x, 0, strip.cover.size()};
      for (; x < d.width && line[x] != 0; ++x) {
        const double px = d.x + x + 0.5;
        strip.cover.push_back(line[x] / 255.f);
        const double t = conic_turns(px, py, w, h);
        // The angle is kept as a 32-bit fraction of a turn (a quarter turn is 0x40000000), so
        // subtracting a phase in render wraps around without extra work.
        strip.turn.push_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t * 4294967296.0) & 0xffffffffu));
        strip.radial_dy2.push_back(static_cast<float>(dy * dy));
      }
      run.length = x - run.x0;
      strip.runs.push_back(run);
    }
  }
}

void RingPainter::render(RingKind kind, double phase) {
  phase = frac(phase);
  const double w = layout_.screen_width * double(scale_);
  const int columns = static_cast<int>(column_index_.size());
  // The tiles' horizontal term depends only on the column, so it is computed once per device
  // column per frame rather than per pixel.
  if (kind == RingKind::Linear || kind == RingKind::Radial) {
    const double rx = 2 * std::numbers::sqrt2 * w;
    for (int x = 0; x < columns; ++x) {
      const double u = fmod_pos(x + 0.5 + 12 * w * phase, 4 * w);
      if (kind == RingKind::Linear) {
        column_index_[x] = rainbow_index(1 - u / (4 * w));
      } else {
        const double dx = (u - 2 * w) / rx;
        column_dx2_[x] = static_cast<float>(dx * dx);
      }
    }
  }
  // turn - shift wraps like frac(angle - phase), and its top 13 bits pick the entry: 0x80000000,
  // half a turn, picks entry 4096.
  const std::uint32_t shift =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(phase * 4294967296.0) & 0xffffffffu);
  const Lut* conic = conic_lut().data();
  const Lut* rainbow = rainbow_lut().data();
  const std::uint32_t* conic_full = conic_packed().data();
  const std::uint32_t* rainbow_full = rainbow_packed().data();

  for (auto& s : strips_) {
    if (!s.surface) continue;
    // Pixels written by hand need a flush before the writes and mark_dirty after them.
    cairo_surface_flush(s.surface);
    unsigned char* data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    ChangeBounds<RingRect> bounds;
    for (const Run& run : s.runs) {
      auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(run.row) * stride) + run.x0;
      const float* cover = s.cover.data() + run.first;
      const int col0 = s.device.x + run.x0;
      RunChanges changes(out);
      switch (kind) {
        case RingKind::Conic: {
          const std::uint32_t* turn = s.turn.data() + run.first;
          for (int i = 0; i < run.length; ++i)
            changes.set(i, pixel(conic, conic_full, (turn[i] - shift) >> (32 - kConicBits), cover[i]));
          break;
        }
        case RingKind::Linear:
          for (int i = 0; i < run.length; ++i)
            changes.set(i, pixel(rainbow, rainbow_full, column_index_[col0 + i], cover[i]));
          break;
        case RingKind::Radial: {
          const float* dy2 = s.radial_dy2.data() + run.first;
          for (int i = 0; i < run.length; ++i) {
            const float d = std::sqrt(column_dx2_[col0 + i] + dy2[i]);
            // Distances beyond the corners clamp to the last entry.
            const int k = d >= 1.f ? kRainbowSize - 1 : static_cast<int>(d * (kRainbowSize - 1) + 0.5f);
            changes.set(i, pixel(rainbow, rainbow_full, k, cover[i]));
          }
          break;
        }
        case RingKind::NoRing:
          // With no ring, covered pixels are cleared, and only those not already clear count as
          // changed.
          for (int i = 0; i < run.length; ++i) changes.set(i, 0u);
          break;
      }
      // Each run adds its changed span, moved from run-relative to strip columns, on its row.
      if (changes.any()) bounds.add(run.x0 + changes.first, run.x0 + changes.last, run.row);
    }
    s.changed = bounds.rect();
    if (!s.changed.empty()) cairo_surface_mark_dirty(s.surface);
  }
}

// ---- label ----

LabelPlacement label_placement(int screen_width, int screen_height, double border, double box_width,
                               double box_height) {
  LabelPlacement out;
  // The box is centred horizontally and rests on the ring's inner edge: a screen 1920 wide and a
  // box 101.5 wide give left 909.25.
  const double left = (screen_width - box_width) / 2;
  const double bottom = screen_height - border;
  const double top = bottom - box_height;
  const int x0 = std::max(0, static_cast<int>(std::floor(left)));
  // The window snaps outward to whole pixels within the screen, while box_x keeps the fraction:
  // 909 to 1011, with box_x 0.25.
  const int x1 = std::min(screen_width, static_cast<int>(std::ceil(left + box_width)));
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int y1 = std::min(screen_height, static_cast<int>(std::ceil(bottom)));
  out.window = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  out.box_x = left - x0;
  out.box_y = top - y0;
  return out;
}

struct LabelPainter::Impl {
  shell::Ref<PangoContext> context;
  std::array<shell::Ref<PangoLayout>, 3> layouts{};
  std::array<PangoRectangle, 3> logical{};  // device units
};

LabelPainter::LabelPainter(const BorderLabel& label, int scale)
    : impl_(std::make_unique<Impl>()), scale_(std::max(1, scale)) {
  impl_->context = shell::Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  shell::CairoFontOptions options{cairo_font_options_create()};
  // Greyscale antialiasing and unhinted metrics keep text widths in proportion to the scale.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(impl_->context, options);
  // Unrounded glyph positions, as the pages lay text out: the box then keeps its size at
  // every scale factor instead of gaining a rounding per glyph.
  pango_context_set_round_glyph_positions(impl_->context, FALSE);

  const std::array<const std::string*, 3> texts{&label.name, &label.glyph, &label.value};
  double height = 0;
  for (int i = 0; i < 3; ++i) {
    PangoLayout* layout = pango_layout_new(impl_->context);
    pango_layout_set_text(layout, texts[i]->c_str(), static_cast<int>(texts[i]->size()));
    shell::PangoFontDescriptionHandle font{pango_font_description_from_string("Poppins,Symbola,sans-serif")};
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
    // Sizes are absolute device sizes: 13 logical px for the middle item and 10 for the others,
    // times the scale.
    pango_font_description_set_absolute_size(font, (i == 1 ? 13.0 : 10.0) * scale_ * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    impl_->layouts[i] = shell::Ref<PangoLayout>::adopt(layout);
    // An empty item takes no room, but the gaps around it stay.
    if (texts[i]->empty()) continue;
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    impl_->logical[i] = logical;
    // Extents come in Pango units of device pixels and are turned here into logical pixels.
    item_widths_[i] = double(logical.width) / PANGO_SCALE / scale_;
    height = std::max(height, double(logical.height) / PANGO_SCALE / scale_);
  }
  // Items sit 3 logical px apart, and the box is as tall as its tallest item.
  constexpr double gap = 3;
  box_width_ = item_widths_[0] + item_widths_[1] + item_widths_[2] + 2 * gap;
  box_height_ = height;
}

int LabelPainter::unknown_glyphs() const {
  int unknown = 0;
  // Adds up, across all three items, the glyphs Pango found no font for.
  for (const auto& layout : impl_->layouts) unknown += pango_layout_get_unknown_glyphs_count(layout);
  return unknown;
}

std::string LabelPainter::font_family(int index) const {
  if (index < 0 || index >= 3) return {};
  // Reports the family Pango picked for the item's first run; an empty item has no run and answers
  // an empty string.
  shell::PangoLayoutIterHandle iter{pango_layout_get_iter(impl_->layouts[index])};
  std::string family;
  if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter); run && run->item->analysis.font) {
    shell::PangoFontDescriptionHandle d{pango_font_describe(run->item->analysis.font)};
    if (const char* name = pango_font_description_get_family(d)) family = name;
  }
  return family;
}

LabelPainter::~LabelPainter() = default;

void LabelPainter::place(const LabelPlacement& placement) {
  placement_ = placement;
  // Surface and mask are dropped first, so an empty window or a box of zero height leaves render
  // nothing to do.
  surface_.reset();
  mask_.clear();
  if (placement.window.empty() || !(box_height_ > 0)) return;
  const int w = placement.window.width * scale_;
  const int h = placement.window.height * scale_;
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_surface_set_device_scale(surface_, scale_, scale_);
  column_index_.assign(w, 0);

  shell::CairoSurface mask{cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)};
  shell::CairoContext cr{cairo_create(mask)};
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // x advances by width plus gap even past an empty item, matching box_width_.
  double x = placement.box_x * scale_;
  for (int i = 0; i < 3; ++i) {
    const PangoRectangle& logical = impl_->logical[i];
    if (logical.width > 0 || logical.height > 0) {
      const double item_height = double(logical.height) / PANGO_SCALE;
      // Each item is centred vertically by its own height, and moving by minus its logical origin
      // puts the top left of its logical box at (x, y).
      const double y = placement.box_y * scale_ + (box_height_ * scale_ - item_height) / 2;
      cairo_move_to(cr, x - double(logical.x) / PANGO_SCALE, y - double(logical.y) / PANGO_SCALE);
      pango_cairo_show_layout(cr, impl_->layouts[i]);
    }
    x += (item_widths_[i] + 3) * scale_;
  }
  cr.reset();
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  // The mask is copied row by row into a tightly packed buffer w wide, dropping cairo's stride
  // padding.
  mask_.resize(static_cast<std::size_t>(w) * h);
  for (int row = 0; row < h; ++row)
    std::copy_n(data + static_cast<std::ptrdiff_t>(row) * stride, w, mask_.begin() + std::ptrdiff_t(row) * w);
}

void LabelPainter::render(double phase) {
  if (!surface_) return;
  phase = frac(phase);
  const int w = cairo_image_surface_get_width(surface_);
  const int h = cairo_image_surface_get_height(surface_);
  const double box_w = box_width_ * scale_;
  const double box_x = placement_.box_x * scale_;
  for (int x = 0; x < w; ++x) {
    // Uses the Linear ring's moving rainbow, on a tile four box widths wide measured from the
    // box's left edge.
    const double u = fmod_pos(x + 0.5 - box_x + 12 * box_w * phase, 4 * box_w);
    column_index_[x] = rainbow_index(1 - u / (4 * box_w));
  }
  const Lut* rainbow = rainbow_lut().data();
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  ChangeBounds<RingRect> bounds;
  for (int row = 0; row < h; ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
    const std::uint8_t* m = mask_.data() + static_cast<std::ptrdiff_t>(row) * w;
    RunChanges changes(out);
    for (int x = 0; x < w; ++x)
      if (m[x]) changes.set(x, pack(rainbow[column_index_[x]], m[x] / 255.f));
    if (changes.any()) bounds.add(changes.first, changes.last, row);
  }
  changed_ = bounds.rect();
  if (!changed_.empty()) cairo_surface_mark_dirty(surface_);
}

}  // namespace drawing
