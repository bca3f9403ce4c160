/*
 * Draws the overlay's animated border from the page's "prism-border" reports. attach_border_effect
 * creates the ring on the main thread, keeps it as app state, and applies each parsed report from
 * a main-thread listener. fit_border_effect moves the ring to the current primary monitor.
 * hold_border_effect_hidden swaps in an empty style while held and restores the last report on
 * release.
 */
#include "core/border_effect.h"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "shell/app.h"
#include "shell/command_args.h"
#include "shell/main_thread.h"
#include "shell/monitor_area.h"

namespace core {
namespace {

constexpr const char* kEvent = "prism-border";

// A finite, non-negative number.
bool read_length(const nlohmann::json& object, const char* key, double& out) {
  const auto v = shell::arg_number({kEvent, object}, key);
  if (!v || *v < 0) return false;
  out = *v;
  return true;
}

bool read_text(const nlohmann::json& object, const char* key, std::string& out) {
  auto v = shell::arg_text({kEvent, object}, key);
  if (!v) return false;
  out = std::move(*v);
  return true;
}

// What keeps the ring alive for the program's whole run. Main thread only.
struct BorderEffect {
  std::shared_ptr<drawing::BorderRing> ring;
  drawing::BorderStyle reported;  // the page's last report
  bool held_hidden = false;       // the report waits until the ring may show again
  // While held, a default style (the same value parse_border_payload returns for a disabled
  // report) is applied instead; reported is kept for release.
  void show_reported() { ring->apply(held_hidden ? drawing::BorderStyle{} : reported); }
};

// The monitor as the ring needs it: logical pixels at its whole scale.
drawing::MonitorArea ring_area(const shell::Monitor& monitor) {
  // Rounds the scale to a whole number of at least 1: 1.5 gives 2, and 0.4 gives 1.
  const int scale = std::max(1, static_cast<int>(std::lround(monitor.scale_factor)));
  const shell::LogicalRect logical = shell::logical_rect(monitor, scale);
  return {logical.x, logical.y, logical.width, logical.height, scale};
}

}  // namespace

std::string format_percent(double percent) {
  // Whole finite values below 1e15 in magnitude print without a fraction: 42.0 gives "42", while
  // 42.5 gives "42.5".
  if (std::isfinite(percent) && percent == std::trunc(percent) && std::fabs(percent) < 1e15)
    return fmt::format("{}", static_cast<long long>(percent));
  return fmt::format("{}", percent);
}

drawing::BorderStyle parse_border_payload(const nlohmann::json& payload) {
  const drawing::BorderStyle disabled;
  if (!payload.is_object()) return disabled;
  const auto enabled = shell::arg_flag({kEvent, payload}, "enabled");
  if (!enabled || !*enabled) return disabled;

  drawing::BorderStyle spec;
  spec.enabled = true;
  std::string kind;
  if (!read_text(payload, "kind", kind)) return disabled;
  if (kind == "conic")
    spec.kind = drawing::RingKind::Conic;
  else if (kind == "linear")
    spec.kind = drawing::RingKind::Linear;
  else if (kind == "radial")
    spec.kind = drawing::RingKind::Radial;
  else
    spec.kind = drawing::RingKind::NoRing;
  if (!read_length(payload, "period", spec.period) || !read_length(payload, "delay", spec.delay) ||
      !read_length(payload, "width", spec.width) || !read_length(payload, "radius", spec.radius))
    return disabled;

  auto label = payload.find("label");
  if (label == payload.end() || !label->is_object()) return disabled;
  if (!read_text(*label, "name", spec.label.name) || !read_text(*label, "glyph", spec.label.glyph)) return disabled;
  const auto percent = shell::arg_number({kEvent, *label}, "percent");
  if (!percent) return disabled;
  spec.label.value = format_percent(*percent);
  return spec;
}

std::expected<void, std::string> attach_border_effect(shell::App& app) {
  // The managed BorderEffect doubles as the attached flag.
  if (app.try_state<BorderEffect>()) return {};
  auto monitor = app.primary_monitor();
  if (!monitor) return std::unexpected(std::string("no monitor to draw the border on"));
  const drawing::MonitorArea area = ring_area(*monitor);

  // The ring is built on the main thread while this call waits; an empty result means the event
  // loop could no longer run it.
  auto made = shell::run_on_main_sync([area] { return std::make_shared<drawing::BorderRing>(area); });
  if (!made) return std::unexpected(std::string("the event loop has ended"));
  auto effect = std::make_shared<BorderEffect>(BorderEffect{.ring = *made});
  app.manage(effect);

  app.listen(
      kEvent,
      [effect](const nlohmann::json& payload) {
        effect->reported = parse_border_payload(payload);
        effect->show_reported();
      },
      shell::ListenOn::MainThread);
  return {};
}

void fit_border_effect(shell::App& app) {
  auto effect = app.try_state<BorderEffect>();
  auto monitor = app.primary_monitor();
  if (effect && monitor) effect->ring->set_monitor(ring_area(*monitor));
}

void hold_border_effect_hidden(shell::App& app, bool held) {
  auto effect = app.try_state<BorderEffect>();
  // An unchanged hold returns before re-applying, so repeated calls with the same value don't
  // reapply the style.
  if (!effect || effect->held_hidden == held) return;
  effect->held_hidden = held;
  effect->show_reported();
}

}  // namespace core
