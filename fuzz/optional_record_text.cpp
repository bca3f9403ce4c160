// Fuzzes the optional update-record reader on JSON text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/round_trip.h"

// An input that is refused must give an error whose line and column check_error accepts; an
// accepted one yields an optional record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  updater::JsonReader reader(text);
  auto record = updater::optional_update_info_from_json(reader);
  if (!record) {
    fuzz::check_error(record.error(), size);
    return 0;
  }
  // The reader never stops past the text's end, and only a present record can be round-tripped.
  OMBRA_FUZZ_CHECK(reader.offset() <= size);
  if (*record) fuzz::check_round_trip(**record);
  return 0;
}
