#pragma once
// The web views of the shell: one shared web context and settings, the page scheme, the
// injected scripts and the message handler of every view.
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class App;
class Window;

// The scheme and host the pages are served from: "app://localhost/index.html".
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";

std::string page_uri(std::string_view page);
// True for an address of the program's own pages.
bool is_own_page_uri(std::string_view uri);

// Prepares the shared web context once (scheme, security, data folders); main thread.
void init_web_context(App& app);

WebKitWebView* create_web_view(App& app, Window& window, WebKitWebView* related);

// Keeps WebKit from drawing an opaque view until its first load has finished and its web
// process has sent the page's first picture: the window's background shows there
// meanwhile. (WebKit asked to draw before that picture has come holds the main loop for up
// to 500 ms waiting for it, which a page still loading its files from this main loop cannot
// send.) Main thread; before the view's first load starts.
void draw_after_load(WebKitWebView* view, std::string_view trace_label = {});

// Shows the window when its page has committed its first load (showing earlier stalls
// the main loop while the web process starts).
void show_when_committed(Window& window);

}  // namespace shell
