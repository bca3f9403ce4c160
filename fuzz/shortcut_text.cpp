// Fuzzes the shortcut texts that pages send: the program's spelling, then the shell's
// grammar. A text that parses must give a canonical text that parses to the same shortcut
// and is its own canonical text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/shortcut_names.h"
#include "fuzz/round_trip.h"
#include "shell/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& candidate : {std::string(text), core::normalize_shortcut(text)}) {
    const auto shortcut = shell::parse_shortcut(candidate);
    if (!shortcut) {
      OMBRA_FUZZ_CHECK(!shortcut.error().empty());
      continue;
    }
    OMBRA_FUZZ_CHECK(!shortcut->code.empty());
    const std::string canonical = shell::shortcut_text(*shortcut);
    const auto again = shell::parse_shortcut(canonical);
    OMBRA_FUZZ_CHECK(again.has_value() && *again == *shortcut);
    OMBRA_FUZZ_CHECK(shell::shortcut_text(*again) == canonical);
  }
  return 0;
}
