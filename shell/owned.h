#pragma once
// Owners for the C objects of GLib and GObject: each releases what it holds exactly once,
// on every path out of the scope that made it. And data handed to GLib with a callback (a
// signal handler, a timeout, an idle call, an object's data) that GLib deletes when it drops
// the callback. (cairo and Pango: shell/cairo_owned.h; Xlib: shell/x_owned.h.)
#include <memory>
#include <utility>

#include <glib-object.h>

#include "shell/handle.h"

namespace shell {

using ErrorHandle = Handle<GError, g_error_free>;

// A counted reference to a GObject. How it is made says whose reference it holds: `adopt`
// takes over one the caller owns (what a *_new function returns), `ref` adds its own (to an
// object somebody else keeps), `sink` takes over a floating one (a widget not yet put in a
// container). Copies add references; each owner drops its own.
template <class T>
class Ref {
 public:
  Ref() = default;
  [[nodiscard]] static Ref adopt(T* p) noexcept { return Ref(p); }
  [[nodiscard]] static Ref ref(T* p) noexcept {
    if (p) g_object_ref(p);
    return Ref(p);
  }
  [[nodiscard]] static Ref sink(T* p) noexcept {
    if (p) g_object_ref_sink(p);
    return Ref(p);
  }
  Ref(const Ref& other) noexcept : p_(other.p_) {
    if (p_) g_object_ref(p_);
  }
  Ref& operator=(const Ref& other) noexcept {
    if (this != &other) *this = ref(other.p_);
    return *this;
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) g_object_unref(old);
    }
    return *this;
  }
  ~Ref() { reset(); }

  // Drops the reference held, if any.
  void reset() noexcept {
    if (T* old = std::exchange(p_, nullptr)) g_object_unref(old);
  }
  // Gives the reference up to the caller, who then drops it.
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
  T* get() const noexcept { return p_; }
  operator T*() const noexcept { return p_; }

 private:
  explicit Ref(T* p) noexcept : p_(p) {}
  T* p_ = nullptr;
};

// ---- data that GLib owns with a callback ----

// The data a callback receives as its `gpointer`; GLib deletes it with the callback.
template <class T>
T& owned_data(gpointer data) noexcept {
  return *static_cast<T*>(data);
}

namespace detail {
template <class T>
void delete_owned(gpointer data) {
  delete static_cast<T*>(data);
}
template <class T>
void delete_owned_closure(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}
}  // namespace detail

// Connects `handler` to `signal` of `instance` with its own copy of `data`, deleted when the
// handler is disconnected or the instance finalized. Returns the handler's id.
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler, T data,
                     GConnectFlags flags = static_cast<GConnectFlags>(0)) {
  auto owned = std::make_unique<T>(std::move(data));
  const gulong id =
      g_signal_connect_data(instance, signal, handler, owned.get(), &detail::delete_owned_closure<T>, flags);
  if (id != 0) {
    (void)owned.release();
  }
  return id;
}

// A timeout source with its own copy of `data`, deleted when the source is removed.
template <class T>
guint timeout_owned(gint priority, guint interval_ms, GSourceFunc function, T data) {
  return g_timeout_add_full(priority, interval_ms, function, new T(std::move(data)), &detail::delete_owned<T>);
}

// An idle source with its own copy of `data`, deleted when the source is removed.
template <class T>
guint idle_owned(gint priority, GSourceFunc function, T data) {
  return g_idle_add_full(priority, function, new T(std::move(data)), &detail::delete_owned<T>);
}

// Keeps a T made of `args` on `object` under `key` until the object is finalized or the
// key set again.
template <class T, class... Args>
T& set_owned_data(GObject* object, const char* key, Args&&... args) {
  auto* owned = new T(std::forward<Args>(args)...);
  g_object_set_data_full(object, key, owned, &detail::delete_owned<T>);
  return *owned;
}

// A byte block that keeps `bytes` (a container of contiguous bytes: std::string, a vector)
// alive for as long as the block is referenced, without a copy.
template <class Bytes>
GBytes* bytes_owning(Bytes bytes) {
  auto* owned = new Bytes(std::move(bytes));
  return g_bytes_new_with_free_func(owned->data(), owned->size(), &detail::delete_owned<Bytes>, owned);
}

// A handler connected to an object that may outlive the connection's owner: destroying
// the connection disconnects the handler, unless the object is already gone (the handler
// went with it). Data given to `connect` is deleted when the handler goes.
class SignalConnection {
 public:
  SignalConnection() = default;
  template <class T>
  static SignalConnection connect(gpointer instance, const char* signal, GCallback handler, T data,
                                  GConnectFlags flags = static_cast<GConnectFlags>(0)) {
    return SignalConnection(instance, connect_owned(instance, signal, handler, std::move(data), flags));
  }
  // For a handler whose data the caller keeps alive for as long as the connection.
  static SignalConnection connect_plain(gpointer instance, const char* signal, GCallback handler, gpointer data) {
    return SignalConnection(instance, g_signal_connect(instance, signal, handler, data));
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept { take(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      take(other);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() noexcept {
    if (instance_) {
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      if (id_) g_signal_handler_disconnect(instance_, id_);
    }
    instance_ = nullptr;
    id_ = 0;
  }
  explicit operator bool() const noexcept { return instance_ != nullptr && id_ != 0; }

 private:
  SignalConnection(gpointer instance, gulong id) noexcept : instance_(id ? instance : nullptr), id_(id) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  void take(SignalConnection& other) noexcept {
    instance_ = nullptr;
    id_ = 0;
    if (!other.instance_) return;
    gpointer instance = other.instance_;
    const gulong id = other.id_;
    g_object_remove_weak_pointer(G_OBJECT(instance), &other.instance_);
    other.instance_ = nullptr;
    other.id_ = 0;
    instance_ = instance;
    id_ = id;
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }

  gpointer instance_ = nullptr;  // cleared by GObject when the instance is finalized
  gulong id_ = 0;
};

}  // namespace shell
