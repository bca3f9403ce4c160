#pragma once
// Bodies of the page commands, as entries of the command table.
#include <vector>

#include "core/dispatcher.h"

namespace core {

std::vector<CommandEntry> all_commands();

}  // namespace core
