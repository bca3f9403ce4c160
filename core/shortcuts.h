#pragma once
// The native side of the global shortcuts: the listeners of "reg-shortcuts" and "exit-app",
// the replacement of the registered set, and the reports sent to the pages.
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

void on_reg_shortcuts(shell::App& app, const nlohmann::json& payload);
// Replaces the registered set with the texts that parse and that the X server accepts.
void register_shortcuts(shell::App& app, const std::vector<std::string>& texts);
void emit_shortcut_triggered(shell::App& app, const std::string& canonical_text, shell::ShortcutState state);
// Ends the program with code 0, as every normal way of quitting does (the event loop ends).
void on_exit_app(shell::App& app);

}  // namespace core
