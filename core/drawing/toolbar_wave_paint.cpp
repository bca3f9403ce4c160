#include "core/drawing/toolbar_wave_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/drawing/shapes.h"

namespace drawing {
namespace {

struct Stop {
  double offset;
  double r, g, b;  // 0..255
};
constexpr Stop kStops[] = {{0, 0x00, 0x8E, 0xFF}, {0.45, 0x00, 0x84, 0xFF}, {1, 0x00, 0x50, 0xA5}};

void set_colour(cairo_t* cr, const WaveColour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

bool finite_box(const PillGeometry& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.width) && std::isfinite(p.height) && p.width > 0 &&
         p.height > 0;
}

}  // namespace

double wave_y(double current, double x, double t) {
  return current + 4.5 * std::sin(0.055 * x + 0.0022 * t) + 2.2 * std::sin(0.095 * x - 0.0031 * t) +
         2.8 * std::sin(0.025 * x + 0.0011 * t) + 0.8 * std::sin(0.16 * x - 0.004 * t);
}

double glint_y(double current, double x, double t) { return current + 5 + 2 * std::sin(0.075 * x - 0.0027 * t); }

double wave_target(double percent, double height) { return height - percent / 100 * height; }

double wave_approach(double current, double target, int frames) {
  for (int i = 0; i < frames; ++i) current = current + (target - current) * kApproach;
  return current;
}

WaveColour wave_gradient_at(double y, double current, double height) {
  const double span = height - current;
  double s = span != 0 ? (y - current) / span : 0;
  s = std::clamp(s, 0.0, 1.0);
  const Stop* a = &kStops[0];
  const Stop* b = &kStops[1];
  if (s > kStops[1].offset) {
    a = &kStops[1];
    b = &kStops[2];
  }
  const double f = (s - a->offset) / (b->offset - a->offset);
  auto mix = [f](double p, double q) { return (p + (q - p) * f) / 255.0; };
  return {mix(a->r, b->r), mix(a->g, b->g), mix(a->b, b->b), 1};
}

WaveRect wave_rect(const PillGeometry& p) {
  if (!finite_box(p)) return {};
  const int x0 = static_cast<int>(std::floor(p.x));
  const int y0 = static_cast<int>(std::floor(p.y));
  const int x1 = static_cast<int>(std::ceil(p.x + p.width));
  const int y1 = static_cast<int>(std::ceil(p.y + p.height));
  return {x0, y0, x1 - x0, y1 - y0};
}

void WaveMotion::advance_to(double percent, double t_ms) {
  if (!std::isfinite(t_ms) || t_ms < 0) return;
  const long long due = static_cast<long long>(std::floor(t_ms * kWaveFramesPerSecond / 1000));
  if (due <= frames_) return;
  const int steps = static_cast<int>(std::min<long long>(due - frames_, kMaxFramesAtOnce));
  frames_ = due;
  if (std::isfinite(percent)) current_ = wave_approach(current_, wave_target(percent, height_), steps);
}

WavePainter::WavePainter(const PillGeometry& pill) : pill_(pill), rect_(wave_rect(pill)) {
  pill_.scale = std::max(1, pill_.scale);
  pill_.border = std::isfinite(pill_.border) ? std::max(0.0, pill_.border) : 0.0;
  if (rect_.empty()) return;
  const int s = pill_.scale;
  auto make = [&](cairo_format_t format) {
    shell::CairoSurface surface{cairo_image_surface_create(format, rect_.width * s, rect_.height * s)};
    cairo_surface_set_device_scale(surface, s, s);
    return surface;
  };
  surface_ = make(CAIRO_FORMAT_ARGB32);
  fill_ = make(CAIRO_FORMAT_ARGB32);
  layer_ = make(CAIRO_FORMAT_ARGB32);
  clip_ = make(CAIRO_FORMAT_A8);

  // Built once: the fill under the whole border box, as a background with rounded corners,
  // and the padding box's shape (its corners the outer ones less the border), which clips
  // the wave's layer.
  const PillGeometry& p = pill_;
  const double outer_r = used_radius(p.width, p.height, p.radius);
  shell::CairoContext cr{cairo_create(fill_)};
  cairo_translate(cr, -rect_.x, -rect_.y);
  rounded_rect(cr, p.x, p.y, p.width, p.height, outer_r);
  set_colour(cr, kPillFill);
  cairo_fill(cr);
  cr.reset();

  const double b = p.border;
  if (p.width - 2 * b > 0 && p.height - 2 * b > 0) {
    cr.reset(cairo_create(clip_));
    cairo_translate(cr, -rect_.x, -rect_.y);
    rounded_rect(cr, p.x + b, p.y + b, p.width - 2 * b, p.height - 2 * b, std::max(0.0, outer_r - b));
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cr.reset();
  }
  wave_.resize(static_cast<std::size_t>(std::floor(p.width)) + 1);
}

WavePainter::~WavePainter() = default;

void WavePainter::render(double current, double t) {
  if (!surface_) return;
  const PillGeometry& p = pill_;
  const bool drawn =
      std::isfinite(current) && std::isfinite(t) && p.width - 2 * p.border > 0 && p.height - 2 * p.border > 0;
  const int h = cairo_image_surface_get_height(surface_);
  std::pair<int, int> lines{0, 0};
  if (drawn) {
    const int columns = static_cast<int>(wave_.size()) - 1;
    for (int x = 0; x <= columns; ++x) wave_[x] = wave_y(current, x, t);
    lines = line_rows(current);
  }
  // Only the rows the lines leave or reach change while the body's surface stays put; a
  // first frame, a moving surface or a wave that comes or goes paints them all.
  int row0 = 0, row1 = h;
  if (drawn && drew_lines_ && current == last_current_ && !last_.empty()) {
    row0 = std::max(0, std::min(lines.first, last_lines_.first));
    row1 = std::min(h, std::max(lines.second, last_lines_.second));
  }
  painted_ = {row0, row1};
  drew_lines_ = drawn;
  last_current_ = current;
  last_lines_ = lines;
  if (row1 <= row0) {
    changed_ = {};
    return;
  }
  if (drawn) draw_layer(current, t, row0, row1);

  const double s = p.scale;
  shell::CairoContext cr{cairo_create(surface_)};
  cairo_rectangle(cr, 0, row0 / s, rect_.width, (row1 - row0) / s);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, fill_, 0, 0);
  cairo_paint(cr);
  if (drawn) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, layer_, 0, 0);
    cairo_mask_surface(cr, clip_, 0, 0);
  }
  cr.reset();
  cairo_surface_flush(surface_);
  find_changes(row0, row1);
}

