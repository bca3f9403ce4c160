#pragma once
// The web views of the shell: one shared web context and settings, the page scheme, the
// injected scripts and the message handler of every view.
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace shell {

class App;
class Window;

// The scheme and host the pages are served from: "app://localhost/index.html".
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";

std::string page_uri(std::string_view page);
// True for an address of the program's own pages.
bool is_own_page_uri(std::string_view uri);

// Puts the settings WebKit's helper processes read into the environment (a value already
// there is kept); programs started through platform/process.h do not inherit them. Call it
// first in main, before any thread starts: setenv is not safe against a concurrent getenv.
void prepare_web_helper_environment();

// Prepares the shared web context once (scheme, security, data folders); main thread.
void init_web_context(App& app);

WebKitWebView* create_web_view(App& app, Window& window, WebKitWebView* related, WebKitUserContentManager** content);

// Shows the window when its page has committed its first load (showing earlier stalls
// the main loop while the web process starts).
void show_when_committed(Window& window);

}  // namespace shell
