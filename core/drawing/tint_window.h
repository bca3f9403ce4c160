#pragma once
// A full-screen, click-through window that only shows one translucent colour, kept just
// below another window. Changing the colour redraws this window alone, never the web view
// above it.
#include <memory>

#include "shell/painted_window.h"
#include "shell/rect.h"
#include "shell/window.h"

namespace shell {
class App;
}

namespace drawing {

class TintWindow {
 public:
  // Main thread. Covers the primary monitor and stacks itself directly below `above`,
  // shown while `above` is shown and hidden with it.
  TintWindow(shell::App& app, shell::Window& above);
  ~TintWindow();
  TintWindow(const TintWindow&) = delete;
  TintWindow& operator=(const TintWindow&) = delete;

  // Main thread.
  void set_colour(shell::Rgba colour);
  // Covers `area` (logical pixels) from now on, exactly: the primary monitor after the
  // screen's monitors changed. Main thread.
  void cover(const shell::Rect& area);

 private:
  std::unique_ptr<shell::PaintedWindow> window_;
  shell::Rgba colour_;
};

}  // namespace drawing
