/*
 * Tracks whether the default screen is composited and calls the callback only when that state
 * actually changes.
 */
#include "shell/compositing.h"

#include <gtk/gtk.h>

namespace shell {

CompositingWatch::CompositingWatch(std::function<void(bool)> changed) : changed_(std::move(changed)) {
  screen_ = gdk_screen_get_default();
  // With no default screen nothing is connected and last_ stays false, so composited() reports
  // false.
  if (!screen_) return;
  // Seeding last_ with the current state keeps the first signal from reporting a state that
  // already held.
  last_ = gdk_screen_is_composited(screen_);
  changes_ =
      SignalConnection::connect_plain(screen_, "composited-changed", G_CALLBACK(&CompositingWatch::on_changed), this);
}

bool CompositingWatch::composited() const { return screen_ != nullptr && gdk_screen_is_composited(screen_); }

void CompositingWatch::on_changed(GdkScreen* screen, void* data) {
  auto* self = static_cast<CompositingWatch*>(data);
  const bool now = gdk_screen_is_composited(screen);
  // Reported once per change of state, however often GTK tells.
  if (now == self->last_) return;
  self->last_ = now;
  if (self->changed_) self->changed_(now);
}

}  // namespace shell
