#include "shell/global_shortcut.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "shell/bench_probe.h"
#include "shell/shortcut_keys.h"

namespace shell {

void deliver_shortcut(const ShortcutHandler& handler, const std::string& text, ShortcutState state) {
  const std::string copy = text;
  try {
    handler(copy, state);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "global shortcut handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "global shortcut handler failed\n");
  }
}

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
  int xi_opcode = -1;  // the X Input extension's, whose focus events GDK reads when it has it
  // The windows whose focus-out at a shortcut's grab was kept from the toolkit, with the
  // serial of that event: their focus-in at the grab's end is kept back too.
  struct KeptFocus {
    Window window;
    unsigned long serial;
  };
  std::vector<KeptFocus> focus_kept;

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

  void deliver(const std::string& text, ShortcutState state) { deliver_shortcut(handler, text, state); }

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

  // A focus change as the core protocol or the X Input extension tells it; `mode` points
  // into the event.
  struct FocusChange {
    Window window;
    unsigned long serial;
    bool in;
    int* mode;
  };

  std::optional<FocusChange> focus_change(XEvent* ev) const {
    if (ev->type == FocusIn || ev->type == FocusOut)
      return FocusChange{ev->xfocus.window, ev->xany.serial, ev->type == FocusIn, &ev->xfocus.mode};
    if (ev->type != GenericEvent || ev->xcookie.extension != xi_opcode || !ev->xcookie.data) return std::nullopt;
    if (ev->xcookie.evtype != XI_FocusIn && ev->xcookie.evtype != XI_FocusOut) return std::nullopt;
    auto* focus = static_cast<XIFocusInEvent*>(ev->xcookie.data);
    return FocusChange{focus->event, ev->xany.serial, ev->xcookie.evtype == XI_FocusIn, &focus->mode};
  }

  // Whether the first key event waiting in Xlib's queue is a press on the root window: one
  // of this process's grabs going active. Leaves the queue as it is.
  bool shortcut_press_queued() const {
    struct Scan {
      Window root;
      bool seen = false;
      bool press = false;
    } scan{xroot};
    XEvent unused;
    XCheckIfEvent(
        xdisplay, &unused,
        +[](Display*, XEvent* ev, XPointer arg) -> Bool {
          auto* sc = reinterpret_cast<Scan*>(arg);
          if (!sc->seen && (ev->type == KeyPress || ev->type == KeyRelease)) {
            sc->seen = true;
            sc->press = ev->type == KeyPress && ev->xkey.window == sc->root;
          }
          return False;  // looks at every event, takes none
        },
        reinterpret_cast<XPointer>(&scan));
    return scan.press;
  }

  // A passive key grab going active takes the focus from the focused window ("grab" mode)
  // and gives it back when it ends ("ungrab" mode). For a shortcut the focus never really
  // moves, but told of it GTK and WebKit take the window as deactivated and active again,
  // and a web view in it repaints its page twice on every press. So those two changes are
  // kept from the toolkit. When the focus does move while the shortcut is held, the window
  // hears of its loss then.
  GdkFilterReturn on_focus_change(const FocusChange& f) {
    if (!f.in && *f.mode == NotifyGrab) {
      if (!shortcut_press_queued()) return GDK_FILTER_CONTINUE;
      // The events of one grab share their serial: any other is left from a grab whose end
      // never reached the window (it went away meanwhile).
      std::erase_if(focus_kept, [&](const KeptFocus& k) { return k.serial != f.serial || k.window == f.window; });
      focus_kept.push_back({f.window, f.serial});
      return GDK_FILTER_REMOVE;
    }
    auto kept = std::ranges::find(focus_kept, f.window, &KeptFocus::window);
    if (kept == focus_kept.end()) return GDK_FILTER_CONTINUE;
    if (f.in && *f.mode == NotifyUngrab) {
      focus_kept.erase(kept);
      return GDK_FILTER_REMOVE;
    }
    if (!f.in && *f.mode == NotifyWhileGrabbed) {
      // The focus goes elsewhere while the shortcut is held: told as the grab's focus-out,
      // the toolkit takes the loss that was kept from it.
      focus_kept.erase(kept);
      *f.mode = NotifyGrab;
    }
    return GDK_FILTER_CONTINUE;
  }

  static GdkFilterReturn focus_filter(GdkXEvent* gdk_xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto f = self->focus_change(static_cast<XEvent*>(gdk_xevent));
    return f ? self->on_focus_change(*f) : GDK_FILTER_CONTINUE;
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
  int first_event = 0, first_error = 0;
  if (!XQueryExtension(d.xdisplay, "XInputExtension", &d.xi_opcode, &first_event, &first_error)) d.xi_opcode = -1;
  gdk_window_add_filter(nullptr, &Impl::focus_filter, impl_.get());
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
  gdk_window_remove_filter(nullptr, &Impl::focus_filter, impl_.get());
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
