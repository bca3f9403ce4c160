#pragma once
// The native side of the global shortcuts: the listeners of "reg-shortcuts" and "exit-app",
// the replacement of the registered set, and the reports sent to the pages.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/global_shortcut.h"

namespace shell {
class App;
}

namespace core {

// The three texts of a "reg-shortcuts" payload (an object, or its JSON text), in the order
// increase, decrease, quit; nothing when one is missing or not a text.
std::optional<std::vector<std::string>> reg_shortcuts_texts(const nlohmann::json& payload);

// The shortcuts of `texts` that parse, in order, each once.
std::vector<shell::Shortcut> parse_shortcut_list(const std::vector<std::string>& texts);

// What a desktop that lists the program's shortcuts shows for `shortcut`: the name of the
// first of `texts` (increase, decrease, quit) that parses to it; empty when none does.
std::string shortcut_description(const std::vector<std::string>& texts, const shell::Shortcut& shortcut);

// What turns the registered set into the wanted one: the shortcuts to unregister and those
// to register, each in the order of its list. A shortcut in both lists is left alone.
struct ShortcutChanges {
  std::vector<shell::Shortcut> remove;
  std::vector<shell::Shortcut> add;
  friend bool operator==(const ShortcutChanges&, const ShortcutChanges&) = default;
};
ShortcutChanges shortcut_changes(const std::vector<shell::Shortcut>& registered,
                                 const std::vector<shell::Shortcut>& wanted);

void on_reg_shortcuts(shell::App& app, const nlohmann::json& payload);
// Makes the registered set the texts that parse and that the X server accepts. Only what
// changes is unregistered or registered: a request with the set already held changes
// nothing, and a press of a shortcut that stays keeps its release report.
void register_shortcuts(shell::App& app, const std::vector<std::string>& texts);
// The listener of "shortcut-recording" (true or false): pauses the shortcuts while a
// recorder of the settings window listens, so that its keys reach the recorder instead of
// acting.
void on_shortcut_recording(shell::App& app, const nlohmann::json& payload);
// While paused no shortcut is grabbed; requests that come meanwhile are kept and take
// effect when the pause ends.
void set_shortcuts_paused(shell::App& app, bool paused);
void emit_shortcut_triggered(shell::App& app, const std::string& canonical_text, shell::ShortcutState state);
// Ends the program with code 0, as every normal way of quitting does (the event loop ends).
void on_exit_app(shell::App& app);

}  // namespace core
