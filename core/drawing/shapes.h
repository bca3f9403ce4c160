#pragma once
// Shapes the native drawing shares with the pages' boxes.
#include <cairo.h>

namespace drawing {

// Adds a rectangle with four round corners of radius `r` (a plain one for r <= 0) to the
// path, as a closed sub-path.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// The corner radius a browser draws for a box `width` x `height` styled with `radius` on
// every corner: reduced so that adjacent corners fit the side they share; 0 for no radius.
double used_radius(double width, double height, double radius);

}  // namespace drawing
