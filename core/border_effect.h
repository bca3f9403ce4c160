#pragma once
// The overlay's animated border, drawn natively: the overlay page owns the border's state
// and reports its effective values with the page event "prism-border"; this draws them
// around the primary monitor.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/drawing/border_ring.h"

namespace shell {
class App;
}

namespace core {

// Reads one "prism-border" payload:
//   {"enabled": bool, "kind": "conic" | "linear" | "radial" | any other text (no ring),
//    "period": seconds, "delay": seconds, "width": px, "radius": px,
//    "label": {"name": text, "glyph": text, "percent": number}}
// Any value of the wrong type, a negative or non-finite number, or a missing field gives a
// disabled ring. A disabled report needs no other field.
drawing::BorderStyle parse_border_payload(const nlohmann::json& payload);

// The label's number as the page shows it: whole numbers without a fraction.
std::string format_percent(double percent);

// Creates the ring (hidden) for the primary monitor and applies every "prism-border" report
// on the main thread. Callable once; a second call changes nothing.
std::expected<void, std::string> attach_border_effect(shell::App& app);

// The ring goes around the primary monitor as it is now (after the screen's monitors
// changed). Main thread; nothing without an attached ring or a monitor.
void fit_border_effect(shell::App& app);

// Keeps the ring off the screen while held (main thread); on release it shows the page's
// last report again, its timeline started anew. Nothing without an attached ring.
void hold_border_effect_hidden(shell::App& app, bool held);

}  // namespace core
