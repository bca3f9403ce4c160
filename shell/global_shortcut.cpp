#include "shell/global_shortcut.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace shell {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhiteSpace);
  return s.substr(first, last - first + 1);
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Sets the modifier that `word` names; false when it names none.
bool apply_modifier(const std::string& word, Shortcut& s) {
  if (word == "SHIFT") {
    s.shift = true;
  } else if (word == "CONTROL" || word == "CTRL" || word == "CMDORCTRL" || word == "CMDORCONTROL" ||
             word == "COMMANDORCTRL" || word == "COMMANDORCONTROL") {
    s.control = true;
  } else if (word == "ALT" || word == "OPTION") {
    s.alt = true;
  } else if (word == "SUPER" || word == "CMD" || word == "COMMAND") {
    s.super = true;
  } else {
    return false;
  }
  return true;
}

// Key words (upper case) -> KeyboardEvent code values.
const std::unordered_map<std::string, std::string>& key_words() {
  static const auto table = [] {
    std::unordered_map<std::string, std::string> t;
    for (char c = 'A'; c <= 'Z'; ++c) {
      t[std::string(1, c)] = std::string("Key") + c;
      t[std::string("KEY") + c] = std::string("Key") + c;
    }
    for (char c = '0'; c <= '9'; ++c) {
      t[std::string(1, c)] = std::string("Digit") + c;
      t[std::string("DIGIT") + c] = std::string("Digit") + c;
      t[std::string("NUM") + c] = std::string("Numpad") + c;
      t[std::string("NUMPAD") + c] = std::string("Numpad") + c;
    }
    for (int n = 1; n <= 24; ++n) t[fmt::format("F{}", n)] = fmt::format("F{}", n);
    const std::pair<const char*, const char*> named[] = {
        {"`", "Backquote"},
        {"\\", "Backslash"},
        {"[", "BracketLeft"},
        {"]", "BracketRight"},
        {",", "Comma"},
        {"-", "Minus"},
        {".", "Period"},
        {"/", "Slash"},
        {";", "Semicolon"},
        {"=", "Equal"},
        {"'", "Quote"},
        {"UP", "ArrowUp"},
        {"DOWN", "ArrowDown"},
        {"LEFT", "ArrowLeft"},
        {"RIGHT", "ArrowRight"},
        {"ARROWUP", "ArrowUp"},
        {"ARROWDOWN", "ArrowDown"},
        {"ARROWLEFT", "ArrowLeft"},
        {"ARROWRIGHT", "ArrowRight"},
        {"ENTER", "Enter"},
        {"ESC", "Escape"},
        {"ESCAPE", "Escape"},
        {"SPACE", "Space"},
        {"TAB", "Tab"},
        {"BACKSPACE", "Backspace"},
        {"DELETE", "Delete"},
        {"INSERT", "Insert"},
        {"HOME", "Home"},
        {"END", "End"},
        {"PAGEUP", "PageUp"},
        {"PAGEDOWN", "PageDown"},
        {"BACKQUOTE", "Backquote"},
        {"BACKSLASH", "Backslash"},
        {"BRACKETLEFT", "BracketLeft"},
        {"BRACKETRIGHT", "BracketRight"},
        {"COMMA", "Comma"},
        {"EQUAL", "Equal"},
        {"MINUS", "Minus"},
        {"PERIOD", "Period"},
        {"QUOTE", "Quote"},
        {"SEMICOLON", "Semicolon"},
        {"SLASH", "Slash"},
        {"CAPSLOCK", "CapsLock"},
        {"NUMLOCK", "NumLock"},
        {"SCROLLLOCK", "ScrollLock"},
        {"PRINTSCREEN", "PrintScreen"},
        {"PAUSE", "Pause"},
        {"PAUSEBREAK", "Pause"},
        {"NUMADD", "NumpadAdd"},
        {"NUMPLUS", "NumpadAdd"},
        {"NUMPADADD", "NumpadAdd"},
        {"NUMPADPLUS", "NumpadAdd"},
        {"NUMDECIMAL", "NumpadDecimal"},
        {"NUMPADDECIMAL", "NumpadDecimal"},
        {"NUMDIVIDE", "NumpadDivide"},
        {"NUMPADDIVIDE", "NumpadDivide"},
        {"NUMENTER", "NumpadEnter"},
        {"NUMPADENTER", "NumpadEnter"},
        {"NUMEQUAL", "NumpadEqual"},
        {"NUMPADEQUAL", "NumpadEqual"},
        {"NUMMULTIPLY", "NumpadMultiply"},
        {"NUMPADMULTIPLY", "NumpadMultiply"},
        {"NUMSUBTRACT", "NumpadSubtract"},
        {"NUMPADSUBTRACT", "NumpadSubtract"},
        {"MEDIAPLAY", "MediaPlay"},
        {"MEDIAPAUSE", "MediaPause"},
        {"MEDIAPLAYPAUSE", "MediaPlayPause"},
        {"MEDIASTOP", "MediaStop"},
        {"MEDIATRACKNEXT", "MediaTrackNext"},
        {"MEDIATRACKPREV", "MediaTrackPrevious"},
        {"MEDIATRACKPREVIOUS", "MediaTrackPrevious"},
        {"VOLUMEUP", "AudioVolumeUp"},
        {"VOLUMEDOWN", "AudioVolumeDown"},
        {"VOLUMEMUTE", "AudioVolumeMute"},
        {"AUDIOVOLUMEUP", "AudioVolumeUp"},
        {"AUDIOVOLUMEDOWN", "AudioVolumeDown"},
        {"AUDIOVOLUMEMUTE", "AudioVolumeMute"},
    };
    for (const auto& [word, code] : named) t[word] = code;
    return t;
  }();
  return table;
}

