#pragma once
// Shapes the native drawing shares with the pages' boxes.
#include <algorithm>
#include <limits>

#include <cairo.h>

#include "shell/rect.h"

namespace drawing {

// A rectangle of whole pixels.
using PixelRect = shell::Rect;

// Adds a rectangle with four round corners of radius `r` (a plain one for r <= 0) to the
// path, as a closed sub-path.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// The corner radius a browser draws for a box `width` x `height` styled with `radius` on
// every corner: reduced so that adjacent corners fit the side they share; 0 for no radius.
double used_radius(double width, double height, double radius);

// The rectangle (a `Rect` of x, y, width, height) around the changed pixels of a surface,
// given row by row as the first and last changed column of each row that changed.
template <class Rect>
class ChangeBounds {
 public:
  void add(int x_first, int x_last, int row) {
    x0_ = std::min(x0_, x_first);
    x1_ = std::max(x1_, x_last + 1);
    y0_ = std::min(y0_, row);
    y1_ = std::max(y1_, row + 1);
  }
  Rect rect() const { return x1_ > x0_ ? Rect{x0_, y0_, x1_ - x0_, y1_ - y0_} : Rect{}; }

 private:
  int x0_ = std::numeric_limits<int>::max(), x1_ = std::numeric_limits<int>::min();
  int y0_ = std::numeric_limits<int>::max(), y1_ = std::numeric_limits<int>::min();
};

}  // namespace drawing
