#include "shell/context_menu.h"

#include <webkit2/webkit2.h>

namespace shell {

void attach_context_menu_suppression(WebKitWebView* view) {
  // Returning TRUE from "context-menu" shows no menu.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
}

}  // namespace shell
