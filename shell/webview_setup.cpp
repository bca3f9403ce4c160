#include "shell/webview_setup.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/process.h"
#include "shell/app.h"
#include "shell/asset_protocol.h"
#include "shell/bench_probe.h"
#include "shell/context_menu.h"
#include "shell/main_thread.h"
#include "shell/owned.h"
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
};
constexpr HelperVariable kHelperVariables[] = {
    {"MALLOC_ARENA_MAX", "2"}, {"JSC_useJIT", "0"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};

// Puts the settings WebKit's helper processes read into the environment (a value already
// there is kept); programs started through platform/process.h do not inherit them. It runs
// as the program loads, before main and so before any thread exists (setenv is not safe
// against a concurrent getenv). Every process that makes a web view links this file, the
// program and its tests and benchmarks alike, and so gets them.
[[gnu::constructor]] void prepare_web_helper_environment() {
  for (const HelperVariable& v : kHelperVariables) {
    if (std::getenv(v.name) != nullptr) continue;
    // Meant for WebKit's helpers alone: programs the program starts do not inherit them.
    if (setenv(v.name, v.value, 0) == 0) platform::withhold_from_started_programs(v.name);
  }
}

struct MessageTarget {
  App* app;
  std::weak_ptr<Window> window;
};

void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<MessageTarget*>(data);
  auto window = target->window.lock();
  webkit_script_message_reply_ref(reply);
  // Its own reference for the answer, which may come from a worker; the answer is given,
  // and the references dropped, on the main thread.
  JSCContext* js = Ref<JSCContext>::ref(jsc_value_get_context(value)).release();
  Reply answer([reply, js](bool ok, std::string json) {
    std::string envelope = ok ? "{\"ok\":true,\"value\":" + json + "}" : "{\"ok\":false,\"error\":" + json + "}";
    auto finish = [reply, js, envelope = std::move(envelope)] {
      const auto context = Ref<JSCContext>::adopt(js);
      const auto v = Ref<JSCValue>::adopt(jsc_value_new_string(context, envelope.c_str()));
      webkit_script_message_reply_return_value(reply, v);
      webkit_script_message_reply_unref(reply);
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
  bench_trace_page_message(window->label(), window->web_view());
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

// WebKit without compositing draws a view from the backing store its web process sends.
// Asked to draw before the first one has come, it asks the web process for one and holds
// the main loop until it comes, for up to 500 ms. A page still loading cannot paint before
// its style sheets and scripts have come, and they come from this very main loop (the
// asset protocol): the wait then runs its full 500 ms, with the window on the screen
// unpainted and nothing else served meanwhile. Its load finished, the page still paints a
// moment later (its scripts run, its layout, a web process of its own just started), and a
// draw asked at the end of the load waits for that picture. So an opaque view leaves its
// area to the window's background (the colour the page starts with), as WebKit itself
// does while it has nothing to draw, until its page has loaded and its web process has
// sent a picture: a script in the page tells once the first frame after its load has been
// painted (the picture goes to this process ahead of the message). The view then draws
// what it has without waiting.
constexpr const char* kPaintedHandler = "shellPainted";
// A frame is painted, and its picture sent, right after its animation-frame callbacks
// have run: a callback of the next frame runs after the first frame's picture has gone.
constexpr const char* kPaintedScript = R"js((() => {
  const tell = () => {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shellPainted;
    if (h) h.postMessage(null);
  };
  const told = () => requestAnimationFrame(() => requestAnimationFrame(tell));
  if (document.readyState === "complete") told();
  else addEventListener("load", told, { once: true });
})();)js";
// A page that never tells is drawn this long after its load has finished, once its view is
// on the screen (WebKit then waits for its picture as it would at once).
constexpr guint kPaintedFallbackMs = 2000;

struct DrawAfterLoad {
  std::string label;
  bool loaded = false;
  bool painted = false;
  bool open = false;
  bool traced = false;
  guint fallback = 0;
  // The content manager that tells of the painting, and its handler for this gate.
  Ref<WebKitUserContentManager> ucm;
  gulong told = 0;

  explicit DrawAfterLoad(std::string l) : label(std::move(l)) {}
  DrawAfterLoad(const DrawAfterLoad&) = delete;
  DrawAfterLoad& operator=(const DrawAfterLoad&) = delete;
  ~DrawAfterLoad() {
    if (fallback != 0) g_source_remove(fallback);
    if (told != 0) g_signal_handler_disconnect(ucm.get(), told);
  }
};

gboolean on_draw_before_load(GtkWidget*, cairo_t*, gpointer data) {
  auto* gate = static_cast<DrawAfterLoad*>(data);
  if (!gate->open) return TRUE;  // WebKit's own drawing does not run
  if (!gate->traced) {
    gate->traced = true;
    bench_trace(gate->label, "page-drawn");
  }
  return FALSE;
}

void open_draw_gate(WebKitWebView* view, DrawAfterLoad* gate) {
  if (gate->open) return;
  gate->open = true;
  if (gate->fallback != 0) {
    g_source_remove(gate->fallback);
    gate->fallback = 0;
  }
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

struct GateOf {
  WebKitWebView* view;
  DrawAfterLoad* gate;
};

// Counts the wait for a page that never tells from its load's end, while its view is on
// the screen: no timer runs for a view off it (its page paints nothing there).
void arm_fallback(WebKitWebView* view, DrawAfterLoad* gate) {
  if (gate->open || !gate->loaded || gate->fallback != 0 || !gtk_widget_get_mapped(GTK_WIDGET(view))) return;
  // The gate lives as long as the view and removes the timer when it goes.
  gate->fallback = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPaintedFallbackMs,
      +[](gpointer d) -> gboolean {
        auto* g = static_cast<GateOf*>(d);
        g->gate->fallback = 0;
        if (gtk_widget_get_mapped(GTK_WIDGET(g->view))) open_draw_gate(g->view, g->gate);
        return G_SOURCE_REMOVE;
      },
      new GateOf{view, gate}, +[](gpointer d) { delete static_cast<GateOf*>(d); });
}

void on_load_changed_gate(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* gate = static_cast<DrawAfterLoad*>(data);
  if (event != WEBKIT_LOAD_FINISHED || gate->loaded) return;
  gate->loaded = true;
  if (gate->painted)
    open_draw_gate(view, gate);
  else
    arm_fallback(view, gate);
}

void on_page_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* g = static_cast<GateOf*>(data);
  g->gate->painted = true;
  if (g->gate->loaded) open_draw_gate(g->view, g->gate);
}

}  // namespace

