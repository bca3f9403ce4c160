// The pure parts of the portal's global shortcuts: which way a session takes, and the
// trigger text the portal is offered for each shortcut.
#include "shell/portal_shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/shortcut_keys.h"

namespace shell {
namespace {

// The route turns on two things: whether the session counts as Wayland and whether the bus offers
// the portal. A Wayland session with the portal takes Portal, a Wayland session without it takes
// XGrabsAlone, and every other session takes XGrabs whatever the portal flag says.
TEST(ShortcutRoute, WaylandSessionsTakeThePortalWhereTheBusOffersIt) {
  // Each row gives both session hints, either of which may be null, the portal flag and the route
  // expected for them.
  struct Case {
    const char* name;
    const char* wayland_display;
    const char* session_type;
    bool portal;
    ShortcutRoute expected;
  } cases[] = {
      {"X11 session", nullptr, "x11", false, ShortcutRoute::XGrabs},
      {"X11 session with a portal", nullptr, "x11", true, ShortcutRoute::XGrabs},
      {"nothing said", nullptr, nullptr, true, ShortcutRoute::XGrabs},
      {"a tty session", nullptr, "tty", true, ShortcutRoute::XGrabs},
      {"an empty Wayland display name", "", "x11", true, ShortcutRoute::XGrabs},
      {"Wayland display, portal", "wayland-0", nullptr, true, ShortcutRoute::Portal},
      {"Wayland display, no portal", "wayland-0", nullptr, false, ShortcutRoute::XGrabsAlone},
      {"session type only, portal", nullptr, "wayland", true, ShortcutRoute::Portal},
      {"session type only, no portal", "", "wayland", false, ShortcutRoute::XGrabsAlone},
      {"session type in capitals is not Wayland's", nullptr, "Wayland", true, ShortcutRoute::XGrabs},
      {"Wayland display in an X11 session (nested)", "wayland-1", "x11", true, ShortcutRoute::Portal},
  };
  // The nested row shows that a non-empty Wayland display name makes the session Wayland even when
  // the session type says x11. An empty name counts as no name, and the type matches only the
  // exact lowercase "wayland".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shortcut_route(wayland_session(c.wayland_display, c.session_type), c.portal), c.expected);
  }
}

// Modifiers come out as SHIFT, CTRL, ALT, LOGO whatever order the text lists them in. Key codes
// parse in any case ("keyq"), and keys take keysym names: lowercase letters, bare digits, KP_ for
// the keypad.
TEST(PortalTrigger, ModifiersInTheirOrderThenTheKeysymName) {
  struct Case {
    const char* text;
    const char* trigger;
  } cases[] = {
      {"control+ArrowUp", "CTRL+Up"},
      {"control+ArrowDown", "CTRL+Down"},
      {"shift+control+KeyQ", "SHIFT+CTRL+q"},
      {"control+shift+keyq", "SHIFT+CTRL+q"},
      {"super+alt+control+shift+KeyZ", "SHIFT+CTRL+ALT+LOGO+z"},
      {"alt+F5", "ALT+F5"},
      {"control+F24", "CTRL+F24"},
      {"F1", "F1"},
      {"control+Digit1", "CTRL+1"},
      {"control+Numpad7", "CTRL+KP_7"},
      {"control+NumpadAdd", "CTRL+KP_Add"},
      {"alt+Backquote", "ALT+grave"},
      {"control+Quote", "CTRL+apostrophe"},
      {"control+BracketLeft", "CTRL+bracketleft"},
      {"shift+Enter", "SHIFT+Return"},
      {"control+Escape", "CTRL+Escape"},
      {"control+Space", "CTRL+space"},
      {"control+PageUp", "CTRL+Prior"},
      {"PrintScreen", "Print"},
      {"MediaPlayPause", "XF86AudioPlay"},
      {"control+AudioVolumeUp", "CTRL+XF86AudioRaiseVolume"},
  };
  // Parsing and conversion can each fail, so both results are checked before the trigger is
  // compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto shortcut = parse_shortcut(c.text);
    ASSERT_TRUE(shortcut.has_value());
    auto trigger = portal_trigger(*shortcut);
    ASSERT_TRUE(trigger.has_value()) << trigger.error();
    EXPECT_EQ(*trigger, c.trigger);
  }
}

// Every key a shortcut may name has a trigger made only of the characters the trigger syntax allows
// (letters, digits, underscore), so none is offered to the portal in a form it cannot read.
TEST(PortalTrigger, EveryKeyOfTheTableHasAKeysymName) {
  // Only control is set, so every trigger starts with the fixed "CTRL+" prefix, which is cut off
  // to leave the key's name alone.
  for (const auto& key : shortcut_keys()) {
    SCOPED_TRACE(key.code);
    auto trigger = portal_trigger(Shortcut{.control = true, .code = key.code});
    ASSERT_TRUE(trigger.has_value()) << trigger.error();
    const std::string name = trigger->substr(std::string("CTRL+").size());
    ASSERT_FALSE(name.empty());
    for (char ch : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') << name;
  }
}

// The shortcut is built directly rather than parsed, so it is portal_trigger that rejects the
// code. Its message gives the shortcut's text, then the code in quotes.
TEST(PortalTrigger, AnUnknownKeyCodeFails) {
  auto trigger = portal_trigger(Shortcut{.control = true, .code = "NoSuchKey"});
  ASSERT_FALSE(trigger.has_value());
  EXPECT_EQ(trigger.error(), "control+NoSuchKey: unknown key code \"NoSuchKey\"");
}

}  // namespace
}  // namespace shell
