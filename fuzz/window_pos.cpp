// Fuzzes the reader of the toolbar's "floating_pos.json". A point read must be written and
// read back the same; a refusal names its reason.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/window_pos.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto pos = core::read_window_pos(text);
  if (!pos) {
    OMBRA_FUZZ_CHECK(!pos.error().empty());
    return 0;
  }
  const auto again = core::read_window_pos(core::window_pos_text(*pos));
  OMBRA_FUZZ_CHECK(again.has_value() && *again == *pos);
  return 0;
}
