#pragma once
// The program's page commands: one table of names, how each reads its arguments and how
// it runs (on the delivering thread, or as a task).
#include <functional>
#include <string_view>
#include <vector>

#include "shell/ipc.h"

namespace core {

enum class RunMode { Sync, Async };

struct CommandEntry {
  std::string_view name;
  RunMode mode;
  // Reads the arguments and answers the request.
  void (*body)(shell::InvokeRequest& request);
};

const std::vector<CommandEntry>& command_table();

// Answers the request and returns true when its name is in the table (exact,
// case-sensitive); returns false without touching it otherwise.
bool dispatch_command(shell::InvokeRequest& request);

}  // namespace core
