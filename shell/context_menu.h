#pragma once
// Suppression of the web view's context menu in every page (keyboard shortcuts untouched).
#include "shell/facility.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

inline constexpr std::string_view kContextMenuScript = "02-context-menu";

class ContextMenuSuppression : public Facility {
 public:
  std::string_view name() const override { return "prevent-default"; }
  std::expected<void, std::string> start(App&) override { return {}; }
};

void attach_context_menu_suppression(WebKitWebView* view);

}  // namespace shell
