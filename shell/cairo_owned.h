#pragma once
// Owners for cairo's and Pango's C objects (Pango's GObjects, a layout or a context, are
// held by shell::Ref of shell/owned.h).
#include <cairo.h>
#include <pango/pango.h>

#include "shell/handle.h"

namespace shell {

using CairoSurface = Handle<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = Handle<cairo_t, cairo_destroy>;
using CairoRegion = Handle<cairo_region_t, cairo_region_destroy>;
using CairoFontOptions = Handle<cairo_font_options_t, cairo_font_options_destroy>;
using PangoFontDescriptionHandle = Handle<PangoFontDescription, pango_font_description_free>;
using PangoLayoutIterHandle = Handle<PangoLayoutIter, pango_layout_iter_free>;

}  // namespace shell
