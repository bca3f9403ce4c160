#pragma once
// Owners for cairo's C objects (Pango's are in shell/pango_owned.h).
#include <cairo.h>

#include "shell/handle.h"

namespace shell {

using CairoSurface = Handle<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = Handle<cairo_t, cairo_destroy>;
using CairoRegion = Handle<cairo_region_t, cairo_region_destroy>;
using CairoFontOptions = Handle<cairo_font_options_t, cairo_font_options_destroy>;

}  // namespace shell
