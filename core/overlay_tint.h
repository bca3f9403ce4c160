#pragma once
// The overlay's tint, painted natively under its page: the page reports the tint and the
// level it paints ("overlay-tint"), and a click-through window just below "main" shows it.
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/window.h"

namespace shell {
class App;
}

namespace core {

// {"rgb": "29,24,18", "level": 0.35} as a colour; nothing for anything else (a level that
// is not a number from 0 to 1, a channel outside 0..255), so the previous tint stays.
std::optional<shell::Rgba> overlay_tint_from_payload(const nlohmann::json& payload);

void attach_overlay_tint(shell::App& app);
// The tint covers the primary monitor as it is now (after the screen's monitors changed).
// Main thread; nothing without an attached tint or a monitor.
void fit_overlay_tint(shell::App& app);

}  // namespace core
