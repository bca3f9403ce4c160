#pragma once
// The update record as a page command's argument, read like the shell's argument readers
// (shell/command_args.h): the record or the full rejection text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command_args.h"
#include "updater/update_info.h"

namespace updater {

// Absent or null: none; an object or an array of the six fields: a record.
std::expected<std::optional<UpdateInfo>, std::string> arg_optional_update_info(const shell::CommandArgs& call,
                                                                               std::string_view key);
std::expected<std::optional<UpdateInfo>, std::string> arg_optional_update_info(const nlohmann::json& args,
                                                                               std::string_view command,
                                                                               std::string_view key);

}  // namespace updater