std::pair<int, int> WavePainter::line_rows(double current) const {
  const PillGeometry& p = pill_;
  double top = current + 3, bottom = current + 7;  // the glint: current + 5 +- 2
  for (double y : wave_) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // The body's last edge runs from the line's last whole column to the layer's bottom
  // corner: for a width of a fraction it slants, and moves with the line all the way down.
  if (double(wave_.size() - 1) != p.width) bottom = std::max(bottom, p.height);
  // A stroke reaches half its width past its line, and a mitred join at most the miter
  // limit times that; the antialiasing one device pixel more.
  constexpr double kMiterLimit = 10;  // cairo's default
  const double reach = kMiterLimit * std::max(kWaveLineWidth, kGlintLineWidth) / 2;
  const double offset = p.y + p.border - rect_.y;
  const double s = p.scale;
  const double first = std::floor((offset + top - reach) * s) - 1;
  const double last = std::ceil((offset + bottom + reach) * s) + 1;
  const double h = rect_.height * s;
  return {static_cast<int>(std::clamp(first, 0.0, h)), static_cast<int>(std::clamp(last, 0.0, h))};
}

// Compares the rows [row0, row1) of the surface with their last pixels, and keeps the new
// ones; the other rows are as they were.
void WavePainter::find_changes(int row0, int row1) {
  const int w = cairo_image_surface_get_width(surface_);
  const int h = cairo_image_surface_get_height(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const std::size_t count = std::size_t(w) * std::size_t(h);
  if (last_.size() != count) {
    last_.assign(count, 0);
    for (int row = 0; row < h; ++row)
      std::memcpy(last_.data() + std::size_t(row) * w, data + std::ptrdiff_t(row) * stride, std::size_t(w) * 4);
    changed_ = {0, 0, w, h};
    return;
  }
  ChangeBounds<WaveRect> bounds;
  for (int row = row0; row < row1; ++row) {
    const auto* now = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
    std::uint32_t* was = last_.data() + std::size_t(row) * w;
    if (std::memcmp(now, was, std::size_t(w) * 4) == 0) continue;
    int first = 0, last = w - 1;
    while (now[first] == was[first]) ++first;
    while (now[last] == was[last]) --last;
    std::memcpy(was + first, now + first, std::size_t(last - first + 1) * 4);
    bounds.add(first, last, row);
  }
  changed_ = bounds.rect();
}

// The wave's layer, unclipped: its origin is the padding box's corner and it reaches at
// least as far as the padding box, which is all the clip lets through.
void WavePainter::draw_layer(double current, double t, int row0, int row1) {
  const PillGeometry& p = pill_;
  const double W = p.width;
  const double H = p.height;
  const int columns = static_cast<int>(wave_.size()) - 1;

  shell::CairoContext cr{cairo_create(layer_)};
  // Whole device rows: the pixels inside come out as an unclipped drawing gives them.
  cairo_rectangle(cr, 0, row0 / double(p.scale), rect_.width, (row1 - row0) / double(p.scale));
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_translate(cr, p.x + p.border - rect_.x, p.y + p.border - rect_.y);

  // The body of water; a gradient whose two ends meet paints nothing.
  if (current != H) {
    cairo_move_to(cr, 0, H);
    for (int x = 0; x <= columns; ++x) cairo_line_to(cr, x, wave_[x]);
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, current, 0, H);
    for (const Stop& stop : kStops)
      cairo_pattern_add_color_stop_rgb(gradient, stop.offset, stop.r / 255, stop.g / 255, stop.b / 255);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
  }
  // Its surface line.
  cairo_move_to(cr, 0, wave_[0]);
  for (int x = 1; x <= columns; ++x) cairo_line_to(cr, x, wave_[x]);
  set_colour(cr, kWaveLine);
  cairo_set_line_width(cr, kWaveLineWidth);
  cairo_stroke(cr);
  // The glint a little below it.
  for (int x = 0; x <= columns; x += 2) {
    if (x == 0)
      cairo_move_to(cr, x, glint_y(current, x, t));
    else
      cairo_line_to(cr, x, glint_y(current, x, t));
  }
  set_colour(cr, kGlintLine);
  cairo_set_line_width(cr, kGlintLineWidth);
  cairo_stroke(cr);
}

}  // namespace drawing
