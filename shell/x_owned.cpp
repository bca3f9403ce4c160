/*
 * Frees Xlib-allocated memory and graphics contexts, skipping null pointers and clearing the
 * context's owner.
 */
#include "shell/x_owned.h"

#include <X11/Xlib.h>

namespace shell {

void detail::x_free(void* memory) noexcept {
  if (memory) XFree(memory);
}

void XGc::reset() noexcept {
  if (gc_ && display_) XFreeGC(display_, gc_);
  display_ = nullptr;
  gc_ = nullptr;
}

}  // namespace shell
