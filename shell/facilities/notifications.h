#pragma once
// Desktop notifications through the freedesktop notification service (libnotify).
#include <expected>
#include <string>

#include "shell/facility.h"

namespace shell {

class Notifications : public Facility {
 public:
  std::string_view name() const override { return "notification"; }
  std::expected<void, std::string> start(App& app) override;
  // Hands one notification with a title and a body to the notification service.
  std::expected<void, std::string> show(const std::string& title, const std::string& body);
};

}  // namespace shell
