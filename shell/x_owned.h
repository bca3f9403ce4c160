#pragma once
// Owners for what Xlib hands out: memory it allocated (freed with XFree) and graphics
// contexts. Xlib itself stays out of this header (its macros would reach every includer).
#include <utility>

#include "shell/handle.h"

struct _XDisplay;
struct _XGC;

namespace shell {

namespace detail {
void x_free(void* memory) noexcept;
}  // namespace detail

// Memory Xlib allocated for a reply (a window list, a property's value).
template <class T>
using XMemory = Handle<T, &detail::x_free>;

// A graphics context of one display, freed on that display.
class XGc {
 public:
  XGc() = default;
  XGc(_XDisplay* display, _XGC* gc) noexcept : display_(gc ? display : nullptr), gc_(gc) {}
  XGc(const XGc&) = delete;
  XGc& operator=(const XGc&) = delete;
  XGc(XGc&& other) noexcept
      : display_(std::exchange(other.display_, nullptr)), gc_(std::exchange(other.gc_, nullptr)) {}
  XGc& operator=(XGc&& other) noexcept {
    if (this != &other) {
      reset();
      display_ = std::exchange(other.display_, nullptr);
      gc_ = std::exchange(other.gc_, nullptr);
    }
    return *this;
  }
  ~XGc() { reset(); }

  void reset() noexcept;
  _XGC* get() const noexcept { return gc_; }
  explicit operator bool() const noexcept { return gc_ != nullptr; }

 private:
  _XDisplay* display_ = nullptr;
  _XGC* gc_ = nullptr;
};

}  // namespace shell
