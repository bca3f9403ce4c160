/* The baseline for the start-up benchmark: one WebKitGTK window and nothing else.
 *
 *   bare_webview [--policy=never|always|on-demand] <uri> [width height]
 *
 * An undecorated, transparent window at (0, 0) of the given size (default 1920x1080), shown
 * at once, with a web view that loads <uri>: the given hardware-acceleration policy
 * (default never, software rendering; give the program's own for a fair comparison), a
 * transparent background, and pages from file:// allowed to load the files beside them.
 * Runs until it is killed or the window is closed.
 *
 * With OMBRA_BENCH_PROBE=event=<event> in the environment (the program's own switch; other
 * items of its comma-separated list are left out here) the page gets a stand-in for the
 * program's bridge (window.__SHELL_IPC__) that takes the page's emits and rejects every
 * other call, and the first emit of <event> prints "bench-mark <event>" on standard error,
 * as the program does (so the start-up benchmark can time the page's first report in both). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean clear_window(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

static const char* mark_event = NULL;

static void on_message(WebKitUserContentManager* ucm, WebKitJavascriptResult* result, gpointer data) {
  (void)ucm;
  (void)data;
  static int marked = 0;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (marked || !jsc_value_is_string(value)) return;
  char* event = jsc_value_to_string(value);
  if (event && strcmp(event, mark_event) == 0) {
    marked = 1;
    fprintf(stderr, "bench-mark %s\n", event);
    fflush(stderr);
  }
  g_free(event);
}

/* The stand-in bridge: emits reach on_message, everything else is refused as by a shell
 * that has no such command. */
static const char* kBridge =
    "(function () {"
    "  var h = window.webkit.messageHandlers.shell;"
    "  function no() { return Promise.reject('not available in the bare view'); }"
    "  window.__SHELL_IPC__ = Object.freeze({"
    "    invoke: function (cmd, args) {"
    "      if (cmd !== 'plugin:event|emit') return no();"
    "      h.postMessage(String(args && args.event));"
    "      return Promise.resolve(null);"
    "    },"
    "    listen: no, unlisten: function () { return Promise.resolve(); }, deliver: function () {}"
    "  });"
    "})();";

/* The <event> of an "event=<event>" item of the probe's comma-separated list; NULL when
 * there is none. */
static char* probed_event(const char* probe) {
  const char* at = probe;
  while (at && *at) {
    const char* end = strchr(at, ',');
    size_t len = end ? (size_t)(end - at) : strlen(at);
    if (len > 6 && strncmp(at, "event=", 6) == 0) return g_strndup(at + 6, len - 6);
    at = end ? end + 1 : NULL;
  }
  return NULL;
}

int main(int argc, char** argv) {
  WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (argc > 1 && strncmp(argv[1], "--policy=", 9) == 0) {
    const char* name = argv[1] + 9;
    if (strcmp(name, "never") == 0) {
      policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    } else if (strcmp(name, "always") == 0) {
      policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    } else if (strcmp(name, "on-demand") == 0) {
      policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    } else {
      g_printerr("bare_webview: unknown policy `%s`\n", name);
      return 2;
    }
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  if (argc != 2 && argc != 4) {
    g_printerr("usage: bare_webview [--policy=never|always|on-demand] <uri> [width height]\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("bare_webview: cannot open the display\n");
    return 3;
  }
  const int width = argc == 4 ? atoi(argv[2]) : 1920;
  const int height = argc == 4 ? atoi(argv[3]) : 1080;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (rgba) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(clear_window), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  mark_event = probed_event(getenv("OMBRA_BENCH_PROBE"));
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  if (mark_event) {
    WebKitUserScript* script = webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    g_signal_connect(ucm, "script-message-received::shell", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(ucm, "shell");
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", ucm, NULL));
  g_object_unref(settings);
  g_object_unref(ucm);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);

  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_set_size_request(view, width, height);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_resize(GTK_WINDOW(window), width, height);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
