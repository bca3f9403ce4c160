#include "shell/facilities/global_shortcuts.h"

#include "shell/app.h"
#include "shell/main_thread.h"

namespace shell {

GlobalShortcutFacility::~GlobalShortcutFacility() = default;

std::expected<void, std::string> GlobalShortcutFacility::start(App& app) {
  app_ = &app;
  shortcuts_ = std::make_unique<GlobalShortcuts>([this](const std::string& text, ShortcutState state) {
    if (handler_) handler_(*app_, text, state);
  });
  return {};
}

std::expected<void, std::string> GlobalShortcutFacility::register_shortcut(const Shortcut& shortcut) {
  auto r = run_on_main_sync([this, shortcut] { return shortcuts_->register_shortcut(shortcut); });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

std::expected<void, std::string> GlobalShortcutFacility::unregister_shortcut(const Shortcut& shortcut) {
  auto r = run_on_main_sync([this, shortcut] { return shortcuts_->unregister(shortcut); });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

std::expected<void, std::string> GlobalShortcutFacility::unregister_all_shortcuts() {
  auto r = run_on_main_sync([this] { return shortcuts_->unregister_all(); });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

}  // namespace shell
