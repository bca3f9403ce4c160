#pragma once
// The update service's reply body, read in one pass straight into a record.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json_reader.h"
#include "updater/update_info.h"

namespace updater {

// Members in declaration order (also the array form's element order). An absent key and
// a null value both give none.
struct ApiResponse {
  std::optional<std::string> from;
  std::optional<bool> status;
  std::optional<UpdateInfo> info;
  std::optional<UpdateInfo> data;
  std::optional<std::string> message;

  friend bool operator==(const ApiResponse&, const ApiResponse&) = default;
};

// Reads the whole body (object or five-element array form); anything but whitespace
// after the value is "trailing characters". The error's text() is
// "<message> at line L column C".
std::expected<ApiResponse, JsonError> read_api_response(std::string_view body);

// Reads one reply value at the reader's position and leaves the reader just after it.
std::expected<ApiResponse, JsonError> deserialize_api_response(JsonReader& reader);

// The record the reply offers: "info" when it holds one, else "data", else none.
std::optional<UpdateInfo> chosen_update_info(ApiResponse&& reply);

}  // namespace updater
