#pragma once
// Start at login: an XDG autostart entry named after the product that starts this program.
// The pages reach it as a facility ("plugin:autostart|enable", "disable", "is_enabled"); a
// program's own commands call the same functions with the entry name they use.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/facility.h"

namespace shell {

// What removing an entry that is not there gives.
enum class MissingEntry { Done, Fails };

// Writes the entry `app_name` that starts this executable at login; `before_write`, when
// given, hears the executable's path before the entry is written.
std::expected<void, std::string> add_login_entry(const std::string& app_name,
                                                 const std::function<void(std::string_view exe)>& before_write = {});
// Removes the entry `app_name`; a missing one is no error with MissingEntry::Done, and the
// system's text ("No such file or directory (os error 2)") with MissingEntry::Fails.
std::expected<void, std::string> remove_login_entry(const std::string& app_name, MissingEntry missing);
// Whether the entry `app_name` exists (and is not marked deleted).
bool has_login_entry(const std::string& app_name);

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
