#include "shell/webview_setup.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/process.h"
#include "shell/app.h"
#include "shell/asset_protocol.h"
#include "shell/context_menu.h"
#include "shell/main_thread.h"
#include "shell/snapshot_paint.h"

namespace shell {
namespace {

WebKitWebContext* g_context = nullptr;
WebKitSettings* g_settings = nullptr;

// WebKit's helper processes take the program's environment when they start. Two malloc
// arenas instead of one per thread (the web process's painting threads each kept one), and
// JavaScriptCore without its JIT: the pages are small and idle, and compiled code with its
// memory costs more than it saves here. WebKit reads one more in this process when the first
// view starts its web process: without compositing its DMA-BUF renderer serves nothing, and
// turned off it leaves out the GL memory it keeps here (2.4 MiB). A value already in the
// environment is kept.
struct HelperVariable {
  const char* name;
  const char* value;
  bool set_here = false;
};
HelperVariable g_helper_variables[] = {
    {"MALLOC_ARENA_MAX", "2"}, {"JSC_useJIT", "0"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};

bool g_helper_environment_ready = false;

}  // namespace

void prepare_web_helper_environment() {
  if (g_helper_environment_ready) return;
  g_helper_environment_ready = true;
  for (HelperVariable& v : g_helper_variables) {
    if (std::getenv(v.name) != nullptr) continue;
    v.set_here = setenv(v.name, v.value, 0) == 0;
    // Meant for WebKit's helpers alone: programs the program starts do not inherit them.
    if (v.set_here) platform::withhold_from_started_programs(v.name);
  }
}

namespace {

struct MessageTarget {
  App* app;
  std::weak_ptr<Window> window;
};

void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<MessageTarget*>(data);
  auto window = target->window.lock();
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  Reply answer([reply, js](bool ok, std::string json) {
    std::string envelope = ok ? "{\"ok\":true,\"value\":" + json + "}" : "{\"ok\":false,\"error\":" + json + "}";
    auto finish = [reply, js, envelope = std::move(envelope)] {
      JSCValue* v = jsc_value_new_string(js, envelope.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (on_main_thread())
      finish();
    else
      post_to_main(std::move(finish));
  });
  if (!window || !jsc_value_is_string(value)) {
    answer.reject("malformed IPC message: expected a JSON text");
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  target->app->handle_message(window->label(), window->current_uri(), message, std::move(answer));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Pages never leave the program's own scheme.
    if (uri == nullptr || !is_own_page_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

std::string page_uri(std::string_view page) {
  std::string uri(kPageOrigin);
  if (page.empty() || page.front() != '/') uri.push_back('/');
  uri.append(page);
  return uri;
}

bool is_own_page_uri(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.size() >= prefix.size() && uri.compare(0, prefix.size(), prefix) == 0;
}

void init_web_context(App& app) {
  if (g_context) return;
  // The program prepares it at its start; a process that did not (a test) gets it here.
  prepare_web_helper_environment();
  const std::string base = app.data_dir();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (std::filesystem::path(base) / "webview").c_str(), "base-cache-directory",
      (std::filesystem::path(base) / "webview-cache").c_str(), nullptr);
  g_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(g_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(g_context);
  const std::string scheme(kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  register_asset_protocol(app, g_context, scheme);

  g_settings = webkit_settings_new();
  // No accelerated compositing: with software GL it costs ~85 MiB more in the web and UI
  // processes and a full GL composite for every change of a page. Every view of the shared
  // process must use the same policy. Without compositing WebKitGTK 2.50 blends each partial
  // update of a transparent view over its previous frame, so transparent views paint from
  // snapshots of their page instead (shell/snapshot_paint.h).
  webkit_settings_set_hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(g_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(g_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(g_settings, FALSE);
}

WebKitWebView* create_web_view(App& app, Window& window, WebKitWebView* related, WebKitUserContentManager** content) {
  init_web_context(app);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const bool suppress_menu = app.facility<ContextMenuSuppression>() != nullptr;
  for (const InjectedScript& s : injected_scripts()) {
    if (s.name == kContextMenuScript && !suppress_menu) continue;
    const std::string source(s.source);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  }
  auto* target = new MessageTarget{&app, window.weak_from_this()};
  g_signal_connect_data(ucm, "script-message-with-reply-received::shell", G_CALLBACK(on_message), target,
                        +[](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); },
                        static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "shell", nullptr);

  GObject* obj = nullptr;
  if (related) {
    // Shares the first view's web process (one process for all windows).
    obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", g_settings,
                                "user-content-manager", ucm, nullptr));
  } else {
    obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "settings", g_settings,
                                "user-content-manager", ucm, nullptr));
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(obj);
  if (window.config().transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    paint_from_snapshots(view);
  }
  if (suppress_menu) attach_context_menu_suppression(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  *content = ucm;
  return view;
}

void show_when_committed(Window& window) {
  struct Pending {
    std::weak_ptr<Window> window;
    bool shown = false;
  };
  auto* pending = new Pending{window.weak_from_this()};
  g_signal_connect_data(window.web_view(), "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
                          auto* p = static_cast<Pending*>(data);
                          if (p->shown) return;
                          p->shown = true;
                          if (auto w = p->window.lock(); w && w->alive()) w->reveal(w->config().focus);
                        }),
                        pending, +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell
