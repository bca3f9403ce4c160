#pragma once
// The global-shortcut facility: registers shortcuts with the X server on the event-loop
// thread, from any thread, and hands every report to the application's handler.
#include <memory>
#include <string>

#include "shell/facility.h"
#include "shell/global_shortcut.h"

namespace shell {

using ShortcutReportHandler = std::function<void(App& app, const std::string& canonical_text, ShortcutState state)>;

class GlobalShortcutFacility : public Facility {
 public:
  explicit GlobalShortcutFacility(ShortcutReportHandler handler) : handler_(std::move(handler)) {}
  ~GlobalShortcutFacility() override;
  std::string_view name() const override { return "global-shortcut"; }
  std::expected<void, std::string> start(App& app) override;

  // Both run on the event-loop thread; called elsewhere, they wait for it.
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
  // Fails when the shortcut is not registered.
  std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);
  std::expected<void, std::string> unregister_all_shortcuts();

 private:
  ShortcutReportHandler handler_;
  App* app_ = nullptr;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
};

}  // namespace shell
