#pragma once
// Where the toolbar goes: its first place, a remembered place brought onto today's screens,
// and the place a drag moves it to.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/window_pos.h"
#include "shell/window.h"

namespace core {

// The toolbar window's inner size, logical pixels.
inline constexpr int kToolbarWidth = 86;
inline constexpr int kToolbarHeight = 260;

// Where the toolbar opens when no position is remembered: near the top-right corner of the
// primary monitor, (100, 100) without one.
WindowPos default_toolbar_position(const std::optional<shell::Monitor>& primary);

// Where the toolbar opens for a remembered point, given the monitors (their visible areas
// and scales): the point itself when each corner of the toolbar lies in a monitor's visible
// area; otherwise, of the points that keep the whole toolbar inside one monitor's visible
// area, the one nearest to it (the first such monitor on a tie, the primary one being
// first). A point saved on a monitor that is gone, or far off every screen, so still opens
// where the user can reach and drag it. Without monitors the point is kept.
WindowPos reachable_toolbar_position(WindowPos wanted, const std::vector<shell::Monitor>& monitors);

// `from` moved by (dx, dy) physical pixels; the arithmetic is signed 32-bit and wraps around.
WindowPos moved_by(WindowPos from, std::int32_t dx, std::int32_t dy);

}  // namespace core
