#pragma once
// Global keyboard shortcuts: the X11 facility that grabs shortcuts on the root window and
// reports each use of them. The grammar of their texts is in shell/shortcut.h.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/shortcut.h"

namespace shell {

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(const std::string& canonical_text, ShortcutState state)>;

// Hands one report to the handler. The handler may unregister shortcuts or re-enter the main
// loop, so it gets its own copy of the text; what it throws is said on standard error and
// goes no further.
void deliver_shortcut(const ShortcutHandler& handler, const std::string& text, ShortcutState state);

// The registered shortcuts of the process, grabbed on the root window of the default GDK
// display. Construct it on the GTK main thread after gtk_init; every member must be used on
// that thread (the mutating ones refuse with an error elsewhere, is_registered aborts).
//
// Reports: the handler runs on the main thread, once with Pressed when a registered
// shortcut's keys go down and once with Released when its key (not its modifiers) is let
// go. A key held down gives no further reports. A release is reported only while the
// shortcut is registered at that moment. The handler may call back into this object.
//
// While a shortcut's key is down its grab holds the keyboard; the focused window is not
// told of that as a loss of the focus (nor of its return), since the focus stays where it
// is. A real move of the focus meanwhile still reaches the toolkit.
//
// On a display that is not X11 the object is inert: registering fails with "global
// shortcuts are not supported on this display".
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(ShortcutHandler handler);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Grabs the shortcut with NumLock and CapsLock off and on. Fails, leaving everything as it
  // was, when the shortcut or another one on the same key is registered already, when the
  // key is not on the keyboard's layout, or when another X client holds the combination.
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
  // Fails when the shortcut is not registered.
  std::expected<void, std::string> unregister(const Shortcut& shortcut);
  std::expected<void, std::string> unregister_all();
  bool is_registered(const Shortcut& shortcut) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
