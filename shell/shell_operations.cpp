#include "shell/shell_operations.h"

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
std::expected<bool, std::string> query_flag(const std::shared_ptr<Window>& w, bool (*read)(GtkWindow*)) {
  auto r = run_on_main_sync([w, read]() -> std::expected<bool, std::string> {
    if (!w->alive()) return std::unexpected(std::string("window is closed"));
    return read(GTK_WINDOW(w->gtk_window()));
  });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

bool window_operation(App& app, std::string_view op, InvokeRequest& r) {
  std::string label = r.window_label;
  if (auto it = r.args.find("label"); it != r.args.end() && it->is_string()) label = it->get<std::string>();
  if (op == "get_all_windows") {
    json labels = json::array();
    for (auto& w : app.windows()) labels.push_back(w->label());
    r.reply.resolve(labels);
    return true;
  }
  if (op == "primary_monitor" || op == "current_monitor") {
    auto m = app.primary_monitor();
    r.reply.resolve(m ? monitor_json(*m) : json());
    return true;
  }
  if (op == "available_monitors") {
    json all = json::array();
    for (const auto& m : app.monitors()) all.push_back(monitor_json(m));
    r.reply.resolve(all);
    return true;
  }
  auto w = app.get_window(label);
  if (!w) {
    r.reply.reject(fmt::format("window not found: {}", label));
    return true;
  }
  if (op == "close") return answer(r, w->close()), true;
  if (op == "minimize") return answer(r, w->minimize()), true;
  if (op == "unminimize") return answer(r, w->unminimize()), true;
  if (op == "maximize") return answer(r, w->maximize()), true;
  if (op == "unmaximize") return answer(r, w->unmaximize()), true;
  if (op == "show") return answer(r, w->show()), true;
  if (op == "hide") return answer(r, w->hide()), true;
  if (op == "set_focus") return answer(r, w->set_focus()), true;
  if (op == "center") return answer(r, w->center()), true;
  if (op == "start_dragging") return answer(r, w->start_dragging()), true;
  if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
    auto max = w->is_maximized();
    if (!max) return answer(r, WindowResult(std::unexpected(max.error()))), true;
    return answer(r, *max ? w->unmaximize() : w->maximize()), true;
  }
  if (op == "is_maximized") return answer(r, w->is_maximized()), true;
  if (op == "is_minimized") return answer(r, w->is_minimized()), true;
  if (op == "is_visible") return answer(r, w->is_visible()), true;
  if (op == "scale_factor") return answer(r, w->scale_factor()), true;
  if (op == "outer_position" || op == "inner_position") {
    auto p = w->outer_position();
    if (!p) return r.reply.reject(p.error()), true;
    r.reply.resolve({{"x", p->x}, {"y", p->y}});
    return true;
  }
  if (op == "outer_size" || op == "inner_size") {
    auto s = w->outer_size();
    if (!s) return r.reply.reject(s.error()), true;
    r.reply.resolve({{"width", s->width}, {"height", s->height}});
    return true;
  }
  if (op == "title") {
    r.reply.resolve(w->config().title);
    return true;
  }
  if (op == "is_fullscreen") return answer(r, std::expected<bool, std::string>(w->config().fullscreen)), true;
  if (op == "is_always_on_top") return answer(r, std::expected<bool, std::string>(w->config().always_on_top)), true;
  if (op == "is_resizable")
    return answer(r, query_flag(w, [](GtkWindow* g) -> bool { return gtk_window_get_resizable(g); })), true;
  if (op == "is_decorated")
    return answer(r, query_flag(w, [](GtkWindow* g) -> bool { return gtk_window_get_decorated(g); })), true;
  if (op == "is_focused")
    return answer(r, query_flag(w, [](GtkWindow* g) -> bool { return gtk_window_is_active(g); })), true;
  if (op == "is_closable")
    return answer(r, query_flag(w, [](GtkWindow* g) -> bool { return gtk_window_get_deletable(g); })), true;
  if (op == "is_maximizable") return answer(r, std::expected<bool, std::string>(w->config().maximizable)), true;
  if (op == "is_minimizable") return answer(r, std::expected<bool, std::string>(w->config().minimizable)), true;
  if (op == "is_enabled") return answer(r, std::expected<bool, std::string>(true)), true;
  r.reply.reject(fmt::format("Command plugin:window|{} is not supported by this shell", op));
  return true;
}

bool webview_operation(App& app, std::string_view op, InvokeRequest& r) {
  if (op == "get_all_webviews") {
    json views = json::array();
    // Shell operations run on the main thread, where a view's address may be read.
    for (auto& w : app.windows())
      views.push_back({{"label", w->label()}, {"windowLabel", w->label()}, {"url", w->current_uri()}});
    r.reply.resolve(views);
    return true;
  }
  auto w = app.get_window(r.window_label);
  if (!w) return r.reply.reject("web view not found"), true;
  if (op == "webview_position") {
    r.reply.resolve({{"x", 0}, {"y", 0}});
    return true;
  }
  if (op == "webview_size") {
    auto s = w->outer_size();
    if (!s) return r.reply.reject(s.error()), true;
    r.reply.resolve({{"width", s->width}, {"height", s->height}});
    return true;
  }
  r.reply.reject(fmt::format("Command plugin:webview|{} is not supported by this shell", op));
  return true;
}

bool app_operation(App& app, std::string_view op, InvokeRequest& r) {
  const auto& c = app.context().config;
  if (op == "version") return r.reply.resolve(c.version), true;
  if (op == "name") return r.reply.resolve(c.product_name), true;
  if (op == "identifier") return r.reply.resolve(c.identifier), true;
  if (op == "shell_version") return r.reply.resolve(std::string(kShellVersion)), true;
  if (op == "supports_multiple_windows") return r.reply.resolve(true), true;
  if (op == "bundle_type") return r.reply.resolve(nullptr), true;
  r.reply.reject(fmt::format("Command plugin:app|{} is not supported by this shell", op));
  return true;
}

}  // namespace

bool handle_builtin_operation(App& app, std::string_view plugin, std::string_view op, InvokeRequest& request) {
  if (plugin == "window") return window_operation(app, op, request);
  if (plugin == "webview") return webview_operation(app, op, request);
  if (plugin == "app") return app_operation(app, op, request);
  return false;
}

}  // namespace shell
