/*
 * Reads one named argument of a page command from its JSON arguments and turns every failure into
 * the full rejection text. Each reader looks the key up through required_member, then checks the
 * JSON type, then the range where one applies, and the first failing step gives the error. Every
 * message is built by invalid_args_message, so each ends as "invalid args `key` for command
 * `name`: reason".
 */
#include "shell/command_args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "shell/json_diagnostics.h"

namespace shell {

namespace {

// The member under `key`, or the rejection for a missing key.
std::expected<const nlohmann::json*, std::string> required_member(const CommandArgs& call, std::string_view key) {
  // Arguments that are not an object have no members, so any key asked of them is rejected as
  // missing.
  if (call.args.is_object()) {
    const auto& members = call.args.get_ref<const nlohmann::json::object_t&>();
    if (const auto it = members.find(key); it != members.end()) return &it->second;
  }
  return std::unexpected(invalid_args_message(key, call.command, missing_key_reason(call.command, key)));
}

std::string wrong_type(const CommandArgs& call, std::string_view key, const nlohmann::json& found,
                       std::string_view expected) {
  // The reason names what was found, in describe_json_value's words, beside what was expected.
  return invalid_args_message(key, call.command, invalid_type_message(describe_json_value(found), expected));
}

}  // namespace

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::expected<std::string, std::string> arg_text(const CommandArgs& call, std::string_view key) {
  auto member = required_member(call, key);
  if (!member) return std::unexpected(std::move(member.error()));
  const nlohmann::json& value = **member;
  if (!value.is_string()) return std::unexpected(wrong_type(call, key, value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> arg_flag(const CommandArgs& call, std::string_view key) {
  auto member = required_member(call, key);
  if (!member) return std::unexpected(std::move(member.error()));
  const nlohmann::json& value = **member;
  if (!value.is_boolean()) return std::unexpected(wrong_type(call, key, value, "a boolean"));
  return value.get<bool>();
}

std::expected<double, std::string> arg_number(const CommandArgs& call, std::string_view key) {
  auto member = required_member(call, key);
  if (!member) return std::unexpected(std::move(member.error()));
  const nlohmann::json& value = **member;
  // Integers pass this test too and are read as doubles.
  if (!value.is_number()) return std::unexpected(wrong_type(call, key, value, "a number"));
  const double n = value.get<double>();
  // A non-finite value is a wrong value, not a wrong type, and its text shows the number found.
  if (!std::isfinite(n))
    return std::unexpected(
        invalid_args_message(key, call.command, fmt::format("invalid value: {}, expected a finite number", n)));
  return n;
}

std::expected<std::int32_t, std::string> arg_i32(const CommandArgs& call, std::string_view key) {
  constexpr std::string_view kExpected = "a 32-bit integer";
  auto member = required_member(call, key);
  if (!member) return std::unexpected(std::move(member.error()));
  const nlohmann::json& value = **member;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // A whole number of the wrong size is a wrong value; anything else a wrong type.
  auto out_of_range = [&](std::string found) {
    return std::unexpected(
        invalid_args_message(key, call.command, fmt::format("invalid value: {}, expected {}", found, kExpected)));
  };
  // The unsigned test comes first because nlohmann::json keeps non-negative integers as unsigned.
  // Reading one above the int64 range through get<std::int64_t> would wrap instead of being
  // rejected. For example, 3000000000 fails here with "invalid value: integer `3000000000`,
  // expected a 32-bit integer".
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(kMax)) return out_of_range(fmt::format("integer `{}`", n));
    return static_cast<std::int32_t>(n);
  }
  // Negative integers land here: -2147483649 is out of range, and -5 is returned as is.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < kMin || n > kMax) return out_of_range(fmt::format("integer `{}`", n));
    return static_cast<std::int32_t>(n);
  }
  // Floating-point numbers such as 2.5 or 2.0, strings and every other kind are a wrong type.
  return std::unexpected(wrong_type(call, key, value, kExpected));
}

}  // namespace shell
