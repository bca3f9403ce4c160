#pragma once
// A facility is one optional service of the shell (notifications, single instance, ...).
// Facilities start in the order they were added, on the main thread, before any window
// exists, and stop in the reverse order when the event loop has ended; a facility may
// answer the shell operations of its own name ("plugin:<name>|op").
#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc.h"

namespace shell {

class App;

class Facility {
 public:
  virtual ~Facility() = default;
  // The name used in operation keys: "plugin:<name>|<operation>".
  virtual std::string_view name() const = 0;
  virtual std::expected<void, std::string> start(App& app) = 0;
  // Called on the main thread once the event loop has ended normally, in the reverse order
  // of starting; not called when the process ends otherwise (a crash, a fatal error).
  virtual void stop(App& app) {}
  // Answers one granted operation of this facility; false when it has no such operation.
  virtual bool handle(std::string_view operation, InvokeRequest& request) { return false; }
};

}  // namespace shell
