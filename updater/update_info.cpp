/*
 * Writes an update record as compact JSON text, either appended to a caller's buffer or returned
 * as a new string, and also builds an insertion-ordered nlohmann value with the same members. Each
 * string field goes through append_json_string. It copies runs of plain bytes in one append and
 * escapes only the quotation mark, the backslash and control bytes. Bytes from 0x80 up pass
 * through unchanged, so UTF-8 text stays as it is. The optional form wraps the record writer and
 * gives "null" when there is no record.
 */
#include "updater/update_info.h"

namespace updater {

UpdateInfo clone_update_info(const UpdateInfo& info) { return info; }

void append_json_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the run of bytes copied unchanged
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Any byte from 0x20 up, other than the quotation mark and backslash, only extends the current
    // run; nothing is written until a byte needs escaping.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the pending run before the escape. For the text a"b, "a" is copied, then run moves
    // to index 2, past the quote.
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  // Copies the tail after the last escaped byte, or the whole text when nothing needed escaping.
  out.append(text.substr(run));
  out.push_back('"');
}

namespace {

void append_optional(const std::optional<std::string>& text, std::string& out) {
  if (text) {
    append_json_string(*text, out);
  } else {
    out.append("null");
  }
}

}  // namespace

void update_info_to_json(const UpdateInfo& info, std::string& out) {
  out.append("{\"version\":");
  append_json_string(info.version, out);
  out.append(",\"download_url\":");
  append_json_string(info.download_url, out);
  out.append(",\"file_type\":");
  append_json_string(info.file_type, out);
  out.append(",\"is_force_update\":");
  out.append(info.is_force_update ? "true" : "false");
  out.append(",\"notes\":");
  append_optional(info.notes, out);
  out.append(",\"size\":");
  append_optional(info.size, out);
  out.push_back('}');
}

std::string update_info_to_json(const UpdateInfo& info) {
  std::string out;
  // The 96 is the fixed text: 77 bytes of keys and punctuation, the six quotes of the three
  // strings, false, and two nulls. Escaped characters can still grow the string past the reserve.
  out.reserve(96 + info.version.size() + info.download_url.size() + info.file_type.size() +
              (info.notes ? info.notes->size() : 0) + (info.size ? info.size->size() : 0));
  update_info_to_json(info, out);
  return out;
}

std::string optional_update_info_to_json(const std::optional<UpdateInfo>& info) {
  return info ? update_info_to_json(*info) : std::string("null");
}

nlohmann::ordered_json update_info_to_ordered_json(const UpdateInfo& info) {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  // Starts from an explicit object and assigns the members in field order so that dump() matches
  // update_info_to_json.
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["version"] = info.version;
  value["download_url"] = info.download_url;
  value["file_type"] = info.file_type;
  value["is_force_update"] = info.is_force_update;
  value["notes"] = optional_text(info.notes);
  value["size"] = optional_text(info.size);
  return value;
}

}  // namespace updater
