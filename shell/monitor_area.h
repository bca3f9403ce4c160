#pragma once
// Where a monitor lies in the toolkit's logical pixels, the unit windows are placed and
// sized in. Monitors are described in physical pixels.
#include "shell/rect.h"
#include "shell/window.h"

namespace shell {

using LogicalRect = Rect;

// The monitor's rectangle divided by `scale` (0 or less counts as 1), each value rounded
// to the nearest whole pixel.
LogicalRect logical_rect(const Monitor& monitor, double scale);
// The same with the monitor's own scale factor.
LogicalRect logical_rect(const Monitor& monitor);

}  // namespace shell
