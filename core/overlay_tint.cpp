#include "core/overlay_tint.h"

#include <charconv>
#include <string_view>

#include "core/drawing/tint_window.h"
#include "shell/app.h"
#include "shell/command_args.h"
#include "shell/monitor_area.h"

namespace core {
namespace {

constexpr std::string_view kTintEvent = "overlay-tint";

}  // namespace

std::optional<shell::Rgba> overlay_tint_from_payload(const nlohmann::json& payload) {
  const shell::CommandArgs event{kTintEvent, payload};
  const auto text = shell::arg_text(event, "rgb");
  const auto level = shell::arg_number(event, "level");
  if (!text || !level || *level < 0 || *level > 1) return std::nullopt;
  const double alpha = *level;
  double channels[3];
  std::string_view rest = *text;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = rest.find(',');
    if ((i < 2) == (comma == std::string_view::npos)) return std::nullopt;
    std::string_view part = rest.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    int value = -1;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size() || value < 0 || value > 255) return std::nullopt;
    channels[i] = value / 255.0;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return shell::Rgba{channels[0], channels[1], channels[2], alpha};
}

void attach_overlay_tint(shell::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  // A window of its own under "main": a new tint redraws it alone, not the page above.
  // Where the tint is a layer surface, "main" (which draws only its toasts) goes off the
  // screen with the X tint window, so no X window of the overlay lies over the screen.
  std::weak_ptr<shell::Window> page = main;
  auto tint_window = std::make_shared<drawing::TintWindow>(app, *main, [page](bool layer_surface) {
    if (auto window = page.lock()) window->keep_off_screen(layer_surface);
  });
  app.manage(tint_window);
  app.listen(
      std::string(kTintEvent),
      [tint_window](const nlohmann::json& payload) {
        if (auto tint = overlay_tint_from_payload(payload)) tint_window->set_colour(*tint);
      },
      shell::ListenOn::MainThread);
}

void fit_overlay_tint(shell::App& app) {
  auto tint_window = app.try_state<drawing::TintWindow>();
  auto monitor = app.primary_monitor();
  if (tint_window && monitor) tint_window->cover(shell::logical_rect(*monitor));
}

}  // namespace core
