#pragma once
// Global keyboard shortcuts: the grammar of shortcut texts, their canonical text, and the
// X11 facility that grabs shortcuts on the root window and reports each use of them.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

// Any number of modifiers and exactly one key, named by its KeyboardEvent code value
// ("KeyQ", "Digit1", "ArrowUp", "F5", "NumpadAdd", "MediaTrackPrevious").
struct Shortcut {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;  // the logo key
  std::string code;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Parses a shortcut text: parts joined by "+", white space around each part ignored,
// letter case ignored, modifiers and the key in any order, a repeated modifier counted once.
// Modifier words: SHIFT; CONTROL, CTRL, CMDORCTRL, CMDORCONTROL, COMMANDORCTRL,
// COMMANDORCONTROL; ALT, OPTION; SUPER, CMD, COMMAND. Key words: a letter, a digit, one of
// ` \ [ ] , - . / ; = ', the code values and their short forms (UP, ESC, NUM1, NUMPLUS, ...).
// Fails on an empty part, an unknown word, a missing key or a second key.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// The canonical text: the modifiers present in the order "shift+", "control+", "alt+",
// "super+", then the key's code value: "shift+control+KeyQ", "control+ArrowUp".
std::string shortcut_text(const Shortcut& shortcut);

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(const std::string& canonical_text, ShortcutState state)>;

// The registered shortcuts of the process, grabbed on the root window of the default GDK
// display. Construct it on the GTK main thread after gtk_init; every member must be used on
// that thread (the mutating ones refuse with an error elsewhere, is_registered aborts).
//
// Reports: the handler runs on the main thread, once with Pressed when a registered
// shortcut's keys go down and once with Released when its key (not its modifiers) is let
// go. A key held down gives no further reports. A release is reported only while the
// shortcut is registered at that moment. The handler may call back into this object.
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
