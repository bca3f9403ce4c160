/*
 * Turns "toolbar-wave" page payloads into wave reports and draws them in a ToolbarWave that
 * follows the toolbar window. attach_toolbar_wave runs its work on the main thread. Its first call
 * creates the ToolbarWaves state, manages it and registers the single listener. Each call then
 * puts a fresh wave in that state for the window just built, so the listener always feeds the
 * newest one.
 */
#include "core/toolbar_wave_reports.h"

#include <cmath>
#include <memory>

#include "shell/app.h"
#include "shell/command_args.h"
#include "shell/main_thread.h"
#include "shell/owned.h"

namespace core {
namespace {

constexpr double kMaxSide = 4096;
constexpr double kMaxScale = 8;

bool read_number(const nlohmann::json& object, const char* key, double& out) {
  const auto v = shell::arg_number({kWaveEvent, object}, key);
  if (!v) return false;
  out = *v;
  return true;
}

// The wave of the toolbar window now shown; main thread only.
struct ToolbarWaves {
  std::shared_ptr<drawing::ToolbarWave> wave;
};

}  // namespace

std::optional<drawing::WaveReport> wave_report_from_payload(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  drawing::WaveReport spec;
  drawing::PillGeometry& p = spec.pill;
  double scale = 0;
  if (!read_number(payload, "percent", spec.percent) || !read_number(payload, "x", p.x) ||
      !read_number(payload, "y", p.y) || !read_number(payload, "width", p.width) ||
      !read_number(payload, "height", p.height) || !read_number(payload, "border", p.border) ||
      !read_number(payload, "radius", p.radius) || !read_number(payload, "scale", scale))
    return std::nullopt;
  // The negated comparisons also turn away NaN, which fails every comparison.
  if (!(p.width > 0) || !(p.height > 0) || p.width > kMaxSide || p.height > kMaxSide) return std::nullopt;
  if (p.border < 0 || p.radius < 0 || !(scale > 0) || scale > kMaxScale) return std::nullopt;
  if (std::abs(p.x) > kMaxSide || std::abs(p.y) > kMaxSide) return std::nullopt;
  // The window's device pixels are whole multiples of its CSS pixels.
  p.scale = std::max(1, static_cast<int>(std::lround(scale)));
  return spec;
}

void attach_toolbar_wave(shell::App& app, shell::Window& window) {
  (void)shell::run_on_main_sync([&app, &window] {
    auto state = app.try_state<ToolbarWaves>();
    // The state and listener exist once per app; later toolbar windows only replace the wave.
    if (!state) {
      state = std::make_shared<ToolbarWaves>();
      app.manage(state);
      app.listen(
          std::string(kWaveEvent),
          [state](const nlohmann::json& payload) {
            // A payload that does not read applies nullopt, so a malformed report stops the wave
            // rather than leaving the last drawing.
            if (state->wave) state->wave->apply(wave_report_from_payload(payload));
          },
          shell::ListenOn::MainThread);
    }
    auto wave = std::make_shared<drawing::ToolbarWave>();
    wave->follow(window.gtk_window());
    // The hook holds the wave only weakly, so it does not keep a wave alive after the state has
    // replaced it.
    window.when_page_process_ends([weak = std::weak_ptr<drawing::ToolbarWave>(wave)] {
      if (auto w = weak.lock()) w->apply(std::nullopt);
    });
    state->wave = std::move(wave);
  });
}

}  // namespace core
