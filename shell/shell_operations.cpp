/*
 * Answers the built-in requests of the window, webview and app facilities from three constant
 * tables of named rows, each saying whether its body needs the App alone or a window too.
 * handle_builtin_operation picks the table by facility name and works out which window a window or
 * webview request names. run_operation then finds the row, fetches that window only when the row
 * acts on a window or no row matches, and calls the row's body, which resolves or rejects the
 * reply. Flags held in GTK state are read on the main thread; the others come from the window's
 * configuration.
 */
#include "shell/shell_operations.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/main_thread.h"

namespace shell {
namespace {

using nlohmann::json;

json monitor_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", {{"x", m.position.x}, {"y", m.position.y}}},
          {"size", {{"width", m.size.width}, {"height", m.size.height}}},
          {"scaleFactor", m.scale_factor}};
}

// A flag read from the window's GTK state on the main thread.
std::expected<bool, std::string> query_flag(Window& w, bool (*read)(GtkWindow*)) {
  // Runs on the main thread and waits; the lambda holds a shared pointer so the window lives
  // through the wait, and a window closed before the lambda runs is rejected instead of read.
  auto r = run_on_main_sync([self = w.shared_from_this(), read]() -> std::expected<bool, std::string> {
    if (!self->alive()) return std::unexpected(std::string("window is closed"));
    return read(GTK_WINDOW(self->gtk_window()));
  });
  // The outer result says whether the main thread ran the lambda; the inner one is the lambda's
  // own answer.
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

// A flag of the window's configuration.
std::expected<bool, std::string> config_flag(bool value) { return value; }

// An error's text becomes the rejection; a value becomes {"x", "y"} (and {"width", "height"} for a
// size below).
void resolve_position(InvokeRequest& r, const std::expected<PhysicalPosition, std::string>& p) {
  if (!p) return r.reply.reject(p.error());
  r.reply.resolve({{"x", p->x}, {"y", p->y}});
}

void resolve_size(InvokeRequest& r, const std::expected<PhysicalSize, std::string>& s) {
  if (!s) return r.reply.reject(s.error());
  r.reply.resolve({{"width", s->width}, {"height", s->height}});
}

// A row whose body answers with the result of one operation of the window.
template <auto Operation>
void window_call(App&, Window* w, InvokeRequest& r) {
  // Calls the member function given as the template argument on the window, with no arguments;
  // run_operation has already found the window.
  answer(r, (w->*Operation)());
}

// A row whose body answers with one flag of the window's GTK state.
template <auto Read>
void window_flag(App&, Window* w, InvokeRequest& r) {
  answer(r, query_flag(*w, Read));
}

void all_windows(App& app, Window*, InvokeRequest& r) {
  json labels = json::array();
  for (auto& w : app.windows()) labels.push_back(w->label());
  r.reply.resolve(labels);
}

void primary_monitor(App& app, Window*, InvokeRequest& r) {
  auto m = app.primary_monitor();
  r.reply.resolve(m ? monitor_json(*m) : json());
}

void available_monitors(App& app, Window*, InvokeRequest& r) {
  json all = json::array();
  for (const auto& m : app.monitors()) all.push_back(monitor_json(m));
  r.reply.resolve(all);
}

// The current state is read first: an error reading it is the answer, otherwise a maximized window
// is unmaximized and any other is maximized.
void toggle_maximize(App&, Window* w, InvokeRequest& r) {
  auto max = w->is_maximized();
  if (!max) return answer(r, WindowResult(std::unexpected(max.error())));
  answer(r, *max ? w->unmaximize() : w->maximize());
}

void outer_position(App&, Window* w, InvokeRequest& r) { resolve_position(r, w->outer_position()); }
void outer_size(App&, Window* w, InvokeRequest& r) { resolve_size(r, w->outer_size()); }
// The title is the one in the window's configuration, not read from GTK.
void title(App&, Window* w, InvokeRequest& r) { r.reply.resolve(w->config().title); }
void is_fullscreen(App&, Window* w, InvokeRequest& r) { answer(r, config_flag(w->config().fullscreen)); }
void is_always_on_top(App&, Window* w, InvokeRequest& r) { answer(r, config_flag(w->config().always_on_top)); }
void is_maximizable(App&, Window* w, InvokeRequest& r) { answer(r, config_flag(w->config().maximizable)); }
void is_minimizable(App&, Window* w, InvokeRequest& r) { answer(r, config_flag(w->config().minimizable)); }
// Every window is answered as enabled.
void is_enabled(App&, Window*, InvokeRequest& r) { answer(r, config_flag(true)); }

bool gtk_resizable(GtkWindow* g) { return gtk_window_get_resizable(g); }
bool gtk_decorated(GtkWindow* g) { return gtk_window_get_decorated(g); }
bool gtk_focused(GtkWindow* g) { return gtk_window_is_active(g); }
bool gtk_closable(GtkWindow* g) { return gtk_window_get_deletable(g); }

// Several names share one body: current_monitor answers with the primary monitor, inner_position
// and inner_size with the outer values, internal_toggle_maximize with toggle_maximize.
constexpr ShellOperation kWindowOperations[] = {
    {"get_all_windows", ActsOn::App, all_windows},
    {"primary_monitor", ActsOn::App, primary_monitor},
    {"current_monitor", ActsOn::App, primary_monitor},
    {"available_monitors", ActsOn::App, available_monitors},
    {"close", ActsOn::Window, window_call<&Window::close>},
    {"minimize", ActsOn::Window, window_call<&Window::minimize>},
    {"unminimize", ActsOn::Window, window_call<&Window::unminimize>},
    {"maximize", ActsOn::Window, window_call<&Window::maximize>},
    {"unmaximize", ActsOn::Window, window_call<&Window::unmaximize>},
    {"show", ActsOn::Window, window_call<&Window::show>},
    {"hide", ActsOn::Window, window_call<&Window::hide>},
    {"set_focus", ActsOn::Window, window_call<&Window::set_focus>},
    {"center", ActsOn::Window, window_call<&Window::center>},
    {"start_dragging", ActsOn::Window, window_call<&Window::start_dragging>},
    {"toggle_maximize", ActsOn::Window, toggle_maximize},
    {"internal_toggle_maximize", ActsOn::Window, toggle_maximize},
    {"is_maximized", ActsOn::Window, window_call<&Window::is_maximized>},
    {"is_minimized", ActsOn::Window, window_call<&Window::is_minimized>},
    {"is_visible", ActsOn::Window, window_call<&Window::is_visible>},
    {"scale_factor", ActsOn::Window, window_call<&Window::scale_factor>},
    {"outer_position", ActsOn::Window, outer_position},
    {"inner_position", ActsOn::Window, outer_position},
    {"outer_size", ActsOn::Window, outer_size},
    {"inner_size", ActsOn::Window, outer_size},
    {"title", ActsOn::Window, title},
    {"is_fullscreen", ActsOn::Window, is_fullscreen},
    {"is_always_on_top", ActsOn::Window, is_always_on_top},
    {"is_resizable", ActsOn::Window, window_flag<gtk_resizable>},
    {"is_decorated", ActsOn::Window, window_flag<gtk_decorated>},
    {"is_focused", ActsOn::Window, window_flag<gtk_focused>},
    {"is_closable", ActsOn::Window, window_flag<gtk_closable>},
    {"is_maximizable", ActsOn::Window, is_maximizable},
    {"is_minimizable", ActsOn::Window, is_minimizable},
    {"is_enabled", ActsOn::Window, is_enabled},
};

// Each window stands for one web view, whose label and window label are both the window's label.
void all_webviews(App& app, Window*, InvokeRequest& r) {
  json views = json::array();
  // Shell operations run on the main thread, where a view's address may be read.
  for (auto& w : app.windows())
    views.push_back({{"label", w->label()}, {"windowLabel", w->label()}, {"url", w->current_uri()}});
  r.reply.resolve(views);
}

void webview_position(App&, Window*, InvokeRequest& r) { r.reply.resolve({{"x", 0}, {"y", 0}}); }

// webview_size reuses outer_size, so a view's size is its window's outer size, and
// webview_position answers the origin for any window.
constexpr ShellOperation kWebviewOperations[] = {
    {"get_all_webviews", ActsOn::App, all_webviews},
    {"webview_position", ActsOn::Window, webview_position},
    {"webview_size", ActsOn::Window, outer_size},
};

const Config& config_of(App& app) { return app.context().config; }

// Rows read the App's configuration or answer constants; none needs a window.
constexpr ShellOperation kAppOperations[] = {
    {"version", ActsOn::App, [](App& app, Window*, InvokeRequest& r) { r.reply.resolve(config_of(app).version); }},
    {"name", ActsOn::App, [](App& app, Window*, InvokeRequest& r) { r.reply.resolve(config_of(app).product_name); }},
    {"identifier", ActsOn::App,
     [](App& app, Window*, InvokeRequest& r) { r.reply.resolve(config_of(app).identifier); }},
    {"shell_version", ActsOn::App,
     [](App&, Window*, InvokeRequest& r) { r.reply.resolve(std::string(kShellVersion)); }},
    {"supports_multiple_windows", ActsOn::App, [](App&, Window*, InvokeRequest& r) { r.reply.resolve(true); }},
    {"bundle_type", ActsOn::App, [](App&, Window*, InvokeRequest& r) { r.reply.resolve(nullptr); }},
};

// Where a facility finds the window a request names, and what it answers without one.
struct WindowLookup {
  // label is the window to fetch; not_found is the text the reply is rejected with when the App
  // has no window by that label.
  std::string label;
  std::string not_found;
};

// Runs the row `op` of `rows`. A row that acts on a window, and a name no row has, first
// need the window of `lookup` (a facility without one rejects an unknown name at once).
void run_operation(App& app, std::span<const ShellOperation> rows, std::string_view plugin, std::string_view op,
                   InvokeRequest& r, const std::optional<WindowLookup>& lookup) {
  const ShellOperation* row = find_operation(rows, op);
  // An App row runs with a null window even when a lookup is given, so it never fails for want of
  // a window.
  if (row && row->acts_on == ActsOn::App) return row->body(app, nullptr, r);
  std::shared_ptr<Window> window;
  if (lookup) {
    window = app.get_window(lookup->label);
    // The missing window is reported before an unknown name: window/foo for the absent label "x"
    // is rejected with "window not found: x", not the unsupported text.
    if (!window) return r.reply.reject(lookup->not_found);
  }
  // Without a lookup (the app facility) an unknown name comes straight here, so the window stays
  // null only on this path.
  if (!row) return r.reply.reject(fmt::format("Command plugin:{}|{} is not supported by this shell", plugin, op));
  row->body(app, window.get(), r);
}

}  // namespace

