#pragma once
// The update record: what the update service offers, as the native side keeps it and as
// it is handed to the pages.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace updater {

// Fields in declaration order; the order is also the array form's element order and the
// order in which the writer emits the keys.
struct UpdateInfo {
  std::string version;               // the version on offer, as the service writes it
  std::string download_url;          // where the installer is downloaded from
  std::string file_type;             // installer type ("msi", "nsis", "inno", ...); may be empty
  bool is_force_update = false;      // true marks a forced update
  std::optional<std::string> notes;  // release notes, lines separated by line feeds
  std::optional<std::string> size;   // the installer's size as display text

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// An independent copy of every field; the original is left as it is.
UpdateInfo clone_update_info(const UpdateInfo& info);

// Appends the record as compact JSON: exactly the six keys in field order, null for an
// absent notes or size, no whitespace outside strings.
void update_info_to_json(const UpdateInfo& info, std::string& out);
std::string update_info_to_json(const UpdateInfo& info);

// An optional record as a command result: "null" or the record's text.
std::string optional_update_info_to_json(const std::optional<UpdateInfo>& info);

// The record as an insertion-ordered JSON value with the same six members in the same
// order; dump() of it gives the same text as update_info_to_json. (A plain nlohmann::json
// object would sort its keys, so use this or the text where the order must hold.)
nlohmann::ordered_json update_info_to_ordered_json(const UpdateInfo& info);

// Appends `text` as a JSON string: quotation mark, backslash and U+0000..U+001F escaped
// (short forms for \b \t \n \f \r, else \u00xx in lower case); everything else unchanged.
void append_json_string(std::string_view text, std::string& out);

}  // namespace updater
