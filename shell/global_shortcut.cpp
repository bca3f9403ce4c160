#include "shell/global_shortcut.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <map>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "shell/shortcut_keys.h"
#include "shell/step_marks.h"

namespace shell {
namespace {

// The modifier bit(s) that the first of `syms` found in the modifier map is bound to.
unsigned modifier_mask(Display* dpy, std::initializer_list<KeySym> syms, unsigned fallback) {
  for (KeySym sym : syms)
    if (unsigned mask = XkbKeysymToModifiers(dpy, sym)) return mask;
  return fallback;
}

constexpr char kNotSupported[] = "global shortcuts are not supported on this display";
constexpr char kWrongThread[] = "global shortcuts must be used on the GTK main thread";

}  // namespace

struct GlobalShortcuts::Impl {
  // One registered shortcut and the grabs that hold it.
  struct Entry {
    Shortcut shortcut;
    std::string text;
    KeyCode keycode;
    unsigned mods;                  // X modifier bits without lock bits
    std::vector<unsigned> grabbed;  // the lock variants grabbed
  };
  // A key whose press was reported and whose release is awaited.
  struct Held {
    Shortcut shortcut;
    std::string text;
  };

  ShortcutHandler handler;
  std::thread::id owner = std::this_thread::get_id();
  GdkDisplay* display = nullptr;  // null unless X11
  Display* xdisplay = nullptr;
  GdkWindow* root = nullptr;
  Window xroot = 0;
  unsigned alt_mask = Mod1Mask;
  unsigned super_mask = Mod4Mask;
  unsigned num_lock_mask = 0;
  std::vector<Entry> entries;
  std::map<KeyCode, Held> held;
  guint poll_source = 0;

  bool on_owner_thread() const { return std::this_thread::get_id() == owner; }

  std::vector<unsigned> lock_variants() const {
    std::vector<unsigned> v{0, LockMask};
    if (num_lock_mask != 0 && num_lock_mask != LockMask) {
      v.push_back(num_lock_mask);
      v.push_back(num_lock_mask | LockMask);
    }
    return v;
  }

  unsigned x_modifiers(const Shortcut& s) const {
    return (s.shift ? ShiftMask : 0) | (s.control ? ControlMask : 0) | (s.alt ? alt_mask : 0) |
           (s.super ? super_mask : 0);
  }

  // The modifier state of an event with lock bits and unrelated bits left out.
  unsigned clean_state(unsigned state) const {
    return state & (ShiftMask | ControlMask | alt_mask | super_mask) & ~(LockMask | num_lock_mask);
  }

  const Entry* find(const Shortcut& s) const {
    for (const auto& e : entries)
      if (e.shortcut == s) return &e;
    return nullptr;
  }

  void ungrab(const Entry& e) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned variant : e.grabbed) XUngrabKey(xdisplay, e.keycode, e.mods | variant, xroot);
    gdk_x11_display_error_trap_pop_ignored(display);
    XFlush(xdisplay);
  }

  void deliver(const std::string& text, ShortcutState state) {
    // The handler may unregister shortcuts or re-enter the main loop: hand it its own copy.
    const std::string copy = text;
    try {
      handler(copy, state);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "global shortcut handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "global shortcut handler failed\n");
    }
  }

  void report_release(const Held& h) {
    if (find(h.shortcut)) deliver(h.text, ShortcutState::Released);
  }

  GdkFilterReturn on_press(const XKeyEvent& ev) {
    const auto keycode = static_cast<KeyCode>(ev.keycode);
    if (held.contains(keycode)) return GDK_FILTER_REMOVE;  // auto-repeat of a reported press
    const unsigned mods = clean_state(ev.state);
    const Entry* entry = nullptr;
    for (const auto& e : entries)
      if (e.keycode == keycode && e.mods == mods) entry = &e;
    if (!entry) return GDK_FILTER_CONTINUE;
    Held h{entry->shortcut, entry->text};
    held.emplace(keycode, h);
    start_poll();
    mark_step("shortcut-pressed");
    deliver(h.text, ShortcutState::Pressed);
    return GDK_FILTER_REMOVE;
  }

  GdkFilterReturn on_release(const XKeyEvent& ev) {
    auto it = held.find(static_cast<KeyCode>(ev.keycode));
    if (it == held.end()) return GDK_FILTER_CONTINUE;
    Held h = std::move(it->second);
    held.erase(it);
    report_release(h);
    return GDK_FILTER_REMOVE;
  }

  // The release normally arrives as a KeyRelease on the root window through the grab. When
  // another grab of this process takes the keyboard while the key is down, that event goes
  // elsewhere; the key state, polled while a press is outstanding, still tells the release.
  void start_poll() {
    if (poll_source == 0) poll_source = g_timeout_add(50, &Impl::poll_tick, this);
  }

  void poll_released_keys() {
    char keys[32] = {};
    XQueryKeymap(xdisplay, keys);
    std::vector<KeyCode> up;
    for (const auto& [keycode, h] : held)
      if (!(keys[keycode / 8] & (1 << (keycode % 8)))) up.push_back(keycode);
    for (KeyCode keycode : up) {
      auto it = held.find(keycode);  // the handler of an earlier one may have re-entered
      if (it == held.end()) continue;
      Held h = std::move(it->second);
      held.erase(it);
      report_release(h);
    }
  }

  static gboolean poll_tick(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->poll_released_keys();
    if (!self->held.empty()) return G_SOURCE_CONTINUE;
    self->poll_source = 0;
    return G_SOURCE_REMOVE;
  }

  static GdkFilterReturn filter(GdkXEvent* gdk_xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* ev = static_cast<const XEvent*>(gdk_xevent);
    if ((ev->type != KeyPress && ev->type != KeyRelease) || ev->xkey.window != self->xroot) return GDK_FILTER_CONTINUE;
    return ev->type == KeyPress ? self->on_press(ev->xkey) : self->on_release(ev->xkey);
  }
};

