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

// Keeps WebKit from drawing an opaque view until its first load has finished: the window's
// background shows there meanwhile. (WebKit asked to draw before its web process has sent
// a first picture holds the main loop for up to 500 ms waiting for one, which a page still
// loading its files from this main loop cannot send.) Main thread; before the view is shown.
void draw_after_load(WebKitWebView* view, std::string_view trace_label = {});

// Shows the window when its page has committed its first load (showing earlier stalls
// the main loop while the web process starts).
void show_when_committed(Window& window);

// For the benchmarks, which time a window's opening step by step: with
// OMBRA_BENCH_TRACE_WINDOW=<label> in the environment, each step of that window's opening
// prints "bench-trace <step> <ms>" on standard error, <ms> read from the monotonic clock
// (the one the benchmarks' pixel probe reads). Costs one comparison otherwise.
bool bench_traced(std::string_view label);
void bench_trace(std::string_view label, std::string_view step);
// Traces the steps only the toolkit and WebKit see: the load's stages, the window's
// mapping and first drawing, the page's first message. Main thread; before the load starts.
// Also prints the longest main-loop stall of the opening's first seconds ("bench-stall").
void bench_trace_opening(Window& window);

}  // namespace shell
