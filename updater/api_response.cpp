/*
 * Reads the service's reply in one pass from a JsonReader. The top-level value is either an
 * object, whose keys are matched against five names, or an array whose elements fill the same
 * members in declaration order. read_member is shared by both forms and sends each member to an
 * optional string or bool read or to the record reader. deserialize_api_response enters one
 * nesting level, picks the form, then closes the container. read_api_response also requires
 * nothing but whitespace after the value.
 */
#include "updater/api_response.h"

#include <array>

#include <fmt/format.h>

#include "updater/update_info_reader.h"

namespace updater {

namespace {

// Each value from `from` to `message` is also the member's index into kMemberNames and into
// `seen`. `unknown` comes last so that casting an index from 0 to 4 gives the matching member.
enum class Member : std::uint8_t { from, status, info, data, message, unknown };

constexpr std::array<std::string_view, 5> kMemberNames = {"from", "status", "info", "data", "message"};

// A linear, case-sensitive match: "Info" is unknown and its value is skipped.
Member member_index(std::string_view key) {
  for (std::size_t i = 0; i < kMemberNames.size(); ++i)
    if (key == kMemberNames[i]) return static_cast<Member>(i);
  return Member::unknown;
}

// The position is left at zero; errors from either form pass through reader.fix_position before
// they are returned.
JsonError unpositioned(std::string message) { return JsonError{std::move(message), 0, 0}; }

std::expected<void, JsonError> read_member(JsonReader& reader, Member member, ApiResponse& reply) {
  auto fail = [](JsonError e) -> std::expected<void, JsonError> { return std::unexpected(std::move(e)); };
  switch (member) {
    case Member::from:
    case Member::message: {
      auto text = reader.read_optional_string();
      if (!text) return fail(std::move(text.error()));
      (member == Member::from ? reply.from : reply.message) = std::move(*text);
      return {};
    }
    case Member::status: {
      auto flag = reader.read_optional_bool();
      if (!flag) return fail(std::move(flag.error()));
      reply.status = *flag;
      return {};
    }
    case Member::info:
    case Member::data: {
      auto record = optional_update_info_from_json(reader);
      if (!record) return fail(std::move(record.error()));
      (member == Member::info ? reply.info : reply.data) = std::move(*record);
      return {};
    }
    // The object form skips unknown keys itself and the array form never produces this value, so
    // the case does nothing.
    case Member::unknown: break;
  }
  return {};
}

std::expected<ApiResponse, JsonError> read_object_form(JsonReader& reader) {
  ApiResponse reply;
  // One flag per known member, in Member order.
  std::array<bool, 5> seen{};
  bool first = true;
  for (;;) {
    auto key = reader.next_key(first);
    if (!key) return std::unexpected(std::move(key.error()));
    // No further key means the object has ended; the closing brace is checked after leave().
    if (!*key) break;
    const Member member = member_index(**key);
    if (member == Member::unknown) {
      if (auto r = reader.parse_colon(); !r) return std::unexpected(std::move(r.error()));
      if (auto r = reader.skip_value(); !r) return std::unexpected(std::move(r.error()));
      continue;
    }
    const auto index = static_cast<std::size_t>(member);
    // A repeated key is refused before its colon or value is parsed. For example, a second "info"
    // fails even when its value is malformed.
    if (seen[index]) return std::unexpected(unpositioned(fmt::format("duplicate field `{}`", kMemberNames[index])));
    if (auto r = reader.parse_colon(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = read_member(reader, member, reply); !r) return std::unexpected(std::move(r.error()));
    // The flag is set only after a successful read, because any failure has already returned.
    seen[index] = true;
  }
  return reply;
}

std::expected<ApiResponse, JsonError> read_array_form(JsonReader& reader) {
  ApiResponse reply;
  bool first = true;
  // Element i fills member i. A short array fails at its length: `["x",true]` gives "invalid
  // length 2". After five elements the loop stops, and end_array judges anything beyond them.
  for (std::size_t index = 0; index < kMemberNames.size(); ++index) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    // next_element gives false when the array has closed before element `index`.
    if (!*more)
      return std::unexpected(
          unpositioned(fmt::format("invalid length {}, expected struct ApiResponse with 5 elements", index)));
    if (auto r = read_member(reader, static_cast<Member>(index), reply); !r)
      return std::unexpected(std::move(r.error()));
  }
  return reply;
}

}  // namespace

std::expected<ApiResponse, JsonError> deserialize_api_response(JsonReader& reader) {
  const int b = reader.skip_whitespace();
  if (b == JsonReader::kEnd) return std::unexpected(reader.peek_error("EOF while parsing a value"));
  if (b != '{' && b != '[') return std::unexpected(reader.invalid_type("struct ApiResponse"));

  if (auto r = reader.enter(); !r) return std::unexpected(std::move(r.error()));
  reader.advance();
  auto reply = b == '{' ? read_object_form(reader) : read_array_form(reader);
  // leave() runs even when the form failed, so the nesting level entered above is always given
  // back.
  reader.leave();
  auto closed = b == '{' ? reader.end_object() : reader.end_array();
  // A failure inside the form is reported ahead of a failure to close the container.
  if (!reply) return std::unexpected(reader.fix_position(std::move(reply.error())));
  if (!closed) return std::unexpected(std::move(closed.error()));
  return reply;
}

std::expected<ApiResponse, JsonError> read_api_response(std::string_view body) {
  JsonReader reader(body, JsonReader::kDefaultBudget);
  auto reply = deserialize_api_response(reader);
  if (!reply) return reply;
  // Anything left after the value, other than whitespace, makes the whole body fail.
  if (auto r = reader.end(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

// "info" wins whenever it holds a record, even if "data" holds one too. Otherwise "data" is
// returned, which may be none.
std::optional<UpdateInfo> chosen_update_info(ApiResponse&& reply) {
  if (reply.info) return std::move(reply.info);
  return std::move(reply.data);
}

}  // namespace updater
