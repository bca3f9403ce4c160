#pragma once
// Global shortcuts through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts),
// for Wayland sessions, where X grabs see keys only while an X11 window has the focus. The
// pure parts (which way a session takes, the portal's trigger text) are here beside the
// D-Bus client, which speaks to the portal on the session bus, asynchronously, on the GTK
// main thread.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/global_shortcut.h"
#include "shell/shortcut.h"

namespace shell {

// Whether the process runs in a Wayland session: `WAYLAND_DISPLAY` names a display, or
// `XDG_SESSION_TYPE` is "wayland". The two values are passed in (null when unset).
bool wayland_session(const char* wayland_display, const char* session_type);

// Which way the shortcuts take.
enum class ShortcutRoute {
  XGrabs,       // an X11 session: grabs on the root window
  Portal,       // a Wayland session whose bus offers the portal's GlobalShortcuts
  XGrabsAlone,  // a Wayland session without it: the grabs act only while an X11 window has the focus
};
ShortcutRoute shortcut_route(bool wayland, bool portal_offers_global_shortcuts);

// The shortcut in the freedesktop shortcut trigger syntax that the portal
// takes as `preferred_trigger`: the modifiers SHIFT, CTRL, ALT, LOGO present, in that order,
// then the key's keysym name, joined by "+" ("CTRL+Up", "SHIFT+CTRL+q", "ALT+F5",
// "CTRL+KP_Add"). Fails on a key code the key table does not hold.
std::expected<std::string, std::string> portal_trigger(const Shortcut& shortcut);

// The line said once on standard error where neither the portal nor X grabs can catch the
// shortcuts whatever window has the keyboard.
extern const char kNoPortalShortcutsLine[];

// The program's shortcuts bound in one session of the portal. Construct it on the GTK main
// thread; every member must be used there (the mutating ones refuse with an error
// elsewhere). It first asks the session bus whether the portal offers GlobalShortcuts and
// tells the answer once, through `on_answer` (true: it does). Registered shortcuts are
// bound together: each change of the set, once the main loop turns, closes the session
// that holds the old set and binds the new set in a new one (a session takes
// BindShortcuts once), with each shortcut's canonical text as its id, its description
// and its preferred trigger. The portal's Activated and Deactivated signals, from the
// portal's own connection and for the session in force, are reported to the handler as
// Pressed and Released, with the canonical text; a repeated Activated before the
// Deactivated gives no report. The portal's name is watched from the first answer on: when
// another front end takes it (a restart, or one that starts after the program), the old
// one's session, answers and signals are dropped, and once the new one says it offers
// GlobalShortcuts the set is bound in a new session (told through `on_answer` where the
// first answer was false).
class PortalShortcuts {
 public:
  PortalShortcuts(ShortcutHandler handler, std::function<void(bool offered)> on_answer);
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Fails when the shortcut is registered already or its key has no trigger text. An empty
  // description binds the canonical text as the description.
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut, std::string description);
  // Fails when the shortcut is not registered.
  std::expected<void, std::string> unregister(const Shortcut& shortcut);
  void unregister_all();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace shell
