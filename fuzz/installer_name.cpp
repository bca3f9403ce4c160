// Fuzzes the installer's file name: the input's first line is the Content-Disposition
// value (no field when the input has no line end), the rest the download address. Whatever
// they hold, the name is one plain component that stays inside the temporary folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/round_trip.h"
#include "updater/installer_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  updater::HttpHeaders headers;
  std::string_view url = input;
  if (const auto cut = input.find('\n'); cut != std::string_view::npos) {
    headers.push_back({"Content-Disposition", std::string(input.substr(0, cut))});
    url = input.substr(cut + 1);
  }
  const std::string name = updater::installer_file_name(headers, url);
  OMBRA_FUZZ_CHECK(!name.empty());
  OMBRA_FUZZ_CHECK(name != "." && name != "..");
  OMBRA_FUZZ_CHECK(name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos);
  return 0;
}
