#include "core/overlay_compositing.h"

#include <cstdio>
#include <memory>

#include "core/border_effect.h"
#include "shell/app.h"
#include "shell/compositing.h"

namespace core {
namespace {

struct OverlayCompositing {
  std::unique_ptr<shell::CompositingWatch> watch;
};

void show_overlay(shell::App& app, bool composited) {
  // The tint follows "main"; the border is shown last, so it stays on top. Without "main"
  // (closed for an update) there is no overlay to show the border on.
  auto main = app.get_window("main");
  if (main) (void)main->hold_hidden(!composited);
  hold_border_effect_hidden(app, !composited || !main);
  if (!composited) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kNotCompositedLine.size()), kNotCompositedLine.data());
    std::fflush(stderr);
  }
}

}  // namespace

void follow_screen_compositing(shell::App& app) {
  if (app.try_state<OverlayCompositing>()) return;
  auto state = std::make_shared<OverlayCompositing>();
  state->watch = std::make_unique<shell::CompositingWatch>([&app](bool composited) { show_overlay(app, composited); });
  app.manage(state);
  if (!state->watch->composited()) show_overlay(app, false);
}

}  // namespace core
