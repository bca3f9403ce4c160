#pragma once
// Logging: records of level INFO and above to standard output and to <log dir>/app.log.
#include "shell/facility.h"

namespace shell {

class Logging : public Facility {
 public:
  std::string_view name() const override { return "log"; }
  std::expected<void, std::string> start(App& app) override;
  bool handle(std::string_view operation, InvokeRequest& request) override;
};

}  // namespace shell