void draw_after_load(WebKitWebView* view, std::string_view trace_label) {
  auto* gate = &set_owned_data<DrawAfterLoad>(G_OBJECT(view), "shell-draw-after-load", std::string(trace_label));
  g_signal_connect(view, "draw", G_CALLBACK(on_draw_before_load), gate);
  // A failed load finishes too; a web process gone has nothing to wait for.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed_gate), gate);
  g_signal_connect(view, "map", G_CALLBACK(+[](GtkWidget* v, gpointer data) {
                     arm_fallback(WEBKIT_WEB_VIEW(v), static_cast<DrawAfterLoad*>(data));
                   }),
                   gate);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer data) {
                     open_draw_gate(v, static_cast<DrawAfterLoad*>(data));
                   }),
                   gate);
  // The gate keeps the view's content manager and ends its handler when it goes.
  gate->ucm = Ref<WebKitUserContentManager>::ref(webkit_web_view_get_user_content_manager(view));
  WebKitUserContentManager* ucm = gate->ucm.get();
  WebKitUserScript* script = webkit_user_script_new(kPaintedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kPaintedHandler;
  gate->told = connect_owned(ucm, signal.c_str(), G_CALLBACK(on_page_painted), GateOf{view, gate});
  webkit_user_content_manager_register_script_message_handler(ucm, kPaintedHandler);
}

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
  const std::string base = app.data_dir();
  auto data = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", (std::filesystem::path(base) / "webview").c_str(), "base-cache-directory",
      (std::filesystem::path(base) / "webview-cache").c_str(), nullptr));
  g_context = webkit_web_context_new_with_website_data_manager(data);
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

WebKitWebView* create_web_view(App& app, Window& window, WebKitWebView* related) {
  init_web_context(app);
  // The view keeps the content manager (and with it the message handler's data) for as
  // long as it lives.
  auto ucm = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const bool suppress_menu = app.facility<ContextMenuSuppression>() != nullptr;
  for (const InjectedScript& s : injected_scripts()) {
    if (s.name == kContextMenuScript && !suppress_menu) continue;
    const std::string source(s.source);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  }
  connect_owned(ucm, "script-message-with-reply-received::shell", G_CALLBACK(on_message),
                MessageTarget{&app, window.weak_from_this()});
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "shell", nullptr);

  GObject* obj = nullptr;
  if (related) {
    // Shares the first view's web process (one process for all windows).
    obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", g_settings,
                                "user-content-manager", ucm.get(), nullptr));
  } else {
    obj = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "settings", g_settings,
                                "user-content-manager", ucm.get(), nullptr));
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(obj);
  if (window.config().transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    paint_from_snapshots(view);
  } else {
    draw_after_load(view, window.label());
  }
  if (suppress_menu) attach_context_menu_suppression(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  return view;
}

void show_when_committed(Window& window) {
  struct Pending {
    std::weak_ptr<Window> window;
    bool shown = false;
  };
  connect_owned(window.web_view(), "load-changed",
                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
                  auto* p = static_cast<Pending*>(data);
                  if (p->shown) return;
                  p->shown = true;
                  if (auto w = p->window.lock(); w && w->alive()) w->reveal(w->config().focus);
                }),
                Pending{window.weak_from_this()});
}

}  // namespace shell
