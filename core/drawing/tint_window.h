#pragma once
// A full-screen, click-through window that only shows one translucent colour, kept just
// below another window. Changing the colour redraws this window alone, never the web view
// above it.
//
// Under KWin in a Wayland session an X window over the screen takes every click meant for
// the Wayland windows below it, whatever its input shape: there the colour is drawn by a
// Wayland layer surface of a helper program instead (shell/wayland_tint.h), once that
// shows, and by the X window again should the helper end.
#include <functional>
#include <memory>

#include "shell/painted_window.h"
#include "shell/rect.h"
#include "shell/wayland_tint.h"
#include "shell/window.h"

namespace shell {
class App;
}

namespace drawing {

class TintWindow {
 public:
  // Main thread. Covers the primary monitor and stacks itself directly below `above`,
  // shown while `above` is shown and hidden with it. `on_layer_surface` is told true when
  // the layer surface takes over from the X window, false if it hands back.
  TintWindow(shell::App& app, shell::Window& above, std::function<void(bool)> on_layer_surface = {});
  ~TintWindow();
  TintWindow(const TintWindow&) = delete;
  TintWindow& operator=(const TintWindow&) = delete;

  // Main thread.
  void set_colour(shell::Rgba colour);
  // Covers `area` (logical pixels) from now on, exactly: the primary monitor after the
  // screen's monitors changed. Main thread.
  void cover(const shell::Rect& area);

 private:
  void show_x_window();
  void on_layer_ready();
  void on_layer_failed(const std::string& reason);
  static void on_above_mapped(GtkWidget* above, void* self);

  shell::App& app_;
  GtkWidget* above_ = nullptr;
  std::unique_ptr<shell::PaintedWindow> window_;
  std::unique_ptr<shell::WaylandTint> layer_;
  std::function<void(bool)> on_layer_surface_;
  shell::Rgba colour_;
  std::optional<shell::Rect> area_;
};

}  // namespace drawing
