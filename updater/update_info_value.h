#pragma once
// Reading an update record from an already parsed JSON value (a page command's argument).
// Same fields, keys, defaults and messages as the text reader, without positions.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/update_info.h"

namespace updater {

// A parsed object: members visited in ascending byte order of their keys.
std::expected<UpdateInfo, std::string> update_info_from_value(const nlohmann::json& object);

// A parsed array: elements are the fields by position; more than six is a length error.
std::expected<UpdateInfo, std::string> update_info_from_value_array(const nlohmann::json& elements);

// A member value that may hold a record: null gives none; an object or an array is read as
// a record; anything else (a text is not parsed) is a type error expecting the record.
std::expected<std::optional<UpdateInfo>, std::string> optional_update_info_from_value(const nlohmann::json& value);

// The optional argument `key` of a command's arguments: none when the arguments are not an
// object or hold no such member; otherwise as optional_update_info_from_value. The error
// is the reader's message; the caller wraps it in the rejection text.
std::expected<std::optional<UpdateInfo>, std::string> optional_update_info_argument(const nlohmann::json& args,
                                                                                    std::string_view key);

}  // namespace updater
