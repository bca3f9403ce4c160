#pragma once
// How the JSON readers describe a value they found where another kind was expected, as in
// "invalid type: floating point `1.5`, expected a string".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

std::string describe_float(double value);            // "floating point `1.5`"
std::string describe_string(std::string_view text);  // "string \"x\"" (escaped for display)
std::string invalid_type_message(std::string_view found, std::string_view expected);

// What a parsed value is, in the same words: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace shell
