#pragma once
// Owners for Pango's plain C objects (its GObjects, a layout or a context, are held by
// shell::Ref of shell/owned.h).
#include <pango/pango.h>

#include "shell/handle.h"

namespace shell {

using PangoFontDescriptionHandle = Handle<PangoFontDescription, pango_font_description_free>;
using PangoLayoutIterHandle = Handle<PangoLayoutIter, pango_layout_iter_free>;

}  // namespace shell
