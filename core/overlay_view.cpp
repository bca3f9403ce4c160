#include "core/overlay_view.h"

#include "shell/app.h"

namespace core {

void fit_overlay_view(shell::App& app) {
  if (auto main = app.get_window("main")) main->confine_view_to_top(kOverlayViewHeight);
}

}  // namespace core
