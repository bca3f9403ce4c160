#pragma once
// Readers of a page command's named arguments. Each gives the value or the full rejection
// text "invalid args `{key}` for command `{command}`: {reason}".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// One request's arguments as the readers see them.
struct CommandArgs {
  std::string_view command;    // the command's name, for the messages
  const nlohmann::json& args;  // the named arguments (normally an object)
};

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason);
// "command {} missing required key {}"
std::string missing_key_reason(std::string_view command, std::string_view key);

// A JSON string.
std::expected<std::string, std::string> arg_text(const CommandArgs& call, std::string_view key);
// true or false.
std::expected<bool, std::string> arg_flag(const CommandArgs& call, std::string_view key);
// A finite JSON number, whole or not.
std::expected<double, std::string> arg_number(const CommandArgs& call, std::string_view key);
// A JSON integer from -2147483648 to 2147483647.
std::expected<std::int32_t, std::string> arg_i32(const CommandArgs& call, std::string_view key);

}  // namespace shell