GlobalShortcuts::GlobalShortcuts(ShortcutHandler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Impl& d = *impl_;
  d.display = display;
  d.xdisplay = GDK_DISPLAY_XDISPLAY(display);
  d.root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  d.xroot = GDK_WINDOW_XID(d.root);
  // Without this a held key arrives as release/press pairs; with it, as repeated presses.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(d.xdisplay, True, &supported);
  d.alt_mask = modifier_mask(d.xdisplay, {XK_Alt_L, XK_Alt_R, XK_Meta_L}, Mod1Mask);
  d.super_mask = modifier_mask(d.xdisplay, {XK_Super_L, XK_Super_R}, Mod4Mask);
  d.num_lock_mask = modifier_mask(d.xdisplay, {XK_Num_Lock}, 0);
  gdk_window_add_filter(d.root, &Impl::filter, impl_.get());
}

GlobalShortcuts::~GlobalShortcuts() {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) {
    std::fprintf(stderr, "%s\n", kWrongThread);
    std::abort();
  }
  if (d.poll_source) g_source_remove(d.poll_source);
  if (!d.xdisplay) return;
  gdk_window_remove_filter(d.root, &Impl::filter, impl_.get());
  for (const auto& e : d.entries) d.ungrab(e);
}

std::expected<void, std::string> GlobalShortcuts::register_shortcut(const Shortcut& shortcut) {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return std::unexpected(kWrongThread);
  if (!d.xdisplay) return std::unexpected(kNotSupported);
  std::string text = shortcut_text(shortcut);
  const ShortcutKey* key = shortcut_key_for_code(shortcut.code);
  if (!key) return std::unexpected(fmt::format("{}: unknown key code \"{}\"", text, shortcut.code));
  const KeyCode keycode = XKeysymToKeycode(d.xdisplay, static_cast<KeySym>(key->keysym));
  if (keycode == 0) return std::unexpected(fmt::format("{}: the key {} is not on this keyboard", text, shortcut.code));
  const unsigned mods = d.x_modifiers(shortcut);
  for (const auto& e : d.entries) {
    if (e.shortcut == shortcut) return std::unexpected(fmt::format("{} is already registered", text));
    if (e.keycode == keycode && e.mods == mods)
      return std::unexpected(fmt::format("{} is the same key combination as {}, which is registered", text, e.text));
  }

  Impl::Entry entry{shortcut, text, keycode, mods, {}};
  int error = 0;
  for (unsigned variant : d.lock_variants()) {
    // A grab held by another client fails with BadAccess, reported asynchronously: trap and
    // sync after each one so exactly the variants that succeeded are known.
    gdk_x11_display_error_trap_push(d.display);
    XGrabKey(d.xdisplay, keycode, mods | variant, d.xroot, False, GrabModeAsync, GrabModeAsync);
    error = gdk_x11_display_error_trap_pop(d.display);
    if (error != 0) break;
    entry.grabbed.push_back(variant);
  }
  if (error != 0) {
    d.ungrab(entry);
    if (error == BadAccess) return std::unexpected(fmt::format("{} is already taken by another program", text));
    return std::unexpected(fmt::format("{}: the X server refused the key grab (X error {})", text, error));
  }
  d.entries.push_back(std::move(entry));
  return {};
}

std::expected<void, std::string> GlobalShortcuts::unregister(const Shortcut& shortcut) {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return std::unexpected(kWrongThread);
  for (auto it = d.entries.begin(); it != d.entries.end(); ++it) {
    if (it->shortcut != shortcut) continue;
    Impl::Entry entry = std::move(*it);
    d.entries.erase(it);
    d.ungrab(entry);
    return {};
  }
  return std::unexpected(fmt::format("{} is not registered", shortcut_text(shortcut)));
}

std::expected<void, std::string> GlobalShortcuts::unregister_all() {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return std::unexpected(kWrongThread);
  std::vector<Impl::Entry> entries = std::move(d.entries);
  d.entries.clear();
  for (const auto& e : entries) d.ungrab(e);
  return {};
}

bool GlobalShortcuts::is_registered(const Shortcut& shortcut) const {
  if (!impl_->on_owner_thread()) {
    std::fprintf(stderr, "%s\n", kWrongThread);
    std::abort();
  }
  return impl_->find(shortcut) != nullptr;
}

}  // namespace shell
