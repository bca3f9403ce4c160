#pragma once
// The shell's own operations on windows, web views, the application and the event bus
// ("plugin:window|close", "plugin:webview|get_all_webviews", "plugin:app|version",
// "plugin:event|emit", ...): one table of rows for each facility, as the program's commands
// are one table.
#include <span>
#include <string_view>

#include "shell/ipc.h"

namespace shell {

class App;
class Window;

// The shell version reported by "plugin:app|shell_version".
inline constexpr std::string_view kShellVersion = "1.0.0";

// What an operation acts on: the application as a whole, or the window the request names
// (found before the operation runs; without it the request is rejected).
enum class ActsOn { App, Window };

struct ShellOperation {
  std::string_view name;
  ActsOn acts_on;
  // Answers the request; `window` is the window found for ActsOn::Window, null otherwise.
  void (*body)(App& app, Window* window, InvokeRequest& request);
};

// The rows of "plugin:window|…", "plugin:webview|…" and "plugin:app|…".
std::span<const ShellOperation> window_operations();
std::span<const ShellOperation> webview_operations();
std::span<const ShellOperation> app_operations();

// The row named `op` (exact, case-sensitive), or null.
const ShellOperation* find_operation(std::span<const ShellOperation> rows, std::string_view op);

// Answers the request and returns true when `plugin` is one of the built-in facilities
// (app, window, webview); false otherwise, leaving the request untouched.
bool handle_builtin_operation(App& app, std::string_view plugin, std::string_view op, InvokeRequest& request);

}  // namespace shell
