#pragma once
// The setup hook that runs once between the creation of the overlay window and the event
// loop, and what the running instance does when the program is started again.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/update_info.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace core {

std::expected<void, std::string> setup_app(shell::App& app, const std::optional<updater::UpdateInfo>& pending,
                                           bool forced);

// Opens the first-launch store; on a first launch marks it and opens the settings window.
void check_first_launch(shell::App& app);

// The overlay window "main", when it exists.
std::shared_ptr<shell::Window> get_main_window(shell::App& app);

void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

// ["first", "second"]: each argument quoted, backslashes and quotes escaped.
std::string debug_list(const std::vector<std::string>& args);

}  // namespace core
