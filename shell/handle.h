#pragma once
// The one-owner handle for a C object, without the library that made it: the owners in
// owned.h (GLib), cairo_owned.h (cairo, Pango) and x_owned.h (Xlib) are made of it.
#include <utility>

namespace shell {

// The one owner of a C object that `Release` frees. It converts to the raw pointer so the
// C calls that use the object read as before; the object stays owned by the handle.
template <class T, auto Release>
class Handle {
 public:
  Handle() = default;
  // Takes over `p`, which the caller owned (a *_create or *_new result); null is empty.
  explicit Handle(T* p) noexcept : p_(p) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~Handle() { reset(); }

  // Frees the object held (if any) and takes over `p`.
  void reset(T* p = nullptr) noexcept {
    if (T* old = std::exchange(p_, p)) Release(old);
  }
  // Gives the object up to the caller, who then frees it.
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  operator T*() const noexcept { return p_; }
  // For a C out-parameter (`GError**` and the like): frees what is held first.
  T** out() noexcept {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace shell