std::span<const ShellOperation> window_operations() { return kWindowOperations; }
std::span<const ShellOperation> webview_operations() { return kWebviewOperations; }
std::span<const ShellOperation> app_operations() { return kAppOperations; }

// A linear search by name; the first row that matches is returned, null when none does.
const ShellOperation* find_operation(std::span<const ShellOperation> rows, std::string_view op) {
  auto it = std::ranges::find(rows, op, &ShellOperation::name);
  return it == rows.end() ? nullptr : &*it;
}

bool handle_builtin_operation(App& app, std::string_view plugin, std::string_view op, InvokeRequest& request) {
  if (plugin == "window") {
    // A string "label" in args wins over the sending window; any other type falls back, so args
    // {"label": 3} sent from window "main" looks up "main".
    std::string label = request.window_label;
    if (auto it = request.args.find("label"); it != request.args.end() && it->is_string())
      label = it->get<std::string>();
    std::string not_found = fmt::format("window not found: {}", label);
    run_operation(app, window_operations(), plugin, op, request, WindowLookup{std::move(label), std::move(not_found)});
    return true;
  }
  if (plugin == "webview") {
    // A webview request always looks up the window that sent it.
    run_operation(app, webview_operations(), plugin, op, request,
                  WindowLookup{request.window_label, "web view not found"});
    return true;
  }
  if (plugin == "app") {
    run_operation(app, app_operations(), plugin, op, request, std::nullopt);
    return true;
  }
  // False leaves the request to the caller, as the facility is none of these three; true means it
  // was taken on here.
  return false;
}

}  // namespace shell
