#pragma once
// The shell's own operations on windows, web views and the application
// ("plugin:window|close", "plugin:webview|get_all_webviews", "plugin:app|version", ...).
#include <string_view>

#include "shell/ipc.h"

namespace shell {

class App;

// The shell version reported by "plugin:app|shell_version".
inline constexpr std::string_view kShellVersion = "1.0.0";

// Answers the request and returns true when `plugin` is one of the built-in facilities
// (app, window, webview); false otherwise, leaving the request untouched.
bool handle_builtin_operation(App& app, std::string_view plugin, std::string_view op, InvokeRequest& request);

}  // namespace shell
