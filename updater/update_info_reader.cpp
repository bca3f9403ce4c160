/*
 * Parses an update record from JSON text through a JsonReader, in either of two forms: an object
 * keyed by field name, or an array giving the fields by position. deserialize_update_info checks
 * the first byte, enters the reader, dispatches to the form's reader, then takes the closing
 * bracket before reporting. Both forms share read_field for each field's value rule. The object
 * form keeps per-field flags to reject duplicates and a missing version or download_url, and it
 * skips unknown keys. Errors built here carry position 0, 0 until fix_position runs on them.
 */
#include "updater/update_info_reader.h"

#include <array>
#include <string>

#include <fmt/format.h>

namespace updater {

namespace {

// Indexed by UpdateInfoField's value. The order must match the enum, because the array form and
// the flags cast indices straight to fields.
constexpr std::array<std::string_view, 6> kFieldNames = {"version",         "download_url", "file_type",
                                                         "is_force_update", "notes",        "size"};

// The fields while a record is being read; a field read as null counts as set.
struct Fields {
  // One flag per field, in kFieldNames order.
  std::array<bool, 6> set{};
  UpdateInfo info;
};

JsonError unpositioned(std::string message) { return JsonError{std::move(message), 0, 0}; }

// For a one-element array this gives "invalid length 1, expected struct UpdateInfo with 6
// elements".
JsonError length_error(std::size_t length) {
  return unpositioned(fmt::format("invalid length {}, expected {}", length, update_info_expecting_length()));
}

// Reads the value of one field by its value rule.
std::expected<void, JsonError> read_field(JsonReader& reader, UpdateInfoField field, UpdateInfo& info) {
  // Each lambda either passes the reader's error on or moves the decoded value into the field.
  auto store_text = [](std::expected<std::string, JsonError> text,
                       std::string& into) -> std::expected<void, JsonError> {
    if (!text) return std::unexpected(std::move(text.error()));
    into = std::move(*text);
    return {};
  };
  auto store_optional = [](std::expected<std::optional<std::string>, JsonError> text,
                           std::optional<std::string>& into) -> std::expected<void, JsonError> {
    if (!text) return std::unexpected(std::move(text.error()));
    into = std::move(*text);
    return {};
  };
  switch (field) {
    case UpdateInfoField::version: return store_text(reader.read_string(), info.version);
    case UpdateInfoField::download_url: return store_text(reader.read_string(), info.download_url);
    case UpdateInfoField::file_type: return store_text(reader.read_string(), info.file_type);
    case UpdateInfoField::is_force_update: {
      auto flag = reader.read_bool();
      if (!flag) return std::unexpected(std::move(flag.error()));
      info.is_force_update = *flag;
      return {};
    }
    case UpdateInfoField::notes: return store_optional(reader.read_optional_string(), info.notes);
    case UpdateInfoField::size: return store_optional(reader.read_optional_string(), info.size);
    // Neither form passes ignore here. It would read nothing and leave the reader where it is.
    case UpdateInfoField::ignore: break;
  }
  return {};
}

std::expected<UpdateInfo, JsonError> read_object_form(JsonReader& reader) {
  Fields fields;
  bool first = true;
  for (;;) {
    auto key = reader.next_key(first);
    if (!key) return std::unexpected(std::move(key.error()));
    // A disengaged key means the object has ended.
    if (!*key) break;
    // The aliases download_size and file_size map to size, so size together with either alias is
    // rejected as a duplicate of `size`.
    const UpdateInfoField field = update_info_field_index(**key);
    if (field == UpdateInfoField::ignore) {
      if (auto r = reader.parse_colon(); !r) return std::unexpected(std::move(r.error()));
      if (auto r = reader.skip_value(); !r) return std::unexpected(std::move(r.error()));
      continue;
    }
    const auto index = static_cast<std::size_t>(field);
    // A repeated field is refused before its value is looked at.
    if (fields.set[index])
      return std::unexpected(unpositioned(fmt::format("duplicate field `{}`", update_info_field_name(field))));
    if (auto r = reader.parse_colon(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = read_field(reader, field, fields.info); !r) return std::unexpected(std::move(r.error()));
    // Marked only after the value has been read without error.
    fields.set[index] = true;
  }
  // Only version and download_url are required. The others keep their defaults: empty file_type,
  // false, and no notes or size.
  if (!fields.set[0]) return std::unexpected(unpositioned("missing field `version`"));
  if (!fields.set[1]) return std::unexpected(unpositioned("missing field `download_url`"));
  return std::move(fields.info);
}

std::expected<UpdateInfo, JsonError> read_array_form(JsonReader& reader) {
  UpdateInfo info;
  bool first = true;
  // At most six elements are read here. Any surplus is left to end_array in
  // deserialize_update_info.
  for (std::size_t index = 0; index < kFieldNames.size(); ++index) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      // Version and download address are required; the rest take their defaults.
      if (index < 2) return std::unexpected(length_error(index));
      break;
    }
    if (auto r = read_field(reader, static_cast<UpdateInfoField>(index), info); !r)
      return std::unexpected(std::move(r.error()));
  }
  return info;
}

}  // namespace

// A linear search over the six names, followed by the two aliases of size.
UpdateInfoField update_info_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (key == kFieldNames[i]) return static_cast<UpdateInfoField>(i);
  if (key == "download_size" || key == "file_size") return UpdateInfoField::size;
  return UpdateInfoField::ignore;
}

std::string_view update_info_field_name(UpdateInfoField field) {
  const auto index = static_cast<std::size_t>(field);
  // ignore, or any other index past the table, gives an empty name.
  return index < kFieldNames.size() ? kFieldNames[index] : std::string_view{};
}

std::string_view update_info_expecting() { return "struct UpdateInfo"; }
std::string_view update_info_expecting_length() { return "struct UpdateInfo with 6 elements"; }

std::expected<UpdateInfo, JsonError> deserialize_update_info(JsonReader& reader) {
  const int b = reader.skip_whitespace();
  if (b == JsonReader::kEnd) return std::unexpected(reader.peek_error("EOF while parsing a value"));
  // Only the first non-space byte selects the form. Anything other than { or [ is a type error
  // expecting struct UpdateInfo.
  if (b != '{' && b != '[') return std::unexpected(reader.invalid_type(update_info_expecting()));

  // If enter fails, nothing is read and leave is not called. On success, enter is paired with the
  // leave after the form's reader returns.
  if (auto r = reader.enter(); !r) return std::unexpected(std::move(r.error()));
  // Steps over the opening brace or bracket.
  reader.advance();
  auto record = b == '{' ? read_object_form(reader) : read_array_form(reader);
  reader.leave();
  // The closing bracket is taken whether or not the fields were read; a fault of the
  // fields wins, and the record's own faults get their position after this step.
  auto closed = b == '{' ? reader.end_object() : reader.end_array();
  if (!record) return std::unexpected(reader.fix_position(std::move(record.error())));
  if (!closed) return std::unexpected(std::move(closed.error()));
  return record;
}

std::expected<std::optional<UpdateInfo>, JsonError> optional_update_info_from_json(JsonReader& reader) {
  // A JSON null gives none. Any other value is passed to deserialize_update_info.
  auto null = reader.take_null();
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::optional<UpdateInfo>{};
  auto record = deserialize_update_info(reader);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<UpdateInfo>{std::move(*record)};
}

}  // namespace updater
