/*
 * Builds, on first use, the table of keys a shortcut may name, each with its code value, its X
 * keysym and its upper-case words, and two hash indexes over it: word to key and code to key.
 * Every lookup goes through index(), a function-local static, so the table is built once and its
 * construction is thread-safe under C++11 rules. The indexes hold pointers into the table's
 * vector, which is filled before they are built and never changed afterwards, so the pointers stay
 * valid for the life of the process.
 */
#include "shell/shortcut_keys.h"

#include <initializer_list>
#include <unordered_map>

#include <fmt/format.h>

// Only the keysym values: no connection to a display is needed here.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace shell {
namespace {

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The code's upper-case form goes first, then the aliases as given, so aliases must already be
// upper case: key("ArrowUp", XK_Up, {"UP"}) is named by "ARROWUP" and "UP".
ShortcutKey key(std::string code, unsigned long keysym, std::initializer_list<std::string> aliases = {}) {
  ShortcutKey k{std::move(code), keysym, {}};
  k.words.push_back(to_upper(k.code));
  k.words.insert(k.words.end(), aliases);
  return k;
}

std::vector<ShortcutKey> make_table() {
  std::vector<ShortcutKey> t;
  // Relies on the letter keysyms from XK_a on being consecutive; for i = 16 this gives "KeyQ",
  // named by "KEYQ" and "Q".
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    t.push_back(key(std::string("Key") + letter, XK_a + i, {std::string(1, letter)}));
  }
  for (int i = 0; i < 10; ++i) {
    const std::string digit(1, static_cast<char>('0' + i));
    t.push_back(key("Digit" + digit, XK_0 + i, {digit}));
    // The keypad digits are consecutive keysyms too: "Numpad5" is named by "NUMPAD5" and "NUM5".
    t.push_back(key("Numpad" + digit, XK_KP_0 + i, {"NUM" + digit}));
  }
  // Function keys have no alias: "F5" is named only by "F5".
  for (int n = 1; n <= 24; ++n) t.push_back(key(fmt::format("F{}", n), XK_F1 + (n - 1)));
  for (const auto& k : std::initializer_list<ShortcutKey>{
           key("Backquote", XK_grave, {"`"}),
           key("Backslash", XK_backslash, {"\\"}),
           key("BracketLeft", XK_bracketleft, {"["}),
           key("BracketRight", XK_bracketright, {"]"}),
           key("Comma", XK_comma, {","}),
           key("Minus", XK_minus, {"-"}),
           key("Period", XK_period, {"."}),
           key("Slash", XK_slash, {"/"}),
           key("Semicolon", XK_semicolon, {";"}),
           key("Equal", XK_equal, {"="}),
           key("Quote", XK_apostrophe, {"'"}),
           key("ArrowUp", XK_Up, {"UP"}),
           key("ArrowDown", XK_Down, {"DOWN"}),
           key("ArrowLeft", XK_Left, {"LEFT"}),
           key("ArrowRight", XK_Right, {"RIGHT"}),
           key("Enter", XK_Return),
           key("Escape", XK_Escape, {"ESC"}),
           key("Space", XK_space),
           key("Tab", XK_Tab),
           key("Backspace", XK_BackSpace),
           key("Delete", XK_Delete),
           key("Insert", XK_Insert),
           key("Home", XK_Home),
           key("End", XK_End),
           key("PageUp", XK_Page_Up),
           key("PageDown", XK_Page_Down),
           key("CapsLock", XK_Caps_Lock),
           key("NumLock", XK_Num_Lock),
           key("ScrollLock", XK_Scroll_Lock),
           key("PrintScreen", XK_Print),
           key("Pause", XK_Pause, {"PAUSEBREAK"}),
           key("NumpadAdd", XK_KP_Add, {"NUMADD", "NUMPLUS", "NUMPADPLUS"}),
           key("NumpadDecimal", XK_KP_Decimal, {"NUMDECIMAL"}),
           key("NumpadDivide", XK_KP_Divide, {"NUMDIVIDE"}),
           key("NumpadEnter", XK_KP_Enter, {"NUMENTER"}),
           key("NumpadEqual", XK_KP_Equal, {"NUMEQUAL"}),
           key("NumpadMultiply", XK_KP_Multiply, {"NUMMULTIPLY"}),
           key("NumpadSubtract", XK_KP_Subtract, {"NUMSUBTRACT"}),
           // X has one play key; both code values land on it.
           key("MediaPlay", XF86XK_AudioPlay),
           key("MediaPlayPause", XF86XK_AudioPlay),
           key("MediaPause", XF86XK_AudioPause),
           key("MediaStop", XF86XK_AudioStop),
           key("MediaTrackNext", XF86XK_AudioNext),
           key("MediaTrackPrevious", XF86XK_AudioPrev, {"MEDIATRACKPREV"}),
           key("AudioVolumeUp", XF86XK_AudioRaiseVolume, {"VOLUMEUP"}),
           key("AudioVolumeDown", XF86XK_AudioLowerVolume, {"VOLUMEDOWN"}),
           key("AudioVolumeMute", XF86XK_AudioMute, {"VOLUMEMUTE"}),
       })
    t.push_back(k);
  return t;
}

struct Index {
  // Filled by its member initializer before the constructor body runs, so the addresses taken
  // below are final.
  std::vector<ShortcutKey> keys = make_table();
  std::unordered_map<std::string, const ShortcutKey*> by_word;
  std::unordered_map<std::string, const ShortcutKey*> by_code;
  Index() {
    for (const auto& k : keys) {
      by_code.emplace(k.code, &k);
      // emplace keeps the first entry, so a word or code listed twice keeps naming the earlier
      // key.
      for (const auto& w : k.words) by_word.emplace(w, &k);
    }
  }
};

const Index& index() {
  static const Index i;
  return i;
}

template <class Map>
const ShortcutKey* find(const Map& map, std::string_view key) {
  // Both maps are keyed by std::string with the default hash, so the view is copied for each
  // lookup; matching is exact and case-sensitive, which is why callers pass upper-case words.
  auto it = map.find(std::string(key));
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

const std::vector<ShortcutKey>& shortcut_keys() { return index().keys; }

const ShortcutKey* shortcut_key_for_word(std::string_view upper_word) { return find(index().by_word, upper_word); }

const ShortcutKey* shortcut_key_for_code(std::string_view code) { return find(index().by_code, code); }

}  // namespace shell
