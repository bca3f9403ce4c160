/*
 * Looks up a request's name in a table built once from all_commands and runs its body inline, or
 * as a task on the app for Async entries.
 */
#include "core/dispatcher.h"

#include <algorithm>
#include <memory>

#include "core/commands.h"
#include "shell/app.h"

namespace core {

const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = all_commands();
  return table;
}

bool dispatch_command(shell::InvokeRequest& request) {
  const auto& table = command_table();
  auto it = std::find_if(table.begin(), table.end(), [&](const CommandEntry& e) { return e.name == request.command; });
  if (it == table.end()) return false;
  // Without an app no task can be spawned, so Async bodies run inline too.
  if (it->mode == RunMode::Sync || request.app == nullptr) {
    it->body(request);
    return true;
  }
  // The task owns the whole request; its handle is not kept.
  auto owned = std::make_shared<shell::InvokeRequest>(std::move(request));
  owned->app->spawn([body = it->body, owned] { body(*owned); });
  return true;
}

}  // namespace core
