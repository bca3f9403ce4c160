/*
 * Builds rounded-rectangle paths in cairo and reduces corner radii the way browsers do, so native
 * shapes match the pages' boxes.
 */
#include "core/drawing/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drawing {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

double used_radius(double width, double height, double radius) {
  if (!(radius > 0) || !std::isfinite(radius) || !(width > 0) || !(height > 0)) return 0;
  // Scales by the tightest fit: a 100 × 40 box with radius 30 gives 30 × min(1, 100/60, 40/60) =
  // 20; a NaN radius fails the first test and gives 0.
  return radius * std::min({1.0, width / (2 * radius), height / (2 * radius)});
}

}  // namespace drawing
