#include "core/overlay_view.h"

#include "shell/app.h"

namespace core {

void fit_overlay_view(shell::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  // Only the band is part of the window on the screen: below it the compositor has no
  // full-screen transparent layer to draw again at each change of the tint or the ring.
  main->show_only_top(kOverlayViewHeight);
}

}  // namespace core
