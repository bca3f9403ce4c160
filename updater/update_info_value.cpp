/*
 * Builds an update record from an already parsed nlohmann::json value, with the text reader's
 * keys, value rules and messages but plain string errors. Objects go through
 * update_info_from_value, which walks members in the map's key order. Arrays go through
 * update_info_from_value_array, which reads fields by position. optional_update_info_from_value
 * chooses between the two by the value's type. optional_update_info_argument first looks a command
 * argument up by key. take_field holds every field's value rule for both forms.
 */
#include "updater/update_info_value.h"

#include <array>

#include <fmt/format.h>

#include "shell/json_diagnostics.h"
#include "updater/json_reader.h"
#include "updater/update_info_reader.h"

namespace updater {

namespace {

// The message comes from the shell helpers, built from a description of the value found and the
// wording of what was expected.
std::string type_error(const nlohmann::json& found, std::string_view expected) {
  return shell::invalid_type_message(shell::describe_json_value(found), expected);
}

// The value rules of the record's fields, on parsed values.
std::expected<void, std::string> take_field(const nlohmann::json& value, UpdateInfoField field, UpdateInfo& info) {
  auto text = [&](std::string& into) -> std::expected<void, std::string> {
    if (!value.is_string()) return std::unexpected(type_error(value, "a string"));
    into = value.get_ref<const std::string&>();
    return {};
  };
  // A null resets the field, so a null in the array form also leaves notes or size empty.
  auto optional_text = [&](std::optional<std::string>& into) -> std::expected<void, std::string> {
    if (value.is_null()) {
      into.reset();
      return {};
    }
    if (!value.is_string()) return std::unexpected(type_error(value, "a string"));
    into = value.get_ref<const std::string&>();
    return {};
  };
  switch (field) {
    case UpdateInfoField::version: return text(info.version);
    case UpdateInfoField::download_url: return text(info.download_url);
    case UpdateInfoField::file_type: return text(info.file_type);
    case UpdateInfoField::is_force_update:
      if (!value.is_boolean()) return std::unexpected(type_error(value, "a boolean"));
      info.is_force_update = value.get<bool>();
      return {};
    case UpdateInfoField::notes: return optional_text(info.notes);
    case UpdateInfoField::size: return optional_text(info.size);
    // ignore is filtered out or never produced by both callers, so it changes nothing.
    case UpdateInfoField::ignore: break;
  }
  return {};
}

}  // namespace

std::expected<UpdateInfo, std::string> update_info_from_value(const nlohmann::json& object) {
  UpdateInfo info;
  std::array<bool, 6> set{};
  // nlohmann's object is an ordered map with byte-wise key comparison: ascending key order.
  for (const auto& [key, value] : object.get_ref<const nlohmann::json::object_t&>()) {
    const UpdateInfoField field = update_info_field_index(key);
    if (field == UpdateInfoField::ignore) continue;
    const auto index = static_cast<std::size_t>(field);
    // An object's keys are unique, so a duplicate can only come from size together with an alias.
    // With file_size and size, the key file_size comes first, and size is then reported as the
    // duplicate `size`.
    if (set[index]) return std::unexpected(fmt::format("duplicate field `{}`", update_info_field_name(field)));
    if (auto r = take_field(value, field, info); !r) return std::unexpected(std::move(r.error()));
    set[index] = true;
  }
  if (!set[0]) return std::unexpected(std::string("missing field `version`"));
  if (!set[1]) return std::unexpected(std::string("missing field `download_url`"));
  return info;
}

std::expected<UpdateInfo, std::string> update_info_from_value_array(const nlohmann::json& elements) {
  // get_ref throws if the value is not an array; optional_update_info_from_value checks is_array
  // before calling.
  const auto& array = elements.get_ref<const nlohmann::json::array_t&>();
  UpdateInfo info;
  for (std::size_t index = 0; index < 6; ++index) {
    // Running out before the third element is a length error naming the count, so [] gives invalid
    // length 0.
    if (index >= array.size()) {
      if (index < 2)
        return std::unexpected(fmt::format("invalid length {}, expected {}", index, update_info_expecting_length()));
      break;
    }
    if (auto r = take_field(array[index], static_cast<UpdateInfoField>(index), info); !r)
      return std::unexpected(std::move(r.error()));
  }
  // Checked only after the first six elements are read, so a type error among them is reported
  // instead of the length.
  if (array.size() > 6)
    return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  return info;
}

std::expected<std::optional<UpdateInfo>, std::string> optional_update_info_from_value(const nlohmann::json& value) {
  // This default holds an empty record, and it is always replaced by one of the branches below
  // before it is read.
  std::expected<UpdateInfo, std::string> record;
  if (value.is_null()) return std::optional<UpdateInfo>{};
  if (value.is_object()) {
    record = update_info_from_value(value);
  } else if (value.is_array()) {
    record = update_info_from_value_array(value);
  } else {
    return std::unexpected(type_error(value, update_info_expecting()));
  }
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<UpdateInfo>{std::move(*record)};
}

std::expected<std::optional<UpdateInfo>, std::string> optional_update_info_argument(const nlohmann::json& args,
                                                                                    std::string_view key) {
  // Arguments that are not an object give none rather than an error, the same as an absent key.
  if (!args.is_object()) return std::optional<UpdateInfo>{};
  const auto& members = args.get_ref<const nlohmann::json::object_t&>();
  const auto it = members.find(key);
  if (it == members.end()) return std::optional<UpdateInfo>{};
  return optional_update_info_from_value(it->second);
}

}  // namespace updater
