#pragma once
// Whether the screen has a compositing manager. Transparent windows need one: without it
// the X server shows their transparent pixels as black. GTK reports when a compositing
// manager starts or stops.
//
// Main thread only (the GTK event loop).
#include <functional>

#include "shell/owned.h"

typedef struct _GdkScreen GdkScreen;

namespace shell {

class CompositingWatch {
 public:
  // Calls `changed` with the new state each time a compositing manager starts or stops on
  // the default screen, until the watch is destroyed.
  explicit CompositingWatch(std::function<void(bool composited)> changed);
  CompositingWatch(const CompositingWatch&) = delete;
  CompositingWatch& operator=(const CompositingWatch&) = delete;

  // False also when no display is open.
  bool composited() const;

 private:
  static void on_changed(GdkScreen* screen, void* self);
  GdkScreen* screen_ = nullptr;
  SignalConnection changes_;
  std::function<void(bool)> changed_;
  bool last_ = false;
};

}  // namespace shell
