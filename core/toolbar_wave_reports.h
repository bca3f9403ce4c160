#pragma once
// The toolbar's wave, drawn natively under the toolbar page. The page owns the wave's state
// and reports what the wave needs with the page event "toolbar-wave"; this keeps a window
// of the wave's own below every toolbar window built and draws the reported wave in it.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/drawing/toolbar_wave.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace core {

inline constexpr std::string_view kWaveEvent = "toolbar-wave";

// Reads one "toolbar-wave" payload:
//   {"percent": number, "x", "y": the pill's place in the window, "width", "height": its
//    size (CSS px, at most 4096), "border", "radius": CSS px, "scale": device pixel ratio}
// Null (the page is going), a value of the wrong type, a missing field, a non-finite number,
// an empty or negative size or a scale outside 0..8 gives nothing: the wave stops.
std::optional<drawing::WaveReport> wave_report_from_payload(const nlohmann::json& payload);

// Puts the wave below the toolbar window just built (before it is shown) and from then on
// draws what the page reports there. The wave stops when its page says it is going
// or its web process ends, and pauses while the window is hidden.
void attach_toolbar_wave(shell::App& app, shell::Window& window);

}  // namespace core
