#include "core/toolbar_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace core {
namespace {

// Position arithmetic is signed 32-bit and wraps around on overflow.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Truncation toward zero, saturating at the 32-bit bounds; NaN gives 0.
std::int32_t truncate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary) {
  if (!primary) return {100, 100};
  const double s = primary->scale_factor;
  const std::int32_t a = truncate_to_i32(150.0 * s);
  const std::int32_t b = truncate_to_i32(30.0 * s);
  const std::int32_t right = wrapping_add(primary->position.x, primary->size.width);
  return {wrapping_sub(right, wrapping_add(a, b)), wrapping_add(primary->position.y, b)};
}

WindowPos reachable_toolbar_position(WindowPos wanted, const std::vector<shell::Monitor>& monitors) {
  // 64-bit throughout: a point near the 32-bit bounds plus a size must not wrap around.
  struct Box {
    std::int64_t x, y, w, h;
    bool contains(std::int64_t px, std::int64_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  };
  auto area = [](const shell::Monitor& m) {
    return Box{m.work_position.x, m.work_position.y, m.work_size.width, m.work_size.height};
  };
  // The toolbar's outer size on a monitor, physical pixels (it has no frame); at least 1.
  auto toolbar_size = [](const shell::Monitor& m) {
    return std::pair<std::int64_t, std::int64_t>{std::max(1, truncate_to_i32(kToolbarWidth * m.scale_factor)),
                                                 std::max(1, truncate_to_i32(kToolbarHeight * m.scale_factor))};
  };
  auto seen = [&](std::int64_t x, std::int64_t y) {
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const shell::Monitor& m) { return area(m).contains(x, y); });
  };
  if (monitors.empty()) return wanted;

  // Sized as on the monitor that holds its top-left corner (else the primary one).
  const std::int64_t x = wanted.x, y = wanted.y;
  auto holder =
      std::find_if(monitors.begin(), monitors.end(), [&](const shell::Monitor& m) { return area(m).contains(x, y); });
  const auto [w, h] = toolbar_size(holder != monitors.end() ? *holder : monitors.front());
  if (seen(x, y) && seen(x + w - 1, y) && seen(x, y + h - 1) && seen(x + w - 1, y + h - 1)) return wanted;

  std::optional<WindowPos> best;
  double best_distance = 0;
  for (const auto& m : monitors) {
    const Box a = area(m);
    if (a.w <= 0 || a.h <= 0) continue;
    const auto [mw, mh] = toolbar_size(m);
    // An area smaller than the toolbar keeps its top-left corner, the end that holds the
    // pill's top and its handle.
    const std::int64_t px = std::max(a.x, std::min(x, a.x + a.w - mw));
    const std::int64_t py = std::max(a.y, std::min(y, a.y + a.h - mh));
    // Squared distances of 32-bit coordinates reach 2^65: summed as doubles.
    const double dx = static_cast<double>(px - x), dy = static_cast<double>(py - y);
    const double d = dx * dx + dy * dy;
    if (!best || d < best_distance) {
      best = WindowPos{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)};
      best_distance = d;
    }
  }
  return best.value_or(wanted);
}

WindowPos moved_by(WindowPos from, std::int32_t dx, std::int32_t dy) {
  return {wrapping_add(from.x, dx), wrapping_add(from.y, dy)};
}

}  // namespace core
