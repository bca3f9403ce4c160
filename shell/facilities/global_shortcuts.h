#pragma once
// The global-shortcut facility: registers shortcuts on the event-loop thread, from any
// thread, and hands every report to the application's handler. In an X11 session they are
// grabbed with the X server. In a Wayland session, where X grabs see keys only while an X11
// window has the focus, they are bound through the desktop portal's GlobalShortcuts once the
// session bus has told that it offers them (until then, and where it does not, they are
// grabbed as in X11, and the program says so once on standard error).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/facility.h"
#include "shell/global_shortcut.h"

namespace shell {

class PortalShortcuts;

using ShortcutReportHandler = std::function<void(App& app, const std::string& canonical_text, ShortcutState state)>;

class GlobalShortcutFacility : public Facility {
 public:
  explicit GlobalShortcutFacility(ShortcutReportHandler handler);
  ~GlobalShortcutFacility() override;
  std::string_view name() const override { return "global-shortcut"; }
  std::expected<void, std::string> start(App& app) override;

  // Both run on the event-loop thread; called elsewhere, they wait for it. The
  // description is what a desktop that lists the shortcuts shows for this one (the portal's).
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut, std::string description = {});
  // Fails when the shortcut is not registered.
  std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);

 private:
  void on_portal_answer(bool offered);

  ShortcutReportHandler handler_;
  App* app_ = nullptr;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
  std::unique_ptr<PortalShortcuts> portal_;
  bool portal_in_force_ = false;
  // The registered shortcuts with their descriptions, whichever way they are held.
  std::vector<std::pair<Shortcut, std::string>> registered_;
};

}  // namespace shell
