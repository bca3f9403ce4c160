#pragma once
// Reading an update record from JSON text, in object or array form.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "updater/json_reader.h"
#include "updater/update_info.h"

namespace updater {

// Field positions of UpdateInfo, in declaration order, and "ignore" for any other key.
enum class UpdateInfoField : std::uint8_t {
  version = 0,
  download_url = 1,
  file_type = 2,
  is_force_update = 3,
  notes = 4,
  size = 5,
  ignore = 6,
};

// Exact, case-sensitive lookup of a decoded key. "download_size" and "file_size" are
// read as `size`.
UpdateInfoField update_info_field_index(std::string_view key);

// The key that names a field in messages (`size` for all three of its keys).
std::string_view update_info_field_name(UpdateInfoField field);

// What a type error says was expected: "struct UpdateInfo".
std::string_view update_info_expecting();
// What a length error of the array form says was expected.
std::string_view update_info_expecting_length();

// Reads one record at the reader's position; on success the reader stands just after the
// record's closing brace or bracket.
std::expected<UpdateInfo, JsonError> deserialize_update_info(JsonReader& reader);

// As above, but a JSON null gives none. What follows the null is left to the caller.
std::expected<std::optional<UpdateInfo>, JsonError> optional_update_info_from_json(JsonReader& reader);

}  // namespace updater