// Code value -> the keysym that the keyboard layout puts on that key.
std::optional<KeySym> keysym_for_code(std::string_view code) {
  static const auto table = [] {
    std::unordered_map<std::string, KeySym> t;
    for (int i = 0; i < 26; ++i) t[std::string("Key") + static_cast<char>('A' + i)] = XK_a + i;
    for (int i = 0; i < 10; ++i) {
      t[std::string("Digit") + static_cast<char>('0' + i)] = XK_0 + i;
      t[std::string("Numpad") + static_cast<char>('0' + i)] = XK_KP_0 + i;
    }
    for (int n = 1; n <= 24; ++n) t[fmt::format("F{}", n)] = XK_F1 + (n - 1);
    const std::pair<const char*, KeySym> named[] = {
        {"Backquote", XK_grave},
        {"Backslash", XK_backslash},
        {"BracketLeft", XK_bracketleft},
        {"BracketRight", XK_bracketright},
        {"Comma", XK_comma},
        {"Minus", XK_minus},
        {"Period", XK_period},
        {"Slash", XK_slash},
        {"Semicolon", XK_semicolon},
        {"Equal", XK_equal},
        {"Quote", XK_apostrophe},
        {"ArrowUp", XK_Up},
        {"ArrowDown", XK_Down},
        {"ArrowLeft", XK_Left},
        {"ArrowRight", XK_Right},
        {"Enter", XK_Return},
        {"Escape", XK_Escape},
        {"Space", XK_space},
        {"Tab", XK_Tab},
        {"Backspace", XK_BackSpace},
        {"Delete", XK_Delete},
        {"Insert", XK_Insert},
        {"Home", XK_Home},
        {"End", XK_End},
        {"PageUp", XK_Page_Up},
        {"PageDown", XK_Page_Down},
        {"CapsLock", XK_Caps_Lock},
        {"NumLock", XK_Num_Lock},
        {"ScrollLock", XK_Scroll_Lock},
        {"PrintScreen", XK_Print},
        {"Pause", XK_Pause},
        {"NumpadAdd", XK_KP_Add},
        {"NumpadDecimal", XK_KP_Decimal},
        {"NumpadDivide", XK_KP_Divide},
        {"NumpadEnter", XK_KP_Enter},
        {"NumpadEqual", XK_KP_Equal},
        {"NumpadMultiply", XK_KP_Multiply},
        {"NumpadSubtract", XK_KP_Subtract},
        // X has one play key; both code values land on it.
        {"MediaPlay", XF86XK_AudioPlay},
        {"MediaPlayPause", XF86XK_AudioPlay},
        {"MediaPause", XF86XK_AudioPause},
        {"MediaStop", XF86XK_AudioStop},
        {"MediaTrackNext", XF86XK_AudioNext},
        {"MediaTrackPrevious", XF86XK_AudioPrev},
        {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
        {"AudioVolumeDown", XF86XK_AudioLowerVolume},
        {"AudioVolumeMute", XF86XK_AudioMute},
    };
    for (const auto& [code, sym] : named) t[code] = sym;
    return t;
  }();
  auto it = table.find(std::string(code));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// The modifier bit(s) that the first of `syms` found in the modifier map is bound to.
unsigned modifier_mask(Display* dpy, std::initializer_list<KeySym> syms, unsigned fallback) {
  for (KeySym sym : syms)
    if (unsigned mask = XkbKeysymToModifiers(dpy, sym)) return mask;
  return fallback;
}

constexpr char kNotSupported[] = "global shortcuts are not supported on this display";
constexpr char kWrongThread[] = "global shortcuts must be used on the GTK main thread";

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  Shortcut result;
  std::string_view key_part;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view part =
        trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part.empty()) return std::unexpected(fmt::format("shortcut \"{}\" has an empty part", text));
    const std::string word = to_upper(part);
    if (!apply_modifier(word, result)) {
      const auto& words = key_words();
      auto it = words.find(word);
      if (it == words.end()) return std::unexpected(fmt::format("shortcut \"{}\": unknown key \"{}\"", text, part));
      if (!key_part.empty())
        return std::unexpected(
            fmt::format("shortcut \"{}\" names two keys: \"{}\" and \"{}\"", text, key_part, part));
      key_part = part;
      result.code = it->second;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (key_part.empty()) return std::unexpected(fmt::format("shortcut \"{}\" names no key", text));
  return result;
}

std::string shortcut_text(const Shortcut& s) {
  std::string out;
  if (s.shift) out += "shift+";
  if (s.control) out += "control+";
  if (s.alt) out += "alt+";
  if (s.super) out += "super+";
  out += s.code;
  return out;
}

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
    if ((ev->type != KeyPress && ev->type != KeyRelease) || ev->xkey.window != self->xroot)
      return GDK_FILTER_CONTINUE;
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
  const auto sym = keysym_for_code(shortcut.code);
  if (!sym) return std::unexpected(fmt::format("{}: unknown key code \"{}\"", text, shortcut.code));
  const KeyCode keycode = XKeysymToKeycode(d.xdisplay, *sym);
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
