// Fuzzes the update service's reply reader with arbitrary bodies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/round_trip.h"
#include "updater/api_response.h"

// A refused body must give a positioned error inside the body's bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto reply = updater::read_api_response(body);
  if (!reply) {
    fuzz::check_error(reply.error(), size);
    return 0;
  }
  // The info and the data parts are optional and checked independently: each one present must come
  // back equal through the writer and both readers.
  if (reply->info) fuzz::check_round_trip(*reply->info);
  if (reply->data) fuzz::check_round_trip(*reply->data);
  return 0;
}
