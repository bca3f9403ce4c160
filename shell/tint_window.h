#pragma once
// A full-screen, click-through window that only shows one translucent colour, kept just
// below another window. Changing the colour redraws this window alone, never the web view
// above it.
#include "shell/window.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {

class TintWindow {
 public:
  // Main thread. Covers the primary monitor and stacks itself directly below `above`.
  TintWindow(App& app, Window& above);
  ~TintWindow();
  TintWindow(const TintWindow&) = delete;
  TintWindow& operator=(const TintWindow&) = delete;

  // Any thread.
  void set_colour(Rgba colour);

 private:
  GtkWidget* window_ = nullptr;
  Rgba colour_;  // main thread only
};

}  // namespace shell
