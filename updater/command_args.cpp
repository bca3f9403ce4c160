/*
 * Reads the update record from a page command's arguments. The named member is taken from the
 * call's argument object, and a refusal's bare message is wrapped by shell::invalid_args_message
 * together with the key and the command's name. The second overload only bundles loose arguments
 * and a command name into a CommandArgs and delegates.
 */
#include "updater/command_args.h"

#include "updater/update_info_value.h"

namespace updater {

std::expected<std::optional<UpdateInfo>, std::string> arg_optional_update_info(const shell::CommandArgs& call,
                                                                               std::string_view key) {
  auto record = optional_update_info_argument(call.args, key);
  if (!record) return std::unexpected(shell::invalid_args_message(key, call.command, record.error()));
  return record;
}

std::expected<std::optional<UpdateInfo>, std::string> arg_optional_update_info(const nlohmann::json& args,
                                                                               std::string_view command,
                                                                               std::string_view key) {
  return arg_optional_update_info(shell::CommandArgs{command, args}, key);
}

}  // namespace updater
