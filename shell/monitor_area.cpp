/*
 * Converts a monitor's physical-pixel rectangle to logical pixels by dividing each value by a
 * scale factor.
 */
#include "shell/monitor_area.h"

#include <cmath>

namespace shell {

LogicalRect logical_rect(const Monitor& m, double scale) {
  const double s = scale > 0 ? scale : 1.0;
  // Halves round away from zero: 2561 at scale 2 gives 1281.
  const auto logical = [s](int physical) { return static_cast<int>(std::lround(physical / s)); };
  return {logical(m.position.x), logical(m.position.y), logical(m.size.width), logical(m.size.height)};
}

LogicalRect logical_rect(const Monitor& m) { return logical_rect(m, m.scale_factor); }

}  // namespace shell
