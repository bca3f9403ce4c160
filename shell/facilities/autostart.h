#pragma once
// Start at login for the pages ("plugin:autostart|enable", "disable", "is_enabled"): an
// XDG autostart entry named after the product that starts this program with the
// configured extra arguments.
#include <string>
#include <vector>

#include "shell/facility.h"

namespace shell {

class Autostart : public Facility {
 public:
  explicit Autostart(std::vector<std::string> args = {}) : args_(std::move(args)) {}
  std::string_view name() const override { return "autostart"; }
  std::expected<void, std::string> start(App& app) override;
  bool handle(std::string_view operation, InvokeRequest& request) override;

  std::expected<void, std::string> enable();
  std::expected<void, std::string> disable();
  std::expected<bool, std::string> is_enabled();

 private:
  std::string app_name_;
  std::vector<std::string> args_;
};

}  // namespace shell
