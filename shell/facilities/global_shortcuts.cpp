/*
 * Routes global-shortcut registration either to X server grabs or, once the portal says it offers
 * them, to the desktop portal. It keeps a list of what is registered so that list can be moved
 * between the two. start always creates the X grabber but creates the portal client only in a
 * Wayland session, and the portal's answer then decides the route. Registering and unregistering
 * run on the event-loop thread through run_on_main_sync.
 */
#include "shell/facilities/global_shortcuts.h"

#include <cstdio>
#include <cstdlib>

#include "shell/app.h"
#include "shell/main_thread.h"
#include "shell/portal_shortcuts.h"

namespace shell {

GlobalShortcutFacility::GlobalShortcutFacility(ShortcutReportHandler handler) : handler_(std::move(handler)) {}

GlobalShortcutFacility::~GlobalShortcutFacility() = default;

std::expected<void, std::string> GlobalShortcutFacility::start(App& app) {
  app_ = &app;
  // Both back ends report through this one lambda, so the handler sees the same call whichever
  // back end holds the shortcut.
  auto report = [this](const std::string& text, ShortcutState state) {
    if (handler_) handler_(*app_, text, state);
  };
  shortcuts_ = std::make_unique<GlobalShortcuts>(report);
  if (wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
    portal_ = std::make_unique<PortalShortcuts>(report, [this](bool offered) { on_portal_answer(offered); });
  return {};
}

void GlobalShortcutFacility::on_portal_answer(bool offered) {
  if (shortcut_route(true, offered) != ShortcutRoute::Portal) {
    std::fprintf(stderr, "%s\n", kNoPortalShortcutsLine);
    return;
  }
  // What the X server holds moves to the portal.
  (void)shortcuts_->unregister_all();
  portal_in_force_ = true;
  // Only the shortcuts the portal accepts go back into registered_, and any it refuses are
  // dropped.
  std::vector<std::pair<Shortcut, std::string>> held = std::move(registered_);
  registered_.clear();
  for (auto& [shortcut, description] : held)
    if (portal_->register_shortcut(shortcut, description)) registered_.emplace_back(shortcut, description);
}

std::expected<void, std::string> GlobalShortcutFacility::register_shortcut(const Shortcut& shortcut,
                                                                           std::string description) {
  auto r =
      run_on_main_sync([this, shortcut, description = std::move(description)]() -> std::expected<void, std::string> {
        auto done = portal_in_force_ ? portal_->register_shortcut(shortcut, description)
                                     : shortcuts_->register_shortcut(shortcut);
        if (done) registered_.emplace_back(shortcut, description);
        return done;
      });
  // An empty result means the task never ran because the loop had ended.
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

std::expected<void, std::string> GlobalShortcutFacility::unregister_shortcut(const Shortcut& shortcut) {
  auto r = run_on_main_sync([this, shortcut] {
    auto done = portal_in_force_ ? portal_->unregister(shortcut) : shortcuts_->unregister(shortcut);
    // Every entry equal to the shortcut is erased, and only once the back end has released it.
    if (done) std::erase_if(registered_, [&](const auto& entry) { return entry.first == shortcut; });
    return done;
  });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

}  // namespace shell
